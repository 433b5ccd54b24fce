#pragma once
// The notice board's text: the built-in notice, the decoding of the server's body and
// the rich text the board shows. The notice is plain text of three kinds of line: a
// title (the first line without "|", carrying the support contact and the shared
// observer password), account lines "display name|trade server|account number", and
// plain paragraphs.

#include <string>
#include <string_view>

namespace krv {

// The notice shown when the server does not answer with one: a title, six demonstration
// accounts and two closing lines.
extern const std::string_view NOTICE_FALLBACK;

// The body as UTF-8 text: every byte sequence that is not well-formed UTF-8 becomes one
// U+FFFD (one per maximal ill-formed part, as browsers do), and a leading byte-order
// mark is dropped. An empty body stays empty.
std::string decode_notice_body(std::string_view bytes);

// The rich text of the notice: empty and blank lines and the white space around lines
// and fields vanish; account lines show the name in bold, the server and the number;
// the first line without "|" is the title in bold; every other line is a paragraph.
// Every piece of the text is HTML-escaped, so markup in the notice shows literally.
std::string notice_html(std::string_view raw);

}  // namespace krv

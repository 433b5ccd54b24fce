#pragma once
// Texts of the web: base64 (RFC 4648, with padding) and the percent-encoding of a URL's
// query value (RFC 3986: only the unreserved characters stay as they are).

#include <string>
#include <string_view>

namespace krv::text {

std::string base64(std::string_view bytes);

// Every byte other than A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string url_encode(std::string_view bytes);

}  // namespace krv::text

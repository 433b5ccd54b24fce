#pragma once
// Line splitting that keeps each line's own ending, so that a file rewritten line by
// line comes back byte for byte where nothing was changed.

#include <string>
#include <string_view>
#include <vector>

namespace krv::text {

struct Line {
    std::string text;  // without the line ending
    std::string eol;   // "\r\n", "\n", "\r" or "" (last line without ending)
};

// Splits at CR LF, LF and lone CR. An empty input gives no lines; a text that ends
// with a line ending gives no empty last line.
std::vector<Line> split_lines(std::string_view text);

// The inverse of split_lines: join_lines(split_lines(t)) == t.
std::string join_lines(const std::vector<Line>& lines);

// Only the line texts.
std::vector<std::string> line_texts(std::string_view text);

// Text with LF line ends as the program's own files hold it: every LF preceded by CR.
std::string crlf_text(std::string_view lf_text);

}  // namespace krv::text

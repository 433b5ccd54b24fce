#include "krv_core/text/lines.h"

#include <utility>

namespace krv::text {

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), ""});
            break;
        }
        const std::size_t eol_size = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(
            {std::string(text.substr(start, end - start)), std::string(text.substr(end, eol_size))});
        start = end + eol_size;
    }
    return lines;
}

std::string join_lines(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

std::vector<std::string> line_texts(std::string_view text) {
    std::vector<std::string> texts;
    for (Line& line : split_lines(text)) {
        texts.push_back(std::move(line.text));
    }
    return texts;
}

std::string crlf_text(std::string_view lf_text) {
    std::string text;
    text.reserve(lf_text.size() + lf_text.size() / 16 + 2);
    for (const char c : lf_text) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

}  // namespace krv::text

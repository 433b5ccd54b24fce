#include "support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace krv::fuzz {

namespace {

constexpr std::size_t SHOWN_BYTES = 400;

}  // namespace

void property_broken(const char* property, const char* file, int line, const std::string& details) {
    std::fprintf(stderr, "\n==%s:%d: property broken: %s\n", file, line, property);
    if (!details.empty())
        std::fprintf(stderr, "%s\n", details.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string shown(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < SHOWN_BYTES; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    out += '"';
    if (bytes.size() > SHOWN_BYTES)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

}  // namespace krv::fuzz

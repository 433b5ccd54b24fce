#pragma once
// A small stable hash for names derived from paths (endpoints, data-folder ids). Not
// for anything that must resist a chosen input.

#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

inline constexpr std::uint64_t FNV1A_BASIS = 14695981039346656037ull;

// 64-bit FNV-1a, continued from the given state.
inline std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t state = FNV1A_BASIS) {
    for (unsigned char c : bytes) {
        state ^= c;
        state *= 1099511628211ull;
    }
    return state;
}

// 16 hex digits, lower case unless told otherwise.
inline std::string hex64(std::uint64_t v, bool upper = false) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        out[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return out;
}

}  // namespace krv

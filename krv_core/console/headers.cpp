#include "krv_core/console/headers.h"

#include "krv_core/records/ledger.h"

namespace krv {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += DIGITS[b >> 4];
        hex += DIGITS[b & 0x0f];
    }
    return hex;
}

}  // namespace

std::optional<std::string> layout_bytes(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

StoredLayouts take_stored_layouts(Config& cfg) {
    if (cfg.header_ver != HEADER_VER) {
        cfg.tree_header.clear();
        cfg.mgmt_header.clear();
        return {};
    }
    return {layout_bytes(cfg.tree_header), layout_bytes(cfg.mgmt_header)};
}

os::Status save_layouts(Config& cfg, std::string_view tree, std::string_view mgmt) {
    cfg.header_ver = HEADER_VER;
    cfg.tree_header = to_hex(tree);
    cfg.mgmt_header = to_hex(mgmt);
    return cfg.save();
}

}  // namespace krv

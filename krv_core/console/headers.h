#pragma once
// The saved column layouts of the two account views. The views save their headers'
// states as bytes; the ledger keeps them as lower-case hexadecimal text with the
// layout version. A layout of another version is dropped once, so that a changed set of
// columns never meets an old layout.

#include <optional>
#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

struct Config;

// Version of the saved header layouts.
inline constexpr int HEADER_VER = 13;

// The two layouts to apply, as the views saved them; each absent when there is none.
struct StoredLayouts {
    std::optional<std::string> tree;
    std::optional<std::string> mgmt;

    bool operator==(const StoredLayouts&) const = default;
};

// The bytes of a stored layout text; absent for an empty text, an odd length or a
// character that is not a hexadecimal digit.
std::optional<std::string> layout_bytes(std::string_view hex);

// The layouts of the ledger when they are of HEADER_VER. A layout of another version
// is emptied in the ledger (in memory; the next save writes the new version) and
// nothing is applied.
StoredLayouts take_stored_layouts(Config& cfg);

// Stores both layouts with HEADER_VER and saves the ledger.
[[nodiscard]] os::Status save_layouts(Config& cfg, std::string_view tree, std::string_view mgmt);

}  // namespace krv

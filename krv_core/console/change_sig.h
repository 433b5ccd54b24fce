#pragma once
// The change signature: everything of a refresh that the views show other than the
// figures. While it stays the same, a refresh only rewrites the table's number cells and
// no widget is made; any change in it makes both views anew.

#include <optional>
#include <string>
#include <vector>

namespace krv {

class ExpertCache;
struct RefreshRow;

struct SigRow {
    int idx = 0;
    std::string login;
    std::vector<std::string> eas;
    std::optional<std::string> src;
    bool online = false;
    bool paused = false;
    int health = 0;  // TerminalHealth: the views show it in the online column

    bool operator==(const SigRow&) const = default;
};

struct ChangeSig {
    bool weekend = false;
    std::vector<SigRow> rows;

    bool operator==(const ChangeSig&) const = default;
};

// The signature of the rows (in their order) with the experts found for them.
ChangeSig change_sig(const std::vector<RefreshRow>& rows, const ExpertCache& experts, bool weekend);

}  // namespace krv

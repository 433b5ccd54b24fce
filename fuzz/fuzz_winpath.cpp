// Windows path text: every folder key, every file the core opens, goes through these
// helpers, on paths read from files (origin.txt, the ledger, terminals.ini) as well
// as from listings. The input is two paths separated by a line feed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/base/winpath.h"
#include "krv_core/records/registry.h"
#include "support/fuzz_check.h"

namespace {

using krv::fuzz::shown;
namespace winpath = krv::winpath;

void check_normal_forms(std::string_view path) {
    const std::string once = winpath::normalize(path);
    KRV_FUZZ_CHECK_MSG(winpath::normalize(once) == once, shown(path) + " -> " + shown(once));
    KRV_FUZZ_CHECK_MSG(once.find('/') == std::string::npos, shown(once));
    // One folder, one key: a key is its own key.
    const std::string key = krv::norm_key(path);
    KRV_FUZZ_CHECK_MSG(krv::norm_key(key) == key, shown(path) + " -> " + shown(key));
}

// Climbing by parent ends at a root (or at nothing) and never grows the text: a
// caller walking up to the root must come to an end.
void check_parents(std::string_view path) {
    std::string current(path);
    for (std::size_t step = 0; step <= path.size() + 1; ++step) {
        const std::string up = winpath::parent(current);
        KRV_FUZZ_CHECK_MSG(up.size() <= current.size(), shown(current) + " -> " + shown(up));
        if (up == current)
            return;
        current = up;
    }
    KRV_FUZZ_CHECK_MSG(false, "no root above " + shown(path));
}

// A relative name joined to a folder stays the last component. (Below a bare network
// server, "\\server", the name becomes the share, which is part of the root.)
void check_join(std::string_view base, std::string_view name) {
    const std::string joined = winpath::join(base, name);
    const bool network = base.size() >= 2 && winpath::is_sep(base[0]) && winpath::is_sep(base[1]);
    const bool relative =
        !network && !winpath::has_drive(name) && (name.empty() || !winpath::is_sep(name.front()));
    const std::string last = winpath::file_name(name);
    if (relative && !last.empty()) {
        KRV_FUZZ_CHECK_MSG(winpath::file_name(joined) == last,
                           shown(base) + " + " + shown(name) + " -> " + shown(joined));
    }
    KRV_FUZZ_CHECK_MSG(!relative || base.empty() || joined.size() >= name.size(), shown(joined));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\n');
    const std::string_view first = bytes.substr(0, cut);
    const std::string_view second =
        cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
    check_normal_forms(first);
    check_normal_forms(second);
    check_parents(first);
    check_join(first, second);
    check_join(second, first);
    return 0;
}

// The expert's status line, "key=value|key=value|...", rewritten in place by the
// expert while the console reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/expert/command_channel_testing.h"
#include "support/fuzz_check.h"

namespace {

using krv::AccountStatus;
using krv::fuzz::shown;

std::string listed(const AccountStatus& status) {
    std::string out;
    for (const auto& [key, value] : status)
        out += shown(key) + "=" + shown(value) + "\n";
    return out;
}

// The status written as a line again.
std::string status_line(const AccountStatus& status) {
    std::string line;
    for (const auto& [key, value] : status) {
        if (!line.empty())
            line += '|';
        line += key + "=" + value;
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const AccountStatus status = krv::parse_status_line(line);
    for (const auto& [key, value] : status) {
        KRV_FUZZ_CHECK_MSG(key.find_first_of("|=") == std::string::npos, shown(key));
        KRV_FUZZ_CHECK_MSG(value.find('|') == std::string::npos, shown(value));
    }
    KRV_FUZZ_CHECK_MSG(krv::parse_status_line(status_line(status)) == status, listed(status));

    // The pieces are read one after the other, a later key replacing an earlier one, so
    // the line read in two halves gives the same status.
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
        return 0;
    AccountStatus halves = krv::parse_status_line(line.substr(0, bar));
    for (auto& [key, value] : krv::parse_status_line(line.substr(bar + 1)))
        halves[key] = value;
    KRV_FUZZ_CHECK_MSG(halves == status, listed(status) + "in halves\n" + listed(halves));
    return 0;
}

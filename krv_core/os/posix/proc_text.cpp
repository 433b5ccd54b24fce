#include "krv_core/os/posix/proc_text.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace krv::os::posix {

namespace {

// Positions in stat_fields (the state letter is 0): the processor time in clock ticks,
// the start in ticks after the boot, the resident set in pages.
constexpr std::size_t STAT_STATE = 0;
constexpr std::size_t STAT_UTIME = 11;
constexpr std::size_t STAT_STIME = 12;
constexpr std::size_t STAT_STARTTIME = 19;
constexpr std::size_t STAT_RSS = 21;

// The whole text as an unsigned number in the base; absent when anything else is in it.
template <typename T>
std::optional<T> whole_number(std::string_view text, int base) {
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<unsigned long long> stat_number(const std::vector<std::string_view>& fields, std::size_t at) {
    return at < fields.size() ? whole_number<unsigned long long>(fields[at], 10) : std::nullopt;
}

// The text split at runs of spaces and tabs.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return out;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

}  // namespace

std::optional<FileId> parse_lock_place(std::string_view where) {
    const std::size_t first = where.find(':');
    const std::size_t second = first == std::string_view::npos ? first : where.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto major = whole_number<unsigned int>(where.substr(0, first), 16);
    const auto minor = whole_number<unsigned int>(where.substr(first + 1, second - first - 1), 16);
    const auto ino = whole_number<ino_t>(where.substr(second + 1), 10);
    if (!major || !minor || !ino)
        return std::nullopt;
    return FileId{makedev(*major, *minor), *ino};
}

std::vector<FileId> write_locked_files(std::string_view locks) {
    std::vector<FileId> files;
    while (!locks.empty()) {
        const std::size_t end = std::min(locks.find('\n'), locks.size());
        const std::vector<std::string_view> fields = words(locks.substr(0, end));
        locks.remove_prefix(std::min(end + 1, locks.size()));
        // "<n>:" [ "->" ] kind mode access pid where ...
        std::size_t at = 1;
        if (fields.size() > at && fields[at] == "->")
            ++at;
        if (fields.size() < at + 5)
            continue;
        const std::string_view kind = fields[at];
        if ((kind != "POSIX" && kind != "OFDLCK") || fields[at + 2] != "WRITE")
            continue;
        if (const auto id = parse_lock_place(fields[at + 4]))
            files.push_back(*id);
    }
    return files;
}

std::vector<std::string_view> stat_fields(std::string_view stat) {
    std::vector<std::string_view> fields;
    // The program name in parentheses may itself hold ") ".
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return fields;
    std::string_view rest = stat.substr(close + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return fields;
}

bool stat_alive(const std::vector<std::string_view>& fields) {
    return fields.size() > STAT_STATE && !fields[STAT_STATE].empty() && fields[STAT_STATE][0] != 'Z';
}

std::optional<ProcessResources> stat_resources(const std::vector<std::string_view>& fields,
                                               const ProcUnits& units) {
    const auto utime = stat_number(fields, STAT_UTIME);
    const auto stime = stat_number(fields, STAT_STIME);
    const auto start = stat_number(fields, STAT_STARTTIME);
    const auto rss = stat_number(fields, STAT_RSS);
    if (!utime || !stime || !start || !rss || units.ticks <= 0 || units.page <= 0)
        return std::nullopt;
    constexpr unsigned long long MOST = std::numeric_limits<unsigned long long>::max();
    const auto page = static_cast<unsigned long long>(units.page);
    if (*utime > MOST - *stime || *rss > MOST / page)
        return std::nullopt;
    ProcessResources r;
    r.working_set = *rss * page;
    r.cpu_seconds = static_cast<double>(*utime + *stime) / static_cast<double>(units.ticks);
    r.start_time = units.boot_time + static_cast<double>(*start) / static_cast<double>(units.ticks);
    return r;
}

}  // namespace krv::os::posix

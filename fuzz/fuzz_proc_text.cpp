// The kernel's texts that the stand-in machine reads: the list of file locks (which
// files a running terminal holds, for the Recycle Bin) and a process's stat line. Any
// process names itself as it likes in its stat line, spaces, parentheses and line ends
// included. Reading throws nothing; each lock line counts on its own and only as a write
// record lock; a place that reads reads the same when the kernel writes it again; and
// whatever a process calls itself, its fields read as the kernel wrote them.
//
// Input: the whole of it as a lock list and as a stat line; its first bytes as the
// program name of a stat line of the usual form.

#include <sys/sysmacros.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/os/posix/proc_text.h"
#include "support/fuzz_check.h"

namespace {

namespace posix = krv::os::posix;
using krv::fuzz::shown;

constexpr posix::ProcUnits UNITS{1.7e9, 100, 4096};

void check_locks(std::string_view text) {
    const std::vector<posix::FileId> all = posix::write_locked_files(text);
    std::vector<posix::FileId> by_line;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::vector<posix::FileId> one = posix::write_locked_files(line);
        KRV_FUZZ_CHECK_MSG(one.size() <= 1, shown(line));
        if (!one.empty())
            KRV_FUZZ_CHECK_MSG(line.find("WRITE") != std::string_view::npos &&
                                   (line.find("POSIX") != std::string_view::npos ||
                                    line.find("OFDLCK") != std::string_view::npos),
                               shown(line));
        by_line.insert(by_line.end(), one.begin(), one.end());
    }
    KRV_FUZZ_CHECK_MSG(all == by_line, shown(text));
    for (const posix::FileId& id : all) {
        char again[64];
        std::snprintf(again, sizeof again, "%02x:%02x:%llu", major(id.dev), minor(id.dev),
                      static_cast<unsigned long long>(id.ino));
        KRV_FUZZ_CHECK_MSG(posix::parse_lock_place(again) == id, std::string(again) + " from " + shown(text));
    }
}

void check_resources(const std::vector<std::string_view>& fields, std::string_view stat) {
    const auto r = posix::stat_resources(fields, UNITS);
    if (!r)
        return;
    KRV_FUZZ_CHECK_MSG(std::isfinite(r->cpu_seconds) && r->cpu_seconds >= 0 && std::isfinite(r->start_time) &&
                           r->start_time >= UNITS.boot_time && r->working_set % UNITS.page == 0,
                       shown(stat));
}

// Whatever the program calls itself, the fields after its name are the kernel's.
void check_named(std::string_view name) {
    const std::string tail = "S 1 4242 4242 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 1 0 1000 123456 300 0";
    const std::string stat = "4242 (" + std::string(name) + ") " + tail + "\n";
    const std::vector<std::string_view> fields = posix::stat_fields(stat);
    KRV_FUZZ_CHECK_MSG(
        fields.size() == 23 && fields[0] == "S" && fields[21] == "300" && posix::stat_alive(fields),
        shown(stat));
    const auto r = posix::stat_resources(fields, UNITS);
    KRV_FUZZ_CHECK_MSG(r && r->working_set == 300u * 4096u && r->cpu_seconds == 3.0 &&
                           r->start_time == UNITS.boot_time + 10.0,
                       shown(stat));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_locks(text);
    const std::string stat(text);
    const std::vector<std::string_view> fields = posix::stat_fields(stat);
    for (const std::string_view f : fields)
        KRV_FUZZ_CHECK_MSG(!f.empty() && f.find_first_of(" \n") == std::string_view::npos, shown(stat));
    check_resources(fields, stat);
    // The kernel cuts a name to 15 bytes and holds no zero byte in it.
    std::string name(text.substr(0, 15));
    if (name.find('\0') != std::string::npos)
        name.resize(name.find('\0'));
    check_named(name);
    return 0;
}

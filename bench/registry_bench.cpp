// Times loading terminals.ini of 1 000, 10 000, 40 000 and 160 000 entries against
// reading the same file and splitting its lines, and prints for each the nanoseconds
// per entry of both and the ratio load/lines. Loading is linear when the time per entry
// stays about the same from the small file to the large one. Native only: the machine
// is a temporary POSIX stand-in root.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/lines.h"

namespace {

constexpr int RUNS = 5;

// Portable folders under desks, and data folders of installed terminals, as a large
// trading room would have them.
krv::TermIndexMap room_of(int entries) {
    krv::TermIndexMap map;
    for (int n = 1; n <= entries; ++n) {
        const std::string key = n % 10 == 0
                                    ? "c:\\users\\trader\\appdata\\roaming\\metaquotes\\terminal\\" +
                                          std::to_string(1000000007LL * n)
                                    : "d:\\desk-" + std::to_string(n / 100) + "\\mt5-" + std::to_string(n);
        map.set(key, n);
    }
    return map;
}

// Seconds of one load and of one read-and-split of the same file; false on a failure.
bool time_load(int entries, double& load, double& lines) {
    const krv::TermIndexMap map = room_of(entries);
    if (!krv::save_term_indexes(map)) {
        std::fprintf(stderr, "cannot write %s\n", krv::index_file().c_str());
        return false;
    }
    bool same = true;
    std::size_t count = 0;
    const krv::bench::Pair times = krv::bench::median_pair(
        RUNS, [&] { same = same && krv::load_term_indexes() == map; },
        [&] {
            auto bytes = krv::os::read_file(krv::index_file());
            count = bytes ? krv::text::line_texts(*bytes).size() : 0;
        });
    load = times.first;
    lines = times.second;
    if (!same || count != map.size() + 2) {
        std::fprintf(stderr, "the file of %d entries did not read back\n", entries);
        return false;
    }
    return true;
}

}  // namespace

int main() {
    krv::bench::print_build("registry_bench");
    char root_template[] = "/tmp/krv-registry-bench-XXXXXX";
    const char* root = mkdtemp(root_template);
    if (!root) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string machine(root);
    krv::os::set_env("KRV_MACHINE_ROOT", machine);
    krv::os::set_env("USERPROFILE", "C:\\Users\\bench");
    krv::os::set_env("APPDATA", "C:\\Users\\bench\\AppData\\Roaming");
    int failed = std::system(("mkdir -p '" + machine + "/c/bench'").c_str());
    krv::os::set_app_dir_override("C:\\bench");

    for (const int entries : {1000, 10000, 40000, 160000}) {
        double load = 0;
        double lines = 0;
        if (failed || !time_load(entries, load, lines)) {
            failed = 1;
            break;
        }
        const double per_entry = 1e9 / entries;
        std::printf(
            "terminals.ini of %6d entries: load_term_indexes %7.2f ms (%5.0f ns per entry)   read and split "
            "lines %6.2f ms (%4.0f ns per entry)   ratio load/lines: %.1f\n",
            entries, load * 1000, load * per_entry, lines * 1000, lines * per_entry, load / lines);
    }
    failed |= std::system(("rm -rf '" + machine + "'").c_str());
    return failed ? 1 : 0;
}

// Times loading terminals.ini of 10 000 and 40 000 entries against reading the same
// file and splitting its lines, and prints the ratio load/lines for each. Loading is
// linear when the ratio stays about the same from the small file to the large one. Native
// only: the machine is a temporary POSIX stand-in root.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/lines.h"

namespace {

constexpr int RUNS = 5;

template <typename F>
double median_seconds(F&& once) {
    once();  // warm the caches
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        const double start = krv::os::monotonic();
        once();
        times.push_back(krv::os::monotonic() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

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
    load = median_seconds([&] { same = same && krv::load_term_indexes() == map; });
    std::size_t count = 0;
    lines = median_seconds([&] {
        auto bytes = krv::os::read_file(krv::index_file());
        count = bytes ? krv::text::line_texts(*bytes).size() : 0;
    });
    if (!same || count != map.size() + 2) {
        std::fprintf(stderr, "the file of %d entries did not read back\n", entries);
        return false;
    }
    return true;
}

}  // namespace

int main() {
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

    for (const int entries : {10000, 40000}) {
        double load = 0;
        double lines = 0;
        if (failed || !time_load(entries, load, lines)) {
            failed = 1;
            break;
        }
        std::printf(
            "terminals.ini of %d entries: load_term_indexes %.1f ms   read and split lines %.1f ms   "
            "ratio load/lines: %.1f\n",
            entries, load * 1000, lines * 1000, load / lines);
    }
    failed |= std::system(("rm -rf '" + machine + "'").c_str());
    return failed ? 1 : 0;
}

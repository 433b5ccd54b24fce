// Times the terminal scan over a drive of more than 100 000 folders against `find`
// walking the same tree to the same depth, and prints the ratio scan/find. Native
// only: the machine is a temporary POSIX stand-in root, and `find` walks the host
// folder behind D:.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "krv_core/discovery/scan.h"
#include "krv_core/os/system.h"

namespace {

constexpr int RUNS = 5;

bool run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

// D:\a0..a9\b0..b9\c0..c9\d0..d9\e0..e9 (111 110 folders), a terminal folder in every
// D:\aN\bM, and chains deeper than the walk goes.
bool build_tree(const std::string& drive_d) {
    const std::string script =
        "set -e; cd \"$1\"; for a in 0 1 2 3 4 5 6 7 8 9; do mkdir -p a$a/b{0..9}/c{0..9}/d{0..9}/e{0..9}; "
        "for b in 0 1 2 3 4 5 6 7 8 9; do mkdir -p a$a/b$b/MT5/Config; : > a$a/b$b/MT5/terminal64.exe; done; "
        "done; for n in $(seq 100); do mkdir -p deep/$n/x/x/x/x/x/x/x/x/x/x; done";
    return run("bash -c '" + script + "' build '" + drive_d + "'");
}

template <typename F>
double median_seconds(F&& once) {
    once();  // warm the caches
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        double start = krv::os::monotonic();
        once();
        times.push_back(krv::os::monotonic() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    char root_template[] = "/tmp/krv-scan-bench-XXXXXX";
    const char* root = mkdtemp(root_template);
    if (!root) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string machine(root);
    const std::string drive_d = machine + "/d";
    krv::os::set_env("KRV_MACHINE_ROOT", machine);
    krv::os::set_env("USERPROFILE", "C:\\Users\\bench");
    krv::os::set_env("APPDATA", "C:\\Users\\bench\\AppData\\Roaming");
    if (!run("mkdir -p '" + machine + "/c' '" + drive_d + "'") || !build_tree(drive_d)) {
        std::fprintf(stderr, "cannot build the tree in %s\n", root);
        return 1;
    }

    std::size_t found = krv::scan_terminals().size();
    double scan = median_seconds([] { krv::scan_terminals(); });
    // The walk lists folders down to depth 6 below D:\, seven levels of names.
    double find = median_seconds([&] { run("find '" + drive_d + "' -maxdepth 7 -type d > /dev/null"); });

    std::printf("folders below D:\\: ");
    std::fflush(stdout);
    run("find '" + drive_d + "' -type d | wc -l");
    std::printf("terminals found: %zu\n", found);
    std::printf("scan_terminals: %.1f ms   find -maxdepth 7 -type d: %.1f ms   ratio scan/find: %.2f\n",
                scan * 1000, find * 1000, scan / find);
    run("rm -rf '" + machine + "'");
    return found == 100 ? 0 : 1;
}

// Times the terminal scan against `find` walking the same tree with the same prunes, on
// two machines, and prints the ratio scan/find for each:
//
// 1. A data drive of more than 100 000 folders: D:\a0..a9\b0..b9\c0..c9\d0..d9\e0..e9, a
//    terminal folder in every D:\aN\bM, chains deeper than the walk goes, and the folders
//    the scan leaves out (Windows, Program Files, $Recycle.Bin, System Volume
//    Information, master copies, the program's own folder, ...), each over a subtree of
//    its own with a terminal in it that must not be found, at the top and further down.
// 2. A trading machine with 300 portable terminals D:\MT5-1 .. D:\MT5-300, each a whole
//    terminal folder (its MQL5 tree, bases with history and ticks, logs, profiles,
//    templates, tester), beside a Windows folder and a bin.
//
// `find` gets every text of EXCLUDE_SCAN as a pruned name (the scan matches them in
// the lower-cased path, and a folder whose parent passed can only match by its own name)
// and the depth the scan goes to: the scan lists the folders six separators below D:\,
// seven names down, and find reads only the folders above its maximum depth, hence
// -maxdepth 8. The scan reads each terminal's common.ini besides; find reads no file.
//
// Goals: at most 1.0 x find on the data drive, at most 1.5 x find on the machine of 300
// terminals. Native only: each machine is a temporary POSIX stand-in root, and `find`
// walks the host folder behind D:.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/system.h"

namespace {

using krv::bench::quoted;
using krv::bench::run;

constexpr int RUNS = 7;

// The folder names the scan leaves out, as a user's drive has them, each holding a
// terminal folder that must not be found.
const char* const PRUNED_NAMES[] = {"Windows",
                                    "Program Files",
                                    "Program Files (x86)",
                                    "$Recycle.Bin",
                                    "RECYCLER",
                                    "System Volume Information",
                                    "Master copies",
                                    "母版",
                                    "KorvelMT5多开管理器",
                                    "KorvelMT5终端安装器",
                                    "Windows Tools"};

// Subtrees of 1 110 folders with a terminal, under each pruned name in the folder.
std::string pruned_subtrees(const std::string& where) {
    std::string script;
    for (const char* name : PRUNED_NAMES) {
        const std::string top = where + "/" + quoted(name);
        script += "mkdir -p " + top + "/p{0..9}/q{0..9}/r{0..9} " + top + "/MT5/Config; : > " + top +
                  "/MT5/terminal64.exe; ";
    }
    return script;
}

bool build_data_drive(const std::string& drive_d) {
    const std::string script =
        "set -e; cd " + quoted(drive_d) +
        "; for a in 0 1 2 3 4 5 6 7 8 9; do mkdir -p a$a/b{0..9}/c{0..9}/d{0..9}/e{0..9}; "
        "for b in 0 1 2 3 4 5 6 7 8 9; do mkdir -p a$a/b$b/MT5/Config; : > a$a/b$b/MT5/terminal64.exe; done; "
        "done; for n in $(seq 100); do mkdir -p deep/$n/x/x/x/x/x/x/x/x/x/x; done; " +
        pruned_subtrees(".") + pruned_subtrees("a3/b3/c3");
    return run("bash -c " + quoted(script));
}

// One terminal folder as months of use leave it, then copied 300 times.
bool build_trading_machine(const std::string& drive_d, int terminals) {
    const std::string script =
        "set -e; cd " + quoted(drive_d) +
        "; t=MT5-1; mkdir -p $t/Config $t/logs $t/Templates $t/Sounds $t/Tester/cache $t/Tester/logs "
        "$t/MQL5/{Experts/Advisors,Experts/Examples,Indicators/Examples,Indicators/Custom,Scripts/Examples,"
        "Include/Trade,Include/Arrays,Include/Indicators,Libraries,Files,Images,Presets,Services,logs,"
        "Profiles/Templates,Profiles/Tester,Profiles/SymbolSets,Shared\\ Projects} "
        "$t/MQL5/Profiles/Charts/{Default,P1,P2,P3,P4,P5} "
        "$t/bases/Korvel-Demo/{history,ticks}/{EURUSD,GBPUSD,USDJPY,XAUUSD,AUDUSD,USDCHF,USDCAD,NZDUSD} "
        "$t/bases/Korvel-Demo/{symbols,mail,news,trades} $t/bases/Default/{symbols,mail}; "
        ": > $t/terminal64.exe; : > $t/metaeditor64.exe; : > $t/Config/terminal.ini; "
        "printf '[Common]\\r\\nLogin=5001\\r\\nServer=Korvel-Demo\\r\\n' > $t/Config/common.ini; "
        "for f in accounts.dat servers.dat settings.ini; do : > $t/Config/$f; done; "
        "for n in 1 2 3 4 5 6 7 8; do : > $t/logs/2024010$n.log; : > $t/MQL5/logs/2024010$n.log; "
        ": > $t/MQL5/Profiles/Charts/Default/chart0$n.chr; done; "
        "for n in $(seq 2 " +
        std::to_string(terminals) + "); do cp -a $t MT5-$n; done; " + pruned_subtrees(".");
    return run("bash -c " + quoted(script));
}

// find over the host folder with every excluded text pruned by name, case ignored.
std::string find_command(const std::string& drive_d) {
    std::string prunes;
    for (const std::string_view text : krv::EXCLUDE_SCAN)
        prunes +=
            std::string(prunes.empty() ? "" : " -o") + " -iname " + quoted("*" + std::string(text) + "*");
    return "LC_ALL=C find " + quoted(drive_d) + " -maxdepth 8 \\(" + prunes +
           " \\) -prune -o -type d -print > /dev/null";
}

// The floor: one pass over the same folders in this process, each opened relative to
// its parent and read once, with the same prunes and depth and nothing else done.
std::size_t read_floor(int parent, const char* name, int depth) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    std::size_t folders = 1;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view entry = e->d_name;
        if (e->d_type != DT_DIR || entry == "." || entry == ".." || depth >= 7)
            continue;
        std::string lower(entry);
        for (char& c : lower)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (std::none_of(krv::EXCLUDE_SCAN.begin(), krv::EXCLUDE_SCAN.end(),
                         [&](std::string_view t) { return lower.find(t) != std::string::npos; }))
            subfolders.emplace_back(entry);
    }
    for (const std::string& sub : subfolders)
        folders += read_floor(::dirfd(dir), sub.c_str(), depth + 1);
    ::closedir(dir);
    return folders;
}

struct Machine {
    std::string root;
    std::string drive_d;
};

Machine make_machine(const char* tag) {
    std::string tmpl = std::string("/tmp/krv-scan-bench-") + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return {};
    Machine m{tmpl, tmpl + "/d"};
    krv::os::set_env("KRV_MACHINE_ROOT", m.root);
    krv::os::set_env("USERPROFILE", "C:\\Users\\bench");
    krv::os::set_env("APPDATA", "C:\\Users\\bench\\AppData\\Roaming");
    if (!run("mkdir -p " + quoted(m.root + "/c") + " " + quoted(m.drive_d)))
        return {};
    return m;
}

// Scans the machine against find; false when the scan did not find what it should.
bool compare(const char* what, const Machine& m, std::size_t expected, double goal) {
    const std::size_t found = krv::scan_terminals().size();
    const std::string find = find_command(m.drive_d);
    const krv::bench::Pair times = krv::bench::median_pair(
        RUNS, [] { static_cast<void>(krv::scan_terminals()); }, [&] { run(find); });
    const krv::bench::Pair floor = krv::bench::median_pair(
        RUNS, [] { static_cast<void>(krv::scan_terminals()); },
        [&] { static_cast<void>(read_floor(AT_FDCWD, m.drive_d.c_str(), 0)); });
    std::printf("%s: folders below D:\\: ", what);
    std::fflush(stdout);
    run("find " + quoted(m.drive_d) + " -type d | wc -l");
    std::printf("%s: terminals found: %zu (expected %zu)\n", what, found, expected);
    std::printf(
        "%s: scan_terminals %.1f ms   find with the same prunes, -maxdepth 8 %.1f ms   ratio scan/find: %.2f "
        "(goal %.1f: %s)\n",
        what, times.first * 1000, times.second * 1000, times.ratio(), goal,
        times.ratio() <= goal ? "met" : "NOT met");
    std::printf(
        "%s: the same folders read once in this process (%zu folders, the floor) %.1f ms   ratio scan/floor: "
        "%.2f\n",
        what, read_floor(AT_FDCWD, m.drive_d.c_str(), 0), floor.second * 1000, floor.ratio());
    run("rm -rf " + quoted(m.root));
    return found == expected;
}

}  // namespace

int main() {
    krv::bench::print_build("scan_bench");
    bool ok = true;

    const Machine data = make_machine("data");
    if (data.root.empty() || !build_data_drive(data.drive_d)) {
        std::fprintf(stderr, "cannot build the data drive\n");
        return 1;
    }
    ok = compare("data drive", data, 100, 1.0) && ok;

    constexpr int TERMINALS = 300;
    const Machine trading = make_machine("trading");
    if (trading.root.empty() || !build_trading_machine(trading.drive_d, TERMINALS)) {
        std::fprintf(stderr, "cannot build the trading machine\n");
        return 1;
    }
    ok = compare("300 terminals", trading, TERMINALS, 1.5) && ok;
    return ok ? 0 : 1;
}

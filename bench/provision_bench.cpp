// Times the creation of a portable terminal from a used installed terminal against
// `cp -a` of the same files, and sending the new folder to the Recycle Bin against an
// in-process rename of a folder of the same files on the same drive, and prints the
// ratios. The bin move is timed twice: on a quiet machine, and while another terminal
// elsewhere on the machine holds its log under a write lock, as every running terminal
// does; neither lock lies in the folder being moved, so neither should cost the move
// anything.
//
// The installed data folder holds more than 20 000 files: about 330 MB that the clean
// copy keeps (custom indicators with their data, presets, images, libraries, settings)
// and about 110 MB of what it leaves behind (history and ticks under bases, logs, chart
// profiles, experts, includes, channel files, archives). `cp -a` copies the tree that
// creation makes, taken from a first creation, so both write the same files.
//
// Native only: the machine is a temporary POSIX stand-in root on the same file system
// as the copies.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <stdio.h>
#include <unistd.h>

#include "bench_support.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/provisioning/creation.h"
#include "krv_core/provisioning/recycle.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"

namespace {

namespace fs = std::filesystem;

constexpr int RUNS = 5;
constexpr std::size_t KB = 1024;
constexpr std::size_t MB = 1024 * KB;

const std::string PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";
const std::string DATA_ID = "D0E8209F77C8CF37AD8BF550E51FF075";

using krv::bench::quoted;
using krv::bench::run;

// Writes the files of one kind: count files of size bytes named by name(i) below dir.
class TreeWriter {
public:
    explicit TreeWriter(std::string root) : root_(std::move(root)) {
        for (std::size_t i = 0; i < buffer_.size(); ++i)
            buffer_[i] = static_cast<char>('A' + (i * 7) % 53);
    }

    template <typename Name>
    void files(const std::string& dir, int count, std::size_t size, Name name) {
        fs::create_directories(root_ + "/" + dir);
        for (int i = 0; i < count; ++i)
            write(dir + "/" + name(i), size);
    }

    void write(const std::string& rel, std::size_t size) {
        const fs::path path = root_ + "/" + rel;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (std::size_t left = size; left > 0;) {
            const std::size_t part = std::min(left, buffer_.size());
            out.write(buffer_.data(), static_cast<std::streamsize>(part));
            left -= part;
        }
        ++count_;
        bytes_ += size;
    }

    int count() const { return count_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::string root_;
    std::vector<char> buffer_ = std::vector<char>(MB);
    int count_ = 0;
    std::size_t bytes_ = 0;
};

std::string numbered(const std::string& stem, int i, const std::string& ext) {
    return stem + std::to_string(i) + ext;
}

// The installed terminal's data folder as months of trading leave it. Returns false
// when it could not be written.
bool build_data_folder(const std::string& data, std::size_t& kept_bytes, int& files) {
    TreeWriter kept(data);
    // What a new terminal inherits.
    kept.files("Config", 200, 2 * KB, [](int i) { return numbered("settings", i, ".ini"); });
    kept.write("Config/mybt.ini", 2 * KB);
    for (int v = 0; v < 40; ++v)
        kept.files("MQL5/Indicators/Vendor" + std::to_string(v), 160, 8 * KB,
                   [](int i) { return numbered("ind", i, ".ex5"); });
    for (int s = 0; s < 30; ++s)
        kept.files("MQL5/Indicators/Custom/Data/SYM" + std::to_string(s), 2, 4 * MB,
                   [](int i) { return numbered("M1_", 2023 + i, ".dat"); });
    kept.files("MQL5/Presets", 2000, 1 * KB, [](int i) { return numbered("p", i, ".set"); });
    kept.files("MQL5/Images", 500, 30 * KB, [](int i) { return numbered("img", i, ".bmp"); });
    kept.files("MQL5/Libraries", 40, 500 * KB, [](int i) { return numbered("lib", i, ".dll"); });
    kept.files("MQL5/Services", 1500, 2 * KB, [](int i) { return numbered("svc", i, ".ex5"); });
    kept.files("Templates", 500, 4 * KB, [](int i) { return numbered("t", i, ".tpl"); });
    kept.files("Sounds", 100, 50 * KB, [](int i) { return numbered("s", i, ".wav"); });

    // What stays behind, mixed in at every level.
    TreeWriter left(data);
    for (int s = 0; s < 30; ++s) {
        const std::string sym = "SYM" + std::to_string(s);
        left.files("bases/Korvel-Demo/history/" + sym, 10, 200 * KB,
                   [](int i) { return numbered("", 2014 + i, ".hcc"); });
        left.files("bases/Korvel-Demo/ticks/" + sym, 40, 20 * KB,
                   [](int i) { return numbered("", 202301 + i, ".tkc"); });
    }
    left.files("logs", 300, 50 * KB, [](int i) { return numbered("2023", 1000 + i, ".log"); });
    left.files("MQL5/logs", 300, 10 * KB, [](int i) { return numbered("2023", 1000 + i, ".log"); });
    for (int p = 0; p < 50; ++p)
        left.files("MQL5/Profiles/Charts/P" + std::to_string(p), 20, 4 * KB,
                   [](int i) { return numbered("chart", i, ".chr"); });
    left.files("MQL5/Files", 2000, 2 * KB, [](int i) { return numbered("data", i, ".csv"); });
    left.files("MQL5/Experts/Advisors", 1000, 8 * KB, [](int i) { return numbered("ea", i, ".ex5"); });
    left.files("MQL5/Include", 1500, 4 * KB, [](int i) { return numbered("inc", i, ".mqh"); });
    left.files("MQL5/Scripts", 500, 8 * KB, [](int i) { return numbered("s", i, ".ex5"); });
    left.files("MQL5/Indicators/Examples", 300, 8 * KB, [](int i) { return numbered("x", i, ".ex5"); });
    left.files("MQL5/Indicators/Free Indicators", 200, 8 * KB,
               [](int i) { return numbered("f", i, ".ex5"); });
    left.files("_归档_2023/Config", 500, 4 * KB, [](int i) { return numbered("old", i, ".ini"); });
    left.files("Tester/cache", 300, 50 * KB, [](int i) { return numbered("c", i, ".dat"); });
    left.files("Config", 50, 1 * KB, [](int i) { return numbered("bt", i, ".ini"); });
    left.write("Config/common.ini", 2 * KB);
    left.write("Config/accounts.dat", 4 * KB);

    const std::string origin = krv::text::encode(PROGRAM_DIR, krv::text::Encoding::utf16le);
    std::ofstream(data + "/origin.txt", std::ios::binary)
        .write(origin.data(), static_cast<std::streamsize>(origin.size()));
    kept_bytes = kept.bytes();
    files = kept.count() + left.count() + 1;
    std::printf("installed data folder: %d files, %.0f MB kept by the clean copy (%d files), %.0f MB left\n",
                files, static_cast<double>(kept.bytes()) / MB, kept.count(),
                static_cast<double>(left.bytes()) / MB);
    return fs::exists(data + "/Config/mybt.ini");
}

// The write locks that processes hold anywhere on this host, from the kernel's list: a
// machine shared with other work is seldom without one, and the "quiet" figure is only
// quiet when this is 0.
int write_locks_on_host() {
    std::ifstream locks("/proc/locks");
    int count = 0;
    std::string line;
    while (std::getline(locks, line))
        count += line.find(" WRITE ") != std::string::npos && line.find(" -> ") == std::string::npos ? 1 : 0;
    return count;
}

// One operation timed against another, in turns, each after the disk has written what
// the turn before left (so that neither pays for the other's writing), and the median of
// each over the runs.
struct Pair {
    double first = 0;
    double second = 0;
};

template <typename Op>
double timed_once(Op&& op) {
    sync();
    const double start = krv::os::monotonic();
    op();
    return krv::os::monotonic() - start;
}

template <typename First, typename Second>
Pair median_pair(First&& first, Second&& second) {
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < RUNS; ++i) {
        a.push_back(first(i));
        b.push_back(second(i));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

}  // namespace

int main() {
    krv::bench::print_build("provision_bench");
    char root_template[] = "/tmp/krv-provision-bench-XXXXXX";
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
    krv::os::set_app_dir_override("C:\\bench");

    bool ok = true;
    try {
        fs::create_directories(drive_d);
        const std::string program = machine + "/c/Program Files/MetaTrader 5";
        TreeWriter(program).write("terminal64.exe", 80 * MB);
        TreeWriter(machine + "/c/bench").write("resource/KorvelPro9客户.ex5", 200 * KB);
        std::size_t kept_bytes = 0;
        int files = 0;
        ok = build_data_folder(machine + "/c/Users/bench/AppData/Roaming/MetaQuotes/Terminal/" + DATA_ID,
                               kept_bytes, files);
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "cannot build the installed terminal: %s\n", e.what());
        ok = false;
    }

    krv::Config cfg{krv::Config::NoLoad{}};
    cfg.term_root = "D:\\";
    const auto deploy = [&](int n) {
        const krv::Result made = krv::deploy_terminal(cfg, n);
        if (!made.ok) {
            std::fprintf(stderr, "MT5-%d: %s\n", n, made.message.c_str());
            ok = false;
        }
    };
    const auto native_of = [&](int n) { return drive_d + "/MT5-" + std::to_string(n); };
    const auto remove = [&](const std::string& native) { ok = run("rm -rf " + quoted(native)) && ok; };

    // The reference tree: what creation makes, copied by cp -a in the comparison.
    if (ok)
        deploy(1);
    const std::string reference = native_of(1);
    const auto copy_of = [&](int i) { return drive_d + "/copy-" + std::to_string(i); };

    if (ok) {
        const Pair times = median_pair(
            [&](int i) {
                const double t = timed_once([&] { deploy(10 + i); });
                remove(native_of(10 + i));
                return t;
            },
            [&](int i) {
                const double t = timed_once(
                    [&] { ok = run("cp -a " + quoted(reference) + " " + quoted(copy_of(i))) && ok; });
                remove(copy_of(i));
                return t;
            });
        std::printf(
            "deploy_terminal %.0f ms   cp -a of the same files %.0f ms   ratio deploy/cp: %.2f (goal 1.3)\n",
            times.first * 1000, times.second * 1000, times.first / times.second);
    }

    // Each run sends a new terminal to the bin, and renames a copy of the same files in
    // this process.
    const std::string bin = drive_d + "/$Recycle.Bin";
    const auto bin_against_rename = [&](const char* when, int first_number) {
        int fewest_locks = -1;
        int most_locks = 0;
        const Pair times = median_pair(
            [&](int i) {
                const int n = first_number + i;
                deploy(n);
                const int locks = write_locks_on_host();
                fewest_locks = fewest_locks < 0 ? locks : std::min(fewest_locks, locks);
                most_locks = std::max(most_locks, locks);
                const double t = timed_once([&] {
                    if (!krv::recycle_path("D:\\MT5-" + std::to_string(n))) {
                        std::fprintf(stderr, "MT5-%d did not reach the Recycle Bin\n", n);
                        ok = false;
                    }
                });
                remove(bin);
                return t;
            },
            [&](int i) {
                ok = run("cp -a " + quoted(reference) + " " + quoted(copy_of(i))) && ok;
                const double t = timed_once([&] {
                    if (::rename(copy_of(i).c_str(), (copy_of(i) + "-moved").c_str()) != 0) {
                        std::perror("rename");
                        ok = false;
                    }
                });
                remove(copy_of(i) + "-moved");
                return t;
            });
        std::printf(
            "recycle_path %s (write locks on the host: %d to %d): %.2f ms   rename of a folder of the same "
            "files %.3f ms   ratio recycle/rename: %.0f\n",
            when, fewest_locks, most_locks, times.first * 1000, times.second * 1000,
            times.first / times.second);
        return times;
    };
    if (ok) {
        const Pair quiet = bin_against_rename("with no lock of this run held", 20);
        // A running terminal's log on another drive, held as the terminal holds it.
        std::unique_ptr<krv::os::HeldFile> held;
        try {
            fs::create_directories(machine + "/c/Terminals/MT5-x/MQL5/logs");
            held = krv::os::hold_file("C:\\Terminals\\MT5-x\\MQL5\\logs\\20240102.log");
        } catch (const fs::filesystem_error& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        if (!held) {
            std::fprintf(stderr, "cannot hold a log elsewhere\n");
            ok = false;
        } else {
            const Pair busy = bin_against_rename("while a lock is held elsewhere", 40);
            std::printf("the lock held elsewhere costs the bin move x%.2f (goal: about x1)\n",
                        busy.first / quiet.first);
        }
    }

    ok = run("rm -rf " + quoted(machine)) && ok;
    return ok ? 0 : 1;
}

// How the console's GUI thread fares, offscreen, in two situations:
//
// 1. Creating five terminals from an installed terminal whose data folder holds about
//    300 MB in a few thousand files. The copies run on a worker thread behind a modal
//    progress dialog, so the loop keeps turning: the largest time between two ticks of a
//    10 ms timer is the stall the user sees, and the GUI thread's CPU time is what the
//    dialog and the bookkeeping cost it. The whole run is timed against `cp -a` of the
//    files five new terminals hold (one made by the console at the start, copied five
//    times), in the same run.
// 2. Machines of 10, 100 and 300 terminals: half of them placeholders whose Korvel
//    expert has just written its status file, half running stand-in terminals with the
//    sibling expert, which writes no such file, so their figures come through the
//    stand-in's client interface. For each: the time until the window shows (built,
//    synchronised, first refresh and first paint), resident memory (current and peak),
//    and per refresh the GUI thread's CPU time (its thread CPU clock, from the call to
//    the end of the painting after it), the call's wall time and the loop's largest
//    stall, for the first refresh (every cache cold, views built anew), the one the
//    30-second timer brings (caches expired, views kept) and one right after it (client
//    readings cached); then the two 5-second risk checks (the floating-loss alarm and
//    the whole-machine guard), right after a refresh and once its statuses have aged
//    past reuse; then each phase of a refresh on its own, and the client interface call
//    by call.
//
// A refresh reads on a worker thread while the loop turns; what the GUI thread does is
// the rest (taking the readings in, the views) and the layout and painting of the
// widgets it changed. Its CPU time includes the 10 ms meter's own ticks, a few
// microseconds each.
//
// Goals: no stall above 50 ms while creating; a refresh of 100 terminals costs the GUI
// thread less than 100 ms.
//
// Native only, offscreen (the window is shown on Qt's offscreen screen), no display
// needed: the stand-in terminals show no window, DISPLAY is unset for them. Each part
// uses a temporary machine root, removed at the end.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>

#include "bench_support.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/experts.h"
#include "krv_core/console/weekend.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/risk_alarm.h"
#include "krv_manager/risk_guard_panel.h"
#include "krv_manager/theme.h"
#include "standin/machine_builder.h"

namespace {

namespace fs = std::filesystem;
namespace os = krv::os;

constexpr std::size_t KB = 1024;
constexpr std::size_t MB = 1024 * KB;

constexpr int CREATED = 5;
constexpr int CREATE_RUNS = 3;
// Stalls this long are listed one by one.
constexpr double NOTED_STALL = 0.020;
constexpr double CREATE_STALL_GOAL_MS = 50;
constexpr int MACHINE_SIZES[] = {10, 100, 300};
constexpr double REFRESH_GOAL_MS = 100;
constexpr int GOAL_TERMINALS = 100;
constexpr int TICK_MS = 10;
constexpr int REFRESH_RUNS = 5;
// How long the loop turns after a refresh before its stall is read: the views' new
// widgets are laid out and painted then.
constexpr int AFTERMATH_MS = 150;

const std::string PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";

double ms(double seconds) {
    return seconds * 1000;
}

// Seconds on the steady clock, for the ticks.
double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

template <typename Op>
double timed(Op&& op) {
    const double start = os::monotonic();
    op();
    return os::monotonic() - start;
}

// CPU seconds this thread has used (the GUI thread's, where the bench runs).
double thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Resident memory of the process in MB: now (VmRSS) and its peak so far (VmHWM).
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident() {
    std::ifstream status("/proc/self/status");
    Resident r;
    std::string line;
    while (std::getline(status, line)) {
        const auto kb = [&] { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024; };
        if (line.rfind("VmRSS:", 0) == 0)
            r.now = kb();
        else if (line.rfind("VmHWM:", 0) == 0)
            r.peak = kb();
    }
    return r;
}

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

// Lets the event loop turn for a while, so that what one step left queued is done
// before the next is timed.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A 10 ms timer on the GUI thread, and the largest time between two of its ticks since
// the last reset, counting the time since the last tick as well: a call that returns
// without the loop having turned stalled it for its whole duration.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(TICK_MS);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
        reset();
    }

    // A time between two ticks: when it began (seconds after the reset) and how long it
    // lasted.
    struct Gap {
        double at = 0;
        double length = 0;
    };

    void reset() {
        start_ = last_ = steady_now();
        largest_ = 0;
        ticks_ = 0;
        long_gaps_.clear();
    }
    double largest() const { return std::max(largest_, steady_now() - last_); }
    int ticks() const { return ticks_; }
    // The gaps of at least the given length since the reset; the gap still open counts
    // too.
    std::vector<Gap> long_gaps(double at_least) const {
        std::vector<Gap> gaps;
        for (const Gap& g : long_gaps_) {
            if (g.length >= at_least)
                gaps.push_back(g);
        }
        if (steady_now() - last_ >= at_least)
            gaps.push_back({last_ - start_, steady_now() - last_});
        return gaps;
    }

private:
    void tick() {
        const double t = steady_now();
        largest_ = std::max(largest_, t - last_);
        if (t - last_ >= NOTED_STALL)
            long_gaps_.push_back({last_ - start_, t - last_});
        last_ = t;
        ++ticks_;
    }

    QTimer timer_;
    double start_ = 0;
    double last_ = 0;
    double largest_ = 0;
    int ticks_ = 0;
    std::vector<Gap> long_gaps_;
};

// Makes the folder the machine root of this process and of the terminals it starts.
void use_machine(const std::string& root) {
    os::set_env("KRV_MACHINE_ROOT", root);
    os::set_env("USERPROFILE", "C:\\Users\\bench");
    os::set_env("APPDATA", "C:\\Users\\bench\\AppData\\Roaming");
    os::set_app_dir_override("C:\\bench");
}

// The machine root at the folder given (made anew), with drives C: and D:, the bench's
// user and an application folder holding the shipped expert; removed when the object
// goes.
class BenchMachine {
public:
    explicit BenchMachine(std::string root) : root_(std::move(root)) {
        fs::create_directories(root_ + "/d");
        fs::create_directories(root_ + "/c/Users/bench/Desktop");
        use_machine(root_);
        write_native(root_ + "/c/bench/resource/KorvelPro9客户.ex5", 200 * KB);
    }
    ~BenchMachine() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    BenchMachine(const BenchMachine&) = delete;
    BenchMachine& operator=(const BenchMachine&) = delete;

    // The host path of a Windows path of this machine (drive letters in lower case,
    // names as given).
    std::string native(const std::string& win) const {
        std::string rest = win.substr(2);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return root_ + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(win[0]))) + rest;
    }

    static void write_native(const std::string& path, std::size_t size) {
        static const std::vector<char> buffer = [] {
            std::vector<char> b(MB);
            for (std::size_t i = 0; i < b.size(); ++i)
                b[i] = static_cast<char>('A' + (i * 7) % 53);
            return b;
        }();
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        for (std::size_t left = size; left > 0;) {
            const std::size_t part = std::min(left, buffer.size());
            out.write(buffer.data(), static_cast<std::streamsize>(part));
            left -= part;
        }
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }

private:
    std::string root_;
};

// ---------------------------------------------------------------------------------------
// Part 1: creating five terminals.

struct FolderSize {
    int files = 0;
    std::size_t bytes = 0;
    std::size_t kept_bytes = 0;
};

// The installed terminal's data folder after months of trading: about 190 MB of what a
// new terminal inherits (indicators with their data, presets, images, libraries,
// settings) and about 110 MB it leaves behind (history and ticks, logs, chart profiles,
// experts, includes, tester cache).
FolderSize fill_data_folder(const std::string& data) {
    FolderSize size;
    const auto files = [&](const std::string& dir, int count, std::size_t bytes, const std::string& stem,
                           const std::string& ext, bool kept) {
        for (int i = 0; i < count; ++i)
            BenchMachine::write_native(data + "/" + dir + "/" + stem + std::to_string(i) + ext, bytes);
        size.files += count;
        size.bytes += count * bytes;
        if (kept)
            size.kept_bytes += count * bytes;
    };
    files("Config", 100, 2 * KB, "settings", ".ini", true);
    for (int v = 0; v < 20; ++v)
        files("MQL5/Indicators/Vendor" + std::to_string(v), 80, 8 * KB, "ind", ".ex5", true);
    for (int s = 0; s < 20; ++s)
        files("MQL5/Indicators/Custom/Data/SYM" + std::to_string(s), 2, 4 * MB, "M1_", ".dat", true);
    files("MQL5/Presets", 800, 1 * KB, "p", ".set", true);
    files("MQL5/Images", 200, 30 * KB, "img", ".bmp", true);
    files("MQL5/Libraries", 20, 500 * KB, "lib", ".dll", true);
    files("MQL5/Services", 500, 2 * KB, "svc", ".ex5", true);
    files("Templates", 200, 4 * KB, "t", ".tpl", true);
    files("Sounds", 50, 50 * KB, "s", ".wav", true);

    for (int s = 0; s < 20; ++s) {
        const std::string sym = "SYM" + std::to_string(s);
        files("bases/Korvel-Demo/history/" + sym, 20, 200 * KB, "", ".hcc", false);
        files("bases/Korvel-Demo/ticks/" + sym, 30, 20 * KB, "2023", ".tkc", false);
    }
    files("logs", 100, 50 * KB, "2023", ".log", false);
    files("MQL5/logs", 100, 10 * KB, "2023", ".log", false);
    for (int p = 0; p < 20; ++p)
        files("MQL5/Profiles/Charts/P" + std::to_string(p), 10, 4 * KB, "chart", ".chr", false);
    files("MQL5/Files", 500, 2 * KB, "data", ".csv", false);
    files("MQL5/Experts/Advisors", 300, 8 * KB, "ea", ".ex5", false);
    files("MQL5/Include", 500, 4 * KB, "inc", ".mqh", false);
    files("Tester/cache", 300, 50 * KB, "c", ".dat", false);
    return size;
}

// The names of the MT5-n folders on D: that hold a whole terminal.
std::set<std::string> created_folders(const std::string& drive_d) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(drive_d)) {
        if (e.path().filename().string().rfind("MT5-", 0) == 0 && fs::exists(e.path() / "terminal64.exe"))
            names.insert(e.path().filename().string());
    }
    return names;
}

int count_created(const std::string& drive_d) {
    return static_cast<int>(created_folders(drive_d).size());
}

bool bench_create(const std::string& base) {
    BenchMachine machine(base + "/create");
    krv::standin::TerminalSpec wanted;
    wanted.program = krv::standin::Program::placeholder;
    wanted.login = 5001;
    const krv::standin::InstalledTerminal installed = krv::standin::install_terminal(PROGRAM_DIR, wanted);
    const std::string data = machine.native(installed.data_dir);
    const FolderSize size = fill_data_folder(data);
    std::printf("installed data folder: %d files, %.0f MB (%.0f MB of them go into a new terminal)\n",
                size.files, static_cast<double>(size.bytes) / MB, static_cast<double>(size.kept_bytes) / MB);

    const std::string drive_d = machine.native("D:");
    StallMeter meter;
    krv::MainWindow win(os::system_clock(), krv::make_terminal_client);
    win.show();
    settle(300);
    win.left_panel().sp_num()->setValue(CREATED);

    // The reference: what a new terminal holds, taken from the first terminals the
    // console makes (not timed), copied by cp -a five times.
    const std::set<std::string> before_reference = created_folders(drive_d);
    win.account_actions().create_terminals();
    settle(AFTERMATH_MS);
    std::string reference;
    for (const std::string& name : created_folders(drive_d)) {
        if (before_reference.count(name) == 0) {
            reference = drive_d + "/" + name;
            break;
        }
    }
    if (reference.empty()) {
        std::printf(
            "no new MT5-n folder was made: create_terminals() does not create (yet), so these figures "
            "measure nothing\n");
        return true;
    }
    std::printf("the reference: cp -a of %s, the files a new terminal holds, %d times\n", reference.c_str(),
                CREATED);

    // In turns: five copies by cp -a (removed again), then five terminals by the console.
    std::vector<double> references;
    std::vector<double> totals;
    std::vector<double> stalls;
    std::vector<double> cpus;
    for (int run = 0; run < CREATE_RUNS; ++run) {
        sync();
        bool copied = true;
        references.push_back(timed([&] {
            for (int i = 0; i < CREATED; ++i) {
                const std::string copy = drive_d + "/copy-" + std::to_string(i);
                copied = krv::bench::run("cp -a " + krv::bench::quoted(reference) + " " +
                                         krv::bench::quoted(copy)) &&
                         copied;
            }
        }));
        for (int i = 0; i < CREATED; ++i)
            fs::remove_all(drive_d + "/copy-" + std::to_string(i));
        if (!copied) {
            std::printf("cp -a failed\n");
            return false;
        }

        const int before = count_created(drive_d);
        sync();
        meter.reset();
        const double cpu_start = thread_cpu();
        totals.push_back(timed([&] { win.account_actions().create_terminals(); }));
        settle(AFTERMATH_MS);
        cpus.push_back(thread_cpu() - cpu_start);
        stalls.push_back(meter.largest());
        const std::vector<StallMeter::Gap> gaps = meter.long_gaps(NOTED_STALL);
        const int ticks = meter.ticks();
        const int made = count_created(drive_d) - before;
        std::printf(
            "run %d: create %d terminals: largest stall %5.1f ms (%d ticks)   GUI thread CPU %5.1f ms   "
            "total "
            "%5.0f ms   %d x cp -a %5.0f ms\n",
            run + 1, CREATED, ms(stalls.back()), ticks, ms(cpus.back()), ms(totals.back()), CREATED,
            ms(references.back()));
        for (const StallMeter::Gap& g : gaps)
            std::printf("         a stall of %5.1f ms began %5.0f ms into the run\n", ms(g.length), ms(g.at));
        if (made != CREATED) {
            std::printf(
                "only %d of %d new MT5-n folders were made: create_terminals() does not create (yet), "
                "so these figures measure nothing\n",
                made, CREATED);
            return true;
        }
    }
    // The run ends with a refresh on the GUI thread that builds the views anew for every
    // row of the grown ledger: the same on its own.
    win.model().forget_sig();
    meter.reset();
    const double closing = timed([&] { win.refresh(); });
    settle(AFTERMATH_MS);
    std::printf(
        "a refresh that builds the views of these %zu terminals anew, as each run's end does: %.1f ms, "
        "the loop's largest stall with the painting after it %.1f ms\n",
        win.model().config().accounts.size(), ms(closing), ms(meter.largest()));

    const double total = median(totals);
    const double copies = median(references);
    std::printf(
        "create %d terminals from the installed folder, median of %d runs: largest stall %.1f ms "
        "(worst %.1f ms)   GUI thread CPU %.1f ms   total %.0f ms   %d x cp -a of a new terminal's files "
        "%.0f ms   ratio create/cp: %.2f\n",
        CREATED, CREATE_RUNS, ms(median(stalls)), ms(worst(stalls)), ms(median(cpus)), ms(total), CREATED,
        ms(copies), total / copies);
    std::printf("  goal: no stall above %.0f ms: %s\n", CREATE_STALL_GOAL_MS,
                ms(worst(stalls)) <= CREATE_STALL_GOAL_MS ? "met" : "NOT met");
    return true;
}

// ---------------------------------------------------------------------------------------
// Part 2: refreshing 100 terminals.

// The system's clocks, moved ahead at will: a refresh half a minute later, without
// waiting for it.
struct MovableClock {
    double ahead = 0;
    krv::Clock clock() {
        return {[this] { return os::now() + ahead; }, [this] { return os::monotonic() + ahead; }};
    }
};

// Whole days to add to the system's clock so that it and the next two hours lie outside
// the weekend window.
double weekday_offset() {
    constexpr double DAY = 86400;
    constexpr double HOURS = 7200;
    double ahead = 0;
    while (krv::in_weekend_window(os::now() + ahead) || krv::in_weekend_window(os::now() + ahead + HOURS))
        ahead += DAY;
    return ahead;
}

// What the client interface costs, call by call, over every client the factory made.
struct ClientCosts {
    struct Cost {
        int calls = 0;
        double seconds = 0;
    };
    std::map<std::string, Cost> by_call;
    int clients = 0;

    void clear() { *this = ClientCosts{}; }
    double total() const {
        double t = 0;
        for (const auto& [name, cost] : by_call)
            t += cost.seconds;
        return t;
    }
};

template <typename Call>
auto timed_call(ClientCosts& costs, const char* name, Call&& call) {
    const double start = os::monotonic();
    auto result = call();
    ClientCosts::Cost& cost = costs.by_call[name];
    ++cost.calls;
    cost.seconds += os::monotonic() - start;
    return result;
}

// The stand-in transport with a stopwatch around every call.
class TimedClient : public krv::TerminalClient {
public:
    TimedClient(std::unique_ptr<krv::TerminalClient> inner, ClientCosts& costs)
        : inner_(std::move(inner)), costs_(costs) {}

    bool attach(const std::string& exe_path, bool portable) override {
        return timed_call(costs_, "attach", [&] { return inner_->attach(exe_path, portable); });
    }
    std::optional<krv::AccountInfo> account_info() override {
        return timed_call(costs_, "account_info", [&] { return inner_->account_info(); });
    }
    std::optional<std::vector<std::string>> symbols() override {
        return timed_call(costs_, "symbols", [&] { return inner_->symbols(); });
    }
    std::optional<krv::Tick> last_tick(const std::string& symbol) override {
        return timed_call(costs_, "last_tick", [&] { return inner_->last_tick(symbol); });
    }
    std::optional<std::vector<krv::Deal>> deals(std::int64_t from, std::int64_t to) override {
        return timed_call(costs_, "deals", [&] { return inner_->deals(from, to); });
    }
    std::optional<std::vector<krv::Position>> positions() override {
        return timed_call(costs_, "positions", [&] { return inner_->positions(); });
    }
    std::optional<krv::TradeResult> send(const krv::TradeRequest& request) override {
        return timed_call(costs_, "send", [&] { return inner_->send(request); });
    }
    void detach() override {
        timed_call(costs_, "detach", [&] {
            inner_->detach();
            return 0;
        });
    }

private:
    std::unique_ptr<krv::TerminalClient> inner_;
    ClientCosts& costs_;
};

// The status line the Korvel expert writes, in its encoding.
std::string status_bytes(int n) {
    const std::string line = "login=" + std::to_string(6000 + n) +
                             "|balance=10000.00|equity=10012.50|pnl=12.50|day_pnl=" + std::to_string(n) +
                             ".25|basket=2|dir=buy|paused=0";
    return krv::text::encode(line, krv::text::Encoding::utf16le);
}

std::string dir_of(int n) {
    return krv::winpath::join("D:\\", "MT5-" + std::to_string(n));
}

// The Korvel terminals' status files, just written by the clock the console reads (the
// expert rewrites them every few seconds).
bool write_statuses(int status_terminals, double wall) {
    for (int n = 1; n <= status_terminals; ++n) {
        const std::string path = krv::winpath::join(dir_of(n), krv::FILES_DIR, std::string(krv::STATUS_FILE));
        if (!os::write_file(path, status_bytes(n)).ok() || !os::set_mtime(path, wall).ok())
            return false;
    }
    return true;
}

// The refresh's part on the window's thread (finishing the reads, the figures
// rewritten) with each terminal's resources read from the snapshot, against the same
// part without them: 100 terminal processes with their memory and times.
void bench_usage_share(krv::MainWindow& win, MovableClock& clock) {
    krv::ConsoleModel& model = win.model();
    krv::ProcSnapshot procs;
    for (const krv::Account& row : model.config().accounts) {
        krv::ProcSnapshotEntry p{
            static_cast<std::uint32_t>(50000 + row.term_index),
            "terminal64.exe",
            krv::text::to_lower("\"" + krv::term_exe(model.config(), row.term_index) + "\" /portable"),
            {}};
        p.resources = os::ProcessResources{std::uint64_t{600} << 20, 100.0 + row.term_index, 1.7e9};
        procs.push_back(std::move(p));
    }
    std::vector<double> without;
    std::vector<double> with;
    std::size_t read = 0;
    for (int run = 0; run < 4 * REFRESH_RUNS; ++run) {
        clock.ahead += 31;
        krv::ConsoleModel::RefreshReads reads = model.read_refresh();
        for (const bool usage : {false, true}) {
            krv::ConsoleModel::RefreshReads copy = reads;
            copy.procs = usage ? procs : krv::ProcSnapshot{};
            const double t = timed([&] {
                const krv::RefreshSnapshot snap = model.finish_refresh(std::move(copy), {});
                static_cast<void>(win.views().update_values(snap.rows));
                read = usage ? snap.usage.size() : read;
            });
            (usage ? with : without).push_back(t);
        }
    }
    const double share = (median(with) - median(without)) / median(without) * 100.0;
    std::printf(
        "refresh on the window's thread with the resources of %zu terminals: %.2f ms, without: %.2f ms "
        "(%+.1f %%). Goal: at most +10 %%: %s\n",
        read, ms(median(with)), ms(median(without)), share, share <= 10.0 ? "met" : "NOT met");
}

void print_resident(int terminals, const char* when) {
    const Resident r = resident();
    std::printf("  [%d] resident memory %s: %.0f MB now, %.0f MB at the peak so far\n", terminals, when,
                r.now, r.peak);
}

bool bench_refresh(const std::string& base, int terminals) {
    const int status_terminals = terminals / 2;
    const int client_terminals = terminals - status_terminals;
    BenchMachine machine(base + "/refresh-" + std::to_string(terminals));
    std::vector<std::unique_ptr<krv::standin::RunningTerminal>> running;
    const double started = timed([&] {
        for (int n = 1; n <= terminals; ++n) {
            krv::standin::TerminalSpec wanted;
            wanted.login = 6000 + n;
            const bool korvel = n <= status_terminals;
            wanted.expert = korvel ? "KorvelPro9" : "VantroPro7";
            wanted.program = korvel ? krv::standin::Program::placeholder : krv::standin::Program::standin;
            const std::string exe = krv::standin::make_portable_terminal(dir_of(n), wanted);
            if (!korvel)
                running.push_back(std::make_unique<krv::standin::RunningTerminal>(exe, true));
        }
    });
    std::printf(
        "[%d] %d placeholder terminals with the Korvel expert's status file, %d running stand-in terminals "
        "with the sibling expert, read through the client interface (started in %.1f s)\n",
        terminals, status_terminals, client_terminals, started);

    MovableClock clock;
    // On a weekday, away from the weekend window: there the P&L is hidden and the
    // floating-loss check reads nothing, which would make both look cheaper than they are
    // on the trading days the console is for.
    clock.ahead = weekday_offset();
    ClientCosts costs;
    const auto make_client = [&costs]() -> std::unique_ptr<krv::TerminalClient> {
        ++costs.clients;
        return std::make_unique<TimedClient>(krv::make_terminal_client(), costs);
    };
    const auto fresh_statuses = [&] {
        if (!write_statuses(status_terminals, clock.clock().wall()))
            throw std::runtime_error("cannot write the status files");
    };
    fresh_statuses();

    StallMeter meter;
    costs.clear();
    std::unique_ptr<krv::MainWindow> win;
    const double open_start = os::monotonic();
    const double open_cpu = thread_cpu();
    win = std::make_unique<krv::MainWindow>(clock.clock(), make_client);
    const double built = os::monotonic() - open_start;
    FirstPaint first_paint(win.get());
    win->show();
    const double show_deadline = os::monotonic() + 10;
    while (!first_paint.painted() && os::monotonic() < show_deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double shown = os::monotonic() - open_start;
    const double shown_cpu = thread_cpu() - open_cpu;
    std::printf(
        "  [%d] time until the window shows (built, synchronised, first refresh, first paint): %.1f ms%s, "
        "GUI thread CPU %.1f ms; of it building the window %.1f ms, the client interface %.1f ms in %d "
        "attachments\n",
        terminals, ms(shown), first_paint.painted() ? "" : " (NOT painted within 10 s)", ms(shown_cpu),
        ms(built), ms(costs.total()), costs.clients);
    const auto rows = win->model().config().accounts.size();
    if (rows != static_cast<std::size_t>(terminals)) {
        std::printf("the ledger holds %zu rows, not %d\n", rows, terminals);
        return false;
    }
    settle(300);
    print_resident(terminals, "with the window shown");

    // One refresh as the console makes it, and the event loop around it; the Korvel
    // experts have just rewritten their files. The window is on the screen, so the
    // views' new widgets are laid out and painted once the loop turns again: that is
    // part of the GUI thread's work as well.
    struct Kind {
        const char* what;
        std::vector<double> calls;
        std::vector<double> largest;
        std::vector<double> cpu;
        std::vector<double> client;
        int attachments = 0;
    };
    Kind first{"first refresh (caches cold, views built anew)", {}, {}, {}, {}};
    Kind timer{"timer refresh 30 s on (caches expired, views kept)", {}, {}, {}, {}};
    Kind again{"second refresh right after (client readings cached)", {}, {}, {}, {}};
    const auto refresh = [&](Kind& kind) {
        fresh_statuses();
        costs.clear();
        meter.reset();
        const double cpu_start = thread_cpu();
        kind.calls.push_back(timed([&] { win->refresh(); }));
        kind.client.push_back(costs.total());
        kind.attachments = std::max(kind.attachments, costs.clients);
        settle(AFTERMATH_MS);
        kind.cpu.push_back(thread_cpu() - cpu_start);
        kind.largest.push_back(meter.largest());
    };
    // The 5-second checks, called as their timers call them: right after a refresh
    // (its statuses reused) and once they have aged past reuse.
    struct Check {
        const char* what;
        std::vector<double> cpu;
        std::vector<double> stall;
    };
    Check alarm_fresh{"floating-loss alarm right after a refresh", {}, {}};
    Check alarm_aged{"floating-loss alarm, statuses aged past reuse", {}, {}};
    Check guard_check{"whole-machine risk guard", {}, {}};
    const auto check = [&](Check& c, const std::function<void()>& op) {
        meter.reset();
        const double cpu_start = thread_cpu();
        op();
        c.cpu.push_back(thread_cpu() - cpu_start);
        c.stall.push_back(meter.largest());
        settle(20);
    };
    for (int run = 0; run < REFRESH_RUNS; ++run) {
        // Half a minute on: the client readings, the process snapshot and the expert
        // detection are all due, as at every tick of the refresh timer.
        clock.ahead += 31;
        win->model().forget_sig();
        refresh(first);
        clock.ahead += 31;
        refresh(timer);
        refresh(again);
        check(alarm_fresh, [&] { win->risk_alarm().risk_check(); });
        check(guard_check, [&] { static_cast<void>(win->risk_guard().run_check()); });
        clock.ahead += 36;
        fresh_statuses();
        check(alarm_aged, [&] { win->risk_alarm().risk_check(); });
    }
    std::printf(
        "  [%d] refreshing %d terminals, median of %d runs (worst): the GUI thread's CPU time from the call "
        "to "
        "the end of the painting after it; the refresh() call; the loop's largest stall; the client "
        "interface "
        "in the call%s\n",
        terminals, terminals, REFRESH_RUNS,
        terminals == GOAL_TERMINALS ? ". Goal: GUI thread below 100 ms per refresh" : "");
    for (const Kind* kind : {&first, &timer, &again}) {
        const bool goal = terminals != GOAL_TERMINALS || ms(median(kind->cpu)) < REFRESH_GOAL_MS;
        std::printf(
            "    %-52s GUI CPU %6.1f (%6.1f) ms   call %6.1f (%6.1f) ms   largest stall %6.1f (%6.1f) ms   "
            "client interface %5.1f ms in %3d attachments%s\n",
            kind->what, ms(median(kind->cpu)), ms(worst(kind->cpu)), ms(median(kind->calls)),
            ms(worst(kind->calls)), ms(median(kind->largest)), ms(worst(kind->largest)),
            ms(median(kind->client)), kind->attachments,
            terminals == GOAL_TERMINALS ? (goal ? "   met" : "   NOT met") : "");
    }
    std::printf("  [%d] the 5-second checks, median (worst):\n", terminals);
    for (const Check* c : {&alarm_fresh, &alarm_aged, &guard_check}) {
        std::printf("    %-52s GUI CPU %6.2f (%6.2f) ms   largest stall %6.1f (%6.1f) ms\n", c->what,
                    ms(median(c->cpu)), ms(worst(c->cpu)), ms(median(c->stall)), ms(worst(c->stall)));
    }
    print_resident(terminals, "after the refreshes");

    // Where a refresh's time goes: each phase on its own, against the same machine, the
    // median of the runs.
    std::map<std::string, std::vector<double>> phase;
    std::map<std::string, std::vector<double>> calls;
    std::map<std::string, int> call_counts;
    const krv::Config& cfg = win->model().config();
    for (int run = 0; run < REFRESH_RUNS; ++run) {
        clock.ahead += 31;
        fresh_statuses();
        const double now = clock.clock().wall();
        krv::ExpertCache experts;
        phase["detect"].push_back(timed([&] { experts.detect(cfg, now); }));
        krv::ProcessSnapshots snapshots(clock.clock());
        phase["snapshot"].push_back(timed([&] { static_cast<void>(snapshots.proc_snapshot(0)); }));
        phase["running"].push_back(timed([&] { static_cast<void>(krv::running_map(cfg, snapshots)); }));
        krv::ClientReadings readings(make_client, clock.clock(), snapshots);
        phase["status"].push_back(timed([&] {
            for (int n = 1; n <= status_terminals; ++n)
                static_cast<void>(krv::read_status(cfg, n, readings));
        }));
        costs.clear();
        const double client_reads = timed([&] {
            for (int n = status_terminals + 1; n <= terminals; ++n)
                static_cast<void>(krv::read_status(cfg, n, readings));
        });
        phase["client"].push_back(client_reads);
        phase["client rest"].push_back(client_reads - costs.total());
        for (const auto& [name, cost] : costs.by_call) {
            calls[name].push_back(cost.seconds);
            call_counts[name] = cost.calls;
        }
        phase["cached"].push_back(timed([&] {
            for (int n = status_terminals + 1; n <= terminals; ++n)
                static_cast<void>(krv::read_status(cfg, n, readings));
        }));
        const krv::RefreshSnapshot snap = win->model().refresh({});
        phase["rebuild"].push_back(timed([&] { win->views().rebuild(snap.rows, {}); }));
        meter.reset();
        settle(AFTERMATH_MS);
        phase["paint"].push_back(meter.largest());
        phase["update"].push_back(timed([&] { static_cast<void>(win->views().update_values(snap.rows)); }));
        settle(20);
    }
    win->model().forget_sig();

    const auto line = [&](const std::string& what, const std::string& key) {
        std::printf("    %-62s %7.1f ms\n", what.c_str(), ms(median(phase[key])));
    };
    const std::string all = std::to_string(terminals) + " terminals";
    const std::string half = std::to_string(status_terminals);
    const std::string rest = std::to_string(client_terminals);
    std::printf("  [%d] where a refresh's time goes (median of %d runs):\n", terminals, REFRESH_RUNS);
    line("expert detection over " + all + " (every 10 s at most)", "detect");
    line("process snapshot", "snapshot");
    line("running map over " + all + " on that snapshot", "running");
    line(half + " status-file reads", "status");
    line(rest + " client-interface reads (cache expired)", "client");
    for (const auto& [name, seconds] : calls)
        std::printf("      %-14s %3d calls %7.1f ms   %.3f ms each\n", name.c_str(), call_counts[name],
                    ms(median(seconds)), ms(median(seconds)) / call_counts[name]);
    line("  online checks and the rest", "client rest");
    line(rest + " client-interface reads (cached)", "cached");
    line("views built anew for " + std::to_string(terminals) + " rows", "rebuild");
    line("  then their layout and painting (the loop's next stall)", "paint");
    line("figures of " + std::to_string(terminals) + " rows rewritten", "update");

    if (terminals == 100)
        bench_usage_share(*win, clock);

    win.reset();
    running.clear();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    krv::bench::print_build("console_bench");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The stand-in terminals started here show no window anywhere, and every temporary
    // file stays inside the machines.
    for (const char* name : {"DISPLAY", "TEMP", "TMP"})
        os::set_env(name, std::nullopt);
    char base_template[] = "/tmp/krv-console-bench-XXXXXX";
    if (!mkdtemp(base_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string base(base_template);
    // One line per measurement as it comes, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The theme's images live on a machine of their own that stays for the whole run.
    fs::create_directories(base + "/theme/c");
    use_machine(base + "/theme");
    krv::init_theme();
    QApplication app(argc, argv);
    krv::Prompt::instance().set_scripted(true);

    bool ok = false;
    QTimer::singleShot(0, [&] {
        try {
            ok = bench_create(base);
            for (const int terminals : MACHINE_SIZES)
                ok = bench_refresh(base, terminals) && ok;
        } catch (const std::exception& e) {
            std::printf("console_bench: %s\n", e.what());
            ok = false;
        }
        QApplication::quit();
    });
    QApplication::exec();
    std::error_code ec;
    fs::remove_all(base, ec);
    return ok ? 0 : 1;
}

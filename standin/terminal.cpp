#include "standin/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "krv_client_standin/standin_protocol.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "standin/account_setup.h"
#include "standin/client_server.h"
#include "standin/data_folder.h"
#include "standin/expert.h"
#include "standin/login.h"
#include "standin/platform.h"
#include "standin/standin_files.h"
#include "standin/terminal_log.h"
#include "standin/window.h"
#include "standin/window_settings.h"

namespace krv::standin {

namespace {

constexpr int LOOP_PAUSE_MS = 100;
constexpr auto LOOP_PAUSE = std::chrono::milliseconds(LOOP_PAUSE_MS);
constexpr double TICK_PERIOD = 1.0;

int fail(int status, const std::string& why) {
    std::fprintf(stderr, "terminal: %s\n", why.c_str());
    return status;
}

class Terminal {
public:
    Terminal(std::string exe, std::string data_dir)
        : exe_(std::move(exe)), data_dir_(std::move(data_dir)), log_(data_dir_) {}

    int run() {
        const std::string files = winpath::join(data_dir_, FILES_DIR);
        quit_file_ = winpath::join(files, QUIT_FILE);
        ready_file_ = winpath::join(files, READY_FILE);
        // A leftover quit file would end this run at once; a removal that fails says so
        // in the log once the log is held.
        const os::Status leftover_removed =
            os::exists(quit_file_) ? os::remove_file(quit_file_) : os::Status{};

        if (!log_.hold()) {
            // Another instance runs on this data folder: it stays the terminal.
            if (os::file_locked(today_log()))
                return fail(0, "another terminal holds the log in " + winpath::join(data_dir_, LOGS_DIR));
            return fail(1, "cannot hold the log in " + winpath::join(data_dir_, LOGS_DIR));
        }
        log_.write("Terminal", "MetaTrader 5 stand-in started, pid " + std::to_string(own_pid()));
        log_.write("Terminal", "data folder " + data_dir_);
        log_.write_failure("Terminal", "cannot remove the leftover " + quit_file_, leftover_removed);

        if (int status = log_in(); status != 0)
            return status;
        open_main_window();
        serve_clients();
        run_chart_experts();

        if (!os::write_file(ready_file_, std::to_string(own_pid())))
            log_.write("Terminal", "cannot write " + ready_file_);
        run_loop();

        server_.reset();
        experts_.clear();
        save_window_place();
        window_.reset();
        log_.write("Terminal", "exit");
        log_.write_failure("Terminal", "cannot remove " + ready_file_, os::remove_file(ready_file_));
        log_.release();
        return 0;
    }

private:
    std::string today_log() const {
        return winpath::join(data_dir_, LOGS_DIR, utc_day(os::now()) + std::string(LOG_EXT));
    }

    int log_in() {
        auto login = read_login(data_dir_);
        if (!login) {
            log_.write("Network", "no account to log in with, waiting at the login window");
            return 0;
        }
        try {
            account_.emplace(load_account(data_dir_, *login, os::now()));
        } catch (const AccountFileError& e) {
            log_.write("Terminal", e.what());
            return fail(2, e.what());
        }
        log_.write("Network", "'" + std::to_string(login->login) + "': authorized on " + login->server);
        return 0;
    }

    std::string title() const {
        if (!account_)
            return "MetaTrader 5";
        return std::to_string(account_->login()) + " - " + account_->server() +
               ": Demo Account - MetaTrader 5";
    }

    void open_main_window() {
        const int show_window = os::startup_show_window();
        // Said in the log, so that a start's flag can be checked where no window shows.
        log_.write("Terminal", std::string(SHOW_WINDOW_LOG) + std::to_string(show_window));
        window_ =
            open_window(title(), read_window_rect(data_dir_).value_or(DEFAULT_WINDOW_RECT), show_window);
        if (!window_)
            log_.write("Terminal", "no display, running without a window");
    }

    // The terminal keeps where its window was left for its next start.
    void save_window_place() {
        if (!window_)
            return;
        if (auto rect = window_->rect(); rect && !write_window_rect(data_dir_, *rect))
            log_.write("Terminal", "cannot write the window's place to terminal.ini");
    }

    void serve_clients() {
        server_ = std::make_unique<ClientServer>(account_ ? &*account_ : nullptr,
                                                 TerminalIdentity{own_pid(), data_dir_});
        if (server_->start(standin_protocol::endpoint_name(exe_)))
            log_.write("Terminal", "client interface ready");
        else
            log_.write("Terminal", "client interface served by another terminal of this program");
    }

    void run_chart_experts() {
        if (!account_) {
            log_.write("Experts", "no account, experts stay idle");
            return;
        }
        ExpertContext context{*account_, log_, winpath::join(data_dir_, FILES_DIR), read_charts(data_dir_)};
        experts_ = start_experts(context, data_dir_);
    }

    void run_loop() {
        double next_tick = 0;
        const std::string round_file = winpath::join(data_dir_, FILES_DIR, ROUND_FILE);
        const std::string hang_file = winpath::join(data_dir_, FILES_DIR, HANG_FILE);
        const std::string experts_stop_file = winpath::join(data_dir_, FILES_DIR, EXPERTS_STOP_FILE);
        const std::string memory_file = winpath::join(data_dir_, FILES_DIR, MEMORY_FILE);
        std::int64_t rounds = 0;
        while (!os::exists(quit_file_)) {
            const double now = os::now();
            if (account_ && now >= next_tick) {
                next_tick = now + TICK_PERIOD;
                account_->move_ticks();
            }
            if (!os::exists(experts_stop_file))
                for (auto& expert : experts_)
                    expert->step(now);
            hold_memory(memory_file);
            log_.roll();
            // Said once: a count that cannot be written only keeps its waiters waiting.
            if (auto st = os::write_file(round_file, "round=" + std::to_string(++rounds) + "\r\n");
                !st && rounds == 1)
                log_.write("Terminal", "cannot write " + round_file + ": " + st.message);
            if (!window_ || os::exists(hang_file)) {
                // A hung terminal's window handles nothing: its messages and pings wait.
                std::this_thread::sleep_for(LOOP_PAUSE);
            } else if (!window_->pump(LOOP_PAUSE_MS)) {
                log_.write("Terminal", "window closed");
                break;
            }
        }
        // Taken once seen, so that the next start does not end at once.
        if (os::exists(quit_file_))
            log_.write_failure("Terminal", "cannot remove " + quit_file_, os::remove_file(quit_file_));
    }

    // Holds as many megabytes in use as the memory switch asks, every page touched so
    // that the working set grows, not only the address space.
    void hold_memory(const std::string& memory_file) {
        std::size_t megabytes = 0;
        if (auto text = os::read_file(memory_file)) {
            const std::string& t = *text;
            std::size_t i = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9' && megabytes < MEMORY_LIMIT_MB)
                megabytes = megabytes * 10 + static_cast<std::size_t>(t[i++] - '0');
        }
        megabytes = std::min(megabytes, MEMORY_LIMIT_MB);
        if (megabytes * MEGABYTE == held_.size())
            return;
        held_.clear();
        held_.shrink_to_fit();
        held_.resize(megabytes * MEGABYTE);
        for (std::size_t at = 0; at < held_.size(); at += PAGE)
            held_[at] = 1;
    }

    static constexpr std::size_t MEGABYTE = 1024 * 1024;
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t MEMORY_LIMIT_MB = 4096;

    std::vector<char> held_;
    std::string exe_;
    std::string data_dir_;
    std::string quit_file_;
    std::string ready_file_;
    TerminalLog log_;
    std::optional<Account> account_;
    std::unique_ptr<TerminalWindow> window_;
    std::unique_ptr<ClientServer> server_;
    std::vector<std::unique_ptr<Expert>> experts_;
};

}  // namespace

int run_terminal(const TerminalOptions& options) {
    const std::string exe = os::exe_path();
    auto data_dir = data_dir_for(exe, options.portable);
    if (!data_dir)
        return fail(1, "APPDATA is not set");
    if (!options.portable) {
        if (auto st = write_origin(*data_dir, winpath::parent(exe)); !st)
            return fail(1, "cannot write origin.txt: " + st.message);
    }
    if (auto st = make_data_layout(*data_dir); !st)
        return fail(1, "cannot lay out " + *data_dir + ": " + st.message);
    return Terminal(exe, *data_dir).run();
}

}  // namespace krv::standin

#include "standin/machine_builder.h"

#include <chrono>
#include <thread>

#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"
#include "krv_core/base/winpath.h"
#include "standin/data_folder.h"
#include "standin/standin_files.h"
#include "standin/window_settings.h"

namespace krv::standin {

namespace {

constexpr auto POLL = std::chrono::milliseconds(20);

void _check(const os::Status& st, const std::string& what) {
    if (!st)
        throw BuildError(what + ": " + st.message);
}

void _write(const std::string& path, std::string_view bytes) {
    _check(os::make_dirs(winpath::parent(path)), "cannot create the folder of " + path);
    _check(os::write_file(path, bytes), "cannot write " + path);
}

void _write_utf16(const std::string& path, const std::string& content) {
    _write(path, text::encode(content, text::Encoding::utf16le));
}

std::string _chart_text(const std::string& expert, const std::string& symbol) {
    std::string t = "<chart>\r\nid=133000000000000001\r\nsymbol=" + symbol +
                    "\r\ndescription=\r\nperiod_type=1\r\nperiod_size=1\r\ndigits=5\r\nscale=4\r\n"
                    "mode=1\r\nfixed_pos=0.000000\r\n";
    if (!expert.empty()) {
        t += "\r\n<expert>\r\nname=" + expert + "\r\npath=Experts\\" + expert + std::string(EX5_EXT) +
             "\r\nexpertmode=5\r\n<inputs>\r\n</inputs>\r\n</expert>\r\n";
    }
    t += "\r\n<window>\r\nheight=100.000000\r\nobjects=0\r\n</window>\r\n</chart>\r\n";
    return t;
}

double _deadline(double timeout_sec) {
    return os::monotonic() + timeout_sec;
}

}  // namespace

std::string standin_program() {
    const std::string path = winpath::join(winpath::parent(os::exe_path()), KRV_STANDIN_PROGRAM_NAME);
    if (!os::is_file(path))
        throw BuildError("the stand-in terminal is not beside the program: " + path);
    return path;
}

void place_program_files(const std::string& dir) {
    _check(os::make_dirs(dir), "cannot create " + dir);
    const std::string exe = winpath::join(dir, TERM_EXE);
    _check(os::copy_file(standin_program(), exe), "cannot copy the stand-in terminal to " + exe);
    for (std::string_view other : {EDITOR_EXE, TESTER_EXE, UNINSTALL_EXE})
        _write(winpath::join(dir, other), "MZ stand-in " + std::string(other) + "\r\n");
}

void write_common_ini(const std::string& data_dir, std::optional<std::int64_t> login,
                      const std::string& server) {
    std::string ini = "[Common]\r\n";
    if (login)
        ini += "Login=" + std::to_string(*login) + "\r\nServer=" + server + "\r\n";
    ini += "ProxyEnable=0\r\nCertInstall=0\r\nNewsEnable=0\r\n";
    _write_utf16(winpath::join(data_dir, COMMON_INI), ini);
}

void place_expert(const std::string& data_dir, const std::string& name) {
    _write(winpath::join(data_dir, EXPERTS_DIR, name + std::string(EX5_EXT)),
           "EX5 stand-in expert " + name + "\r\n");
}

std::string add_chart(const std::string& data_dir, const std::string& expert, const std::string& symbol,
                      const std::string& chart_name, const std::string& profile) {
    const std::string path = winpath::join(data_dir, CHARTS_DIR, profile, chart_name);
    _write_utf16(path, _chart_text(expert, symbol));
    if (!expert.empty())
        place_expert(data_dir, expert);
    return path;
}

void write_account_file(const std::string& data_dir, const std::string& json_text) {
    _write(winpath::join(data_dir, CONFIG_DIR, ACCOUNT_FILE), json_text);
}

void mark_disabled(const std::string& dir) {
    if (!_mark_disabled(dir))
        throw BuildError("cannot mark " + dir + " disabled");
}

void fill_data_dir(const std::string& data_dir, const TerminalSpec& wanted) {
    _check(make_data_layout(data_dir), "cannot lay out " + data_dir);
    write_common_ini(data_dir, wanted.login, wanted.server);
    if (!os::exists(winpath::join(data_dir, TERMINAL_INI)))
        _check(write_window_rect(data_dir, DEFAULT_WINDOW_RECT), "cannot write terminal.ini in " + data_dir);
    if (!wanted.expert.empty())
        add_chart(data_dir, wanted.expert, wanted.symbol);
    if (wanted.account_json)
        write_account_file(data_dir, *wanted.account_json);
}

InstalledTerminal install_terminal(const std::string& program_dir, const TerminalSpec& wanted) {
    InstalledTerminal t;
    t.program_dir = program_dir;
    t.exe = winpath::join(program_dir, TERM_EXE);
    auto data_dir = installed_data_dir(program_dir);
    if (!data_dir)
        throw BuildError("APPDATA is not set");
    t.data_dir = *data_dir;
    place_program_files(program_dir);
    _check(write_origin(t.data_dir, program_dir), "cannot write origin.txt in " + t.data_dir);
    fill_data_dir(t.data_dir, wanted);
    return t;
}

std::string make_portable_terminal(const std::string& dir, const TerminalSpec& wanted) {
    place_program_files(dir);
    fill_data_dir(dir, wanted);
    return winpath::join(dir, TERM_EXE);
}

std::optional<std::uint32_t> ready_pid(const std::string& data_dir) {
    auto bytes = os::read_file(winpath::join(data_dir, FILES_DIR, READY_FILE));
    auto pid = bytes ? text::parse_int(*bytes) : std::nullopt;
    if (!pid || *pid <= 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(*pid);
}

bool wait_ready(const std::string& data_dir, std::uint32_t pid, double timeout_sec) {
    const double deadline = _deadline(timeout_sec);
    while (os::monotonic() < deadline) {
        if (ready_pid(data_dir) == pid)
            return true;
        if (!os::process_alive(pid))
            return false;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

bool wait_gone(std::uint32_t pid, double timeout_sec) {
    const double deadline = _deadline(timeout_sec);
    while (os::process_alive(pid)) {
        if (os::monotonic() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL);
    }
    return true;
}

RunningTerminal::RunningTerminal(const std::string& exe, bool portable, int show_window, double timeout_sec) {
    auto data_dir = data_dir_for(exe, portable);
    if (!data_dir)
        throw BuildError("APPDATA is not set");
    data_dir_ = *data_dir;
    // A ready file left by a terminal that was killed would say "ready" too early.
    os::remove_file(winpath::join(data_dir_, FILES_DIR, READY_FILE));
    std::vector<std::string> args;
    if (portable)
        args.emplace_back(PORTABLE_SWITCH);
    auto pid = os::start_process(exe, args, show_window);
    if (!pid)
        throw BuildError("cannot start " + exe);
    pid_ = *pid;
    running_ = true;
    if (!wait_ready(data_dir_, pid_, timeout_sec)) {
        const bool ended = !os::process_alive(pid_);
        kill();
        throw BuildError(exe + (ended ? " ended before it was ready" : " was not ready in time"));
    }
}

RunningTerminal::RunningTerminal(std::uint32_t pid, std::string data_dir)
    : pid_(pid), data_dir_(std::move(data_dir)), running_(true) {}

RunningTerminal::~RunningTerminal() {
    if (!running_)
        return;
    try {
        kill();
    } catch (const BuildError&) {
        // Nothing more can be done about a process that does not end.
    }
}

std::string RunningTerminal::files_dir() const {
    return winpath::join(data_dir_, FILES_DIR);
}

void RunningTerminal::quit(double timeout_sec) {
    _check(os::write_file(winpath::join(files_dir(), QUIT_FILE), ""), "cannot ask the terminal to quit");
    if (!wait_gone(pid_, timeout_sec))
        throw BuildError("terminal " + std::to_string(pid_) + " did not quit in time");
    running_ = false;
}

void RunningTerminal::kill(double timeout_sec) {
    os::end_process(pid_);
    if (!wait_gone(pid_, timeout_sec))
        throw BuildError("terminal " + std::to_string(pid_) + " did not end");
    running_ = false;
}

}  // namespace krv::standin

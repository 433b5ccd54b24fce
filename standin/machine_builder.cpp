#include "standin/machine_builder.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"
#include "standin/data_folder.h"
#include "standin/standin_files.h"
#include "standin/wait_until.h"
#include "standin/window_settings.h"

namespace krv::standin {

namespace {

// What a placeholder terminal64.exe holds: the mark of a Windows program and no more.
constexpr std::string_view PLACEHOLDER_PROGRAM = "MZ";

// How the round file states the count: "round=<n>".
constexpr std::string_view ROUND_KEY = "round=";

void check(const os::Status& st, const std::string& what) {
    if (!st)
        throw BuildError(what + ": " + st.message);
}

// A file that may be missing; only another failure to remove it counts.
void remove_if_there(const std::string& path) {
    const os::Status removed = os::remove_file(path);
    if (!removed && removed.err != os::Err::not_found)
        throw BuildError("cannot remove " + path + ": " + removed.message);
}

void write(const std::string& path, std::string_view bytes) {
    check(os::make_dirs(winpath::parent(path)), "cannot create the folder of " + path);
    check(os::write_file(path, bytes), "cannot write " + path);
}

void write_utf16(const std::string& path, const std::string& content) {
    write(path, text::encode(content, text::Encoding::utf16le));
}

std::string chart_text(const std::string& expert, const std::string& symbol) {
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

}  // namespace

std::string standin_program() {
    const std::string path = winpath::join(winpath::parent(os::exe_path()), KRV_STANDIN_PROGRAM_NAME);
    if (!os::is_file(path))
        throw BuildError("the stand-in terminal is not beside the program: " + path);
    return path;
}

void place_program_files(const std::string& dir, Program program) {
    check(os::make_dirs(dir), "cannot create " + dir);
    const std::string exe = winpath::join(dir, TERM_EXE);
    if (program == Program::placeholder) {
        write(exe, PLACEHOLDER_PROGRAM);
        return;
    }
    check(os::copy_file(standin_program(), exe), "cannot copy the stand-in terminal to " + exe);
    for (std::string_view other : {EDITOR_EXE, TESTER_EXE, UNINSTALL_EXE})
        write(winpath::join(dir, other), "MZ stand-in " + std::string(other) + "\r\n");
}

void write_common_ini(const std::string& data_dir, std::optional<std::int64_t> login,
                      const std::optional<std::string>& server) {
    std::string ini = "[Common]\r\n";
    if (login)
        ini += "Login=" + std::to_string(*login) + "\r\n";
    if (server)
        ini += "Server=" + *server + "\r\n";
    ini += "ProxyEnable=0\r\nCertInstall=0\r\nNewsEnable=0\r\n";
    write_utf16(winpath::join(data_dir, COMMON_INI), ini);
}

void place_expert(const std::string& data_dir, const std::string& name) {
    write(winpath::join(data_dir, EXPERTS_DIR, name + std::string(EX5_EXT)),
          "EX5 stand-in expert " + name + "\r\n");
}

std::string add_chart(const std::string& data_dir, const std::string& expert, const std::string& symbol,
                      const std::string& chart_name, const std::string& profile) {
    const std::string path = winpath::join(data_dir, CHARTS_DIR, profile, chart_name);
    write_utf16(path, chart_text(expert, symbol));
    if (!expert.empty())
        place_expert(data_dir, expert);
    return path;
}

void write_account_file(const std::string& data_dir, const std::string& json_text) {
    write(winpath::join(data_dir, CONFIG_DIR, ACCOUNT_FILE), json_text);
}

void mark_disabled(const std::string& dir) {
    check(krv::mark_disabled(dir), "cannot mark " + dir + " disabled");
}

void fill_data_dir(const std::string& data_dir, const TerminalSpec& wanted) {
    check(make_data_layout(data_dir), "cannot lay out " + data_dir);
    write_common_ini(data_dir, wanted.login, wanted.server);
    if (!os::exists(winpath::join(data_dir, TERMINAL_INI)))
        check(write_window_rect(data_dir, DEFAULT_WINDOW_RECT), "cannot write terminal.ini in " + data_dir);
    if (!wanted.expert.empty())
        add_chart(data_dir, wanted.expert, wanted.symbol);
    if (wanted.account_json)
        write_account_file(data_dir, *wanted.account_json);
}

std::string add_data_dir(const std::string& program_dir, const std::string& id, const TerminalSpec& wanted) {
    const auto appdata = os::get_env("APPDATA");
    if (!appdata || appdata->empty())
        throw BuildError("APPDATA is not set");
    const std::string data_dir = winpath::join(*appdata, TERMINAL_DATA_ROOT, id);
    check(write_origin(data_dir, program_dir), "cannot write origin.txt in " + data_dir);
    fill_data_dir(data_dir, wanted);
    return data_dir;
}

InstalledTerminal install_terminal(const std::string& program_dir, const TerminalSpec& wanted) {
    InstalledTerminal t;
    t.program_dir = program_dir;
    t.exe = winpath::join(program_dir, TERM_EXE);
    place_program_files(program_dir, wanted.program);
    t.data_dir = add_data_dir(program_dir, data_folder_id(program_dir), wanted);
    return t;
}

std::string make_portable_terminal(const std::string& dir, const TerminalSpec& wanted) {
    place_program_files(dir, wanted.program);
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

std::optional<std::int64_t> finished_rounds(const std::string& data_dir) {
    const std::string path = winpath::join(data_dir, FILES_DIR, ROUND_FILE);
    const auto bytes = os::read_file(path);
    if (!bytes)
        return os::exists(path) ? std::nullopt : std::optional<std::int64_t>(0);
    // The terminal rewrites the file every round, so a read can meet it empty or half
    // written: such a reading is no count.
    if (!bytes->starts_with(ROUND_KEY))
        return std::nullopt;
    const std::string_view count = std::string_view(*bytes).substr(ROUND_KEY.size());
    const std::size_t end = count.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    return text::parse_int(count.substr(0, end));
}

bool wait_ready(const std::string& data_dir, std::uint32_t pid) {
    bool ended = false;
    const bool settled = test::wait_until([&] {
        ended = !os::process_alive(pid);
        return ended || ready_pid(data_dir) == pid;
    });
    // A terminal that wrote its ready file and ended at once was ready all the same.
    return settled && ready_pid(data_dir) == pid;
}

// The last lines of the terminal's newest log, for a message that says why a terminal
// did not come up; empty when there is no log to read.
std::string log_tail(const std::string& data_dir) {
    constexpr std::size_t LINES = 6;
    const std::string logs = winpath::join(data_dir, LOGS_DIR);
    const auto entries = os::list_dir(logs);
    if (!entries)
        return {};
    std::string newest;
    for (const os::DirEntry& entry : *entries) {
        if (!entry.is_dir && text::ends_with_icase(entry.name, LOG_EXT) && entry.name > newest)
            newest = entry.name;
    }
    if (newest.empty())
        return {};
    const auto bytes = os::read_file(winpath::join(logs, newest));
    if (!bytes)
        return {};
    const std::string log = text::decode_lenient(*bytes).text;
    std::size_t start = log.size();
    for (std::size_t lines = 0; start > 0 && lines <= LINES; --start) {
        if (log[start - 1] == '\n')
            ++lines;
    }
    return log.substr(start);
}

bool wait_gone(std::uint32_t pid) {
    return test::wait_until([&] { return !os::process_alive(pid); });
}

RunningTerminal::RunningTerminal(const std::string& exe, bool portable, int show_window) {
    auto data_dir = data_dir_for(exe, portable);
    if (!data_dir)
        throw BuildError("APPDATA is not set");
    data_dir_ = *data_dir;
    // A ready file left by a terminal that was killed would say "ready" too early, and
    // its round count would stand for rounds this one has not run.
    remove_if_there(winpath::join(data_dir_, FILES_DIR, READY_FILE));
    remove_if_there(winpath::join(data_dir_, FILES_DIR, ROUND_FILE));
    std::vector<std::string> args;
    if (portable)
        args.emplace_back(PORTABLE_SWITCH);
    auto pid = os::start_process(exe, args, show_window);
    if (!pid)
        throw BuildError("cannot start " + exe);
    pid_ = *pid;
    running_ = true;
    if (!wait_ready(data_dir_, pid_)) {
        const bool ended = !os::process_alive(pid_);
        kill();
        const std::string tail = log_tail(data_dir_);
        throw BuildError(exe + (ended ? " ended before it was ready" : " was not ready in time") +
                         (tail.empty() ? std::string(" (no log)") : "; its log ends:\n" + tail));
    }
}

RunningTerminal::RunningTerminal(std::uint32_t pid, std::string data_dir)
    : pid_(pid), data_dir_(std::move(data_dir)), running_(true) {}

RunningTerminal::~RunningTerminal() {
    if (!running_)
        return;
    try {
        kill();
    } catch (const BuildError& e) {
        // A destructor cannot throw; the test machine's tear-down ends what is left.
        std::cerr << "stand-in terminal: " << e.what() << "\n";
    }
}

std::string RunningTerminal::files_dir() const {
    return winpath::join(data_dir_, FILES_DIR);
}

bool RunningTerminal::wait_rounds(int rounds) const {
    std::optional<std::int64_t> from;
    bool ended = false;
    const bool counted = test::wait_until([&] {
        ended = !os::process_alive(pid_);
        const std::optional<std::int64_t> now = finished_rounds(data_dir_);
        // A count below the first reading is a terminal that started counting anew
        // over the file of one before it.
        if (!from || (now && *now < *from))
            from = now;
        return ended || (from && now && *now >= *from + rounds);
    });
    return counted && !ended;
}

void RunningTerminal::quit() {
    check(os::write_file(winpath::join(files_dir(), QUIT_FILE), ""), "cannot ask the terminal to quit");
    if (!wait_gone(pid_))
        throw BuildError("terminal " + std::to_string(pid_) + " did not quit in time");
    running_ = false;
}

void RunningTerminal::kill() {
    // A process that has ended already cannot be ended: what counts is that it is gone.
    const os::Status ended = os::end_process(pid_);
    if (!wait_gone(pid_))
        throw BuildError("terminal " + std::to_string(pid_) + " did not end: " + ended.message);
    running_ = false;
}

}  // namespace krv::standin

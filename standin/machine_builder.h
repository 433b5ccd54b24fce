#pragma once
// Lays out trading terminals on a machine (a test machine, or the demo machine) and runs
// the stand-in terminal in them, all through the core's OS layer, so it works the same
// on the POSIX stand-in and under Windows. It is the one place that knows how a
// terminal's folders look: the core tests, the console tests and the demo all build
// their terminals here.
//
// The stand-in program is found beside the running program: the build places a copy
// of krv_standin_terminal there for every program that uses this library
// (krv_standin_beside() in standin/CMakeLists.txt). Terminals that are to run get that
// copy as their terminal64.exe; terminals that are only looked at get a placeholder.
//
// Waits (a terminal becoming ready, finishing rounds, ending) share the one limit of
// standin/wait_until.h.
//
// Every operation throws BuildError with the reason when it cannot do its work.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "krv_core/os/process.h"

namespace krv::standin {

class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What stands in the program folder as terminal64.exe.
enum class Program {
    // The stand-in terminal, with small metaeditor64.exe, metatester64.exe and
    // uninstall.exe beside it: a terminal that can be started.
    standin,
    // terminal64.exe alone, a few bytes: enough for every scan and check of the folder,
    // and cheap where a test lays out many terminals that never run.
    placeholder,
};

// What to put into a terminal's folders.
struct TerminalSpec {
    // The Login line of Config\common.ini (UTF-16LE with mark); without a login the
    // terminal waits at its login window.
    std::optional<std::int64_t> login;
    // The Server line of the same file; none when absent.
    std::optional<std::string> server = "Korvel-Demo";
    // An expert on one chart of the profile "Default", its compiled file placed into
    // MQL5\Experts; empty for a terminal without charts.
    std::string expert;
    std::string symbol = "EURUSD";
    // The simulated account, as the text of Config\standin_account.json (see
    // standin/account_setup.h); without it the account follows from the login.
    std::optional<std::string> account_json;
    Program program = Program::standin;
};

struct InstalledTerminal {
    std::string program_dir;  // e.g. C:\Program Files\MetaTrader 5
    std::string exe;          // program_dir\terminal64.exe
    std::string data_dir;     // %APPDATA%\MetaQuotes\Terminal\<id>
};

// The built stand-in terminal beside the running program (a Windows path).
std::string standin_program();

// An installed terminal: the program folder with the wanted program files, and its data
// folder (named by the id the terminal derives from its program folder) with origin.txt,
// Config and MQL5 filled from the wanted terminal.
InstalledTerminal install_terminal(const std::string& program_dir, const TerminalSpec& wanted = {});

// A data folder %APPDATA%\MetaQuotes\Terminal\<id> bound to the program folder by
// origin.txt (the program folder's text as given), filled from the wanted terminal.
// The program folder itself is left as it is: it may be missing, and other data folders
// may be bound to it already. Returns the data folder.
std::string add_data_dir(const std::string& program_dir, const std::string& id,
                         const TerminalSpec& wanted = {});

// A portable terminal in the folder: the program files, Config and the MQL5 layout,
// filled from the wanted terminal. Returns the path of its terminal64.exe.
std::string make_portable_terminal(const std::string& dir, const TerminalSpec& wanted = {});

// Writes the program files into the folder (see Program).
void place_program_files(const std::string& dir, Program program = Program::standin);

// Fills a data folder: its layout, common.ini, terminal.ini with the window's place
// (when there is none yet), the chart with the expert, the account file.
void fill_data_dir(const std::string& data_dir, const TerminalSpec& wanted);

// Config\common.ini in UTF-16LE with the mark FF FE and CR LF line ends: the Login and
// Server lines for those given, then the terminal's other settings.
void write_common_ini(const std::string& data_dir, std::optional<std::int64_t> login,
                      const std::optional<std::string>& server);

// A chart file in MQL5\Profiles\Charts\<profile> (UTF-16LE with mark) whose expert block
// names the expert (none when empty), and the expert's compiled file in MQL5\Experts.
// Returns the chart file's path.
std::string add_chart(const std::string& data_dir, const std::string& expert,
                      const std::string& symbol = "EURUSD", const std::string& chart_name = "chart01.chr",
                      const std::string& profile = "Default");

// A small placeholder MQL5\Experts\<name>.ex5.
void place_expert(const std::string& data_dir, const std::string& name);

// Config\standin_account.json with the text as given.
void write_account_file(const std::string& data_dir, const std::string& json_text);

// The disabled mark in a terminal folder.
void mark_disabled(const std::string& dir);

// A stand-in terminal process started by the builder. Starting waits until the
// terminal is ready (log held, client interface up, standin_ready.txt written); the
// process is ended when the object goes, unless it has ended already.
class RunningTerminal {
public:
    RunningTerminal(const std::string& exe, bool portable, int show_window = os::SHOW_NORMAL);
    // Takes charge of a terminal that is running already (one that attaching started,
    // for example), so that it is ended when the object goes.
    RunningTerminal(std::uint32_t pid, std::string data_dir);
    ~RunningTerminal();
    RunningTerminal(const RunningTerminal&) = delete;
    RunningTerminal& operator=(const RunningTerminal&) = delete;

    std::uint32_t pid() const { return pid_; }
    const std::string& data_dir() const { return data_dir_; }
    // The terminal's MQL5\Files.
    std::string files_dir() const;

    // Waits until the terminal has finished this many more rounds of its main loop, in
    // each of which every expert took its step; false when the terminal ends first or
    // the wait runs out. What an expert would have done in those rounds is done by then,
    // so a test can tell that something did not happen.
    [[nodiscard]] bool wait_rounds(int rounds = 2) const;

    // Orderly end through the quit file; waits until the process is gone.
    void quit();
    // Ends the process at once, as the system does; waits until it is gone.
    void kill();

private:
    std::uint32_t pid_ = 0;
    std::string data_dir_;
    bool running_ = false;
};

// The process id in the data folder's standin_ready.txt; absent when there is none.
std::optional<std::uint32_t> ready_pid(const std::string& data_dir);

// The number of rounds of its main loop the terminal of the data folder has finished,
// from its MQL5\Files\standin_round.txt: 0 before the first; absent while the file is
// being rewritten or cannot be read.
std::optional<std::int64_t> finished_rounds(const std::string& data_dir);

// Waits until the terminal of the data folder has written standin_ready.txt with the
// process id; false when the process ends first or the wait runs out.
[[nodiscard]] bool wait_ready(const std::string& data_dir, std::uint32_t pid);

// Waits until the process has ended; false when the wait runs out.
[[nodiscard]] bool wait_gone(std::uint32_t pid);

}  // namespace krv::standin

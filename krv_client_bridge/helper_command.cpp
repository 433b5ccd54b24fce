#include "krv_client_bridge/helper_command.h"

#include <optional>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/text/encoding.h"

namespace krv {

namespace {

// The helper's arguments after the interpreter's own: no byte-code files written into
// the program's resource folder.
std::vector<std::string> script_args(std::vector<std::string> before, const std::string& script) {
    before.push_back("-B");
    before.push_back(script);
    return before;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\"");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\"");
    return std::string(text.substr(first, last - first + 1));
}

// The interpreter named in the settings file; absent when there is no such file or it
// names none.
std::optional<std::string> configured_interpreter(const std::string& app_dir) {
    const auto bytes = os::read_file(winpath::join(app_dir, std::string(PYTHON_SETTING_FILE)));
    if (!bytes)
        return std::nullopt;
    // Notepad writes UTF-8 with or without a mark, or UTF-16.
    const std::string text = text::decode_lenient(*bytes).text;
    const std::string first_line = trimmed(text.substr(0, text.find('\n')));
    if (first_line.empty())
        return std::nullopt;
    return first_line;
}

}  // namespace

HelperChoice choose_helper_command(const std::string& app_dir) {
    HelperChoice choice;
    const std::string script = winpath::join(app_dir, std::string(HELPER_SCRIPT));
    if (!os::is_file(script)) {
        choice.unavailable = std::string(NO_SCRIPT);
        return choice;
    }
    if (const auto configured = configured_interpreter(app_dir)) {
        if (!os::is_file(*configured))
            choice.unavailable = std::string(NO_PYTHON);
        else
            choice.command = {*configured, script_args({}, script)};
        return choice;
    }
#ifdef _WIN32
    if (const auto launcher = os::find_on_path("py.exe")) {
        choice.command = {*launcher, script_args({"-3"}, script)};
        return choice;
    }
    const auto python = os::find_on_path("pythonw.exe");
#else
    const auto python = os::find_on_path("python3");
#endif
    if (python)
        choice.command = {*python, script_args({}, script)};
    else
        choice.unavailable = std::string(NO_PYTHON);
    return choice;
}

}  // namespace krv

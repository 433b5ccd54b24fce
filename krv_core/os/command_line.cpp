// Windows command-line quoting, shared by both sides of the OS layer: the Win32 side
// hands the text to CreateProcessW, the stand-in shows it in the process list.

#include "krv_core/os/process.h"

namespace krv::os {

namespace {

bool needs_quotes(const std::string& arg) {
    return arg.empty() || arg.find_first_of(" \t\n\v") != std::string::npos;
}

// One argument as the Microsoft C runtime splits it back: inside quotes, backslashes
// count only before a quotation mark, so those (and the ones before the closing quote)
// are doubled and the mark itself is escaped.
std::string quote_argument(const std::string& arg) {
    const bool quoted = needs_quotes(arg);
    std::string out;
    if (quoted)
        out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted)
        out += '"';
    return out;
}

}  // namespace

std::string quote_command_line(const std::string& exe, const std::vector<std::string>& args) {
    // The program name ends at the first blank unless quoted, and takes no escapes.
    std::string line = needs_quotes(exe) ? "\"" + exe + "\"" : exe;
    for (const std::string& arg : args)
        line += " " + quote_argument(arg);
    return line;
}

}  // namespace krv::os

#include "tests/e2e/x_windows.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <sstream>

namespace krv::e2e {

namespace {

// The standard output of the command; absent when it cannot be run or fails.
std::optional<std::string> output_of(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string text;
    char buf[4096];
    std::size_t n = 0;
    while ((n = ::fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

std::string hex_id(unsigned long id) {
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

// The whole number after "<label>:" in xwininfo's report.
std::optional<int> field(const std::string& report, const std::string& label) {
    const std::regex pattern("\\s" + label + ":\\s+(-?[0-9]+)");
    std::smatch m;
    if (!std::regex_search(report, m, pattern))
        return std::nullopt;
    return std::atoi(m[1].str().c_str());
}

// The numbers of a CARDINAL property from xprop ("NAME(CARDINAL) = 1, 2, 3").
std::vector<long> cardinals(unsigned long id, const std::string& property) {
    const auto text = output_of("xprop -id " + hex_id(id) + " " + property);
    std::vector<long> values;
    if (!text)
        return values;
    const std::size_t eq = text->find(" = ");
    if (eq == std::string::npos)
        return values;
    std::istringstream in(text->substr(eq + 3));
    std::string piece;
    while (std::getline(in, piece, ','))
        values.push_back(std::strtol(piece.c_str(), nullptr, 10));
    return values;
}

std::vector<ClientWindow> named_windows(std::string& why) {
    const auto tree = output_of("xwininfo -root -tree");
    if (!tree) {
        why = "xwininfo -root -tree failed";
        return {};
    }
    // "     0x600007 "51000002 - Korvel-Demo: Demo Account - MetaTrader 5": ("krv..." ...
    static const std::regex line("^\\s*(0x[0-9a-fA-F]+) \"(.*)\": \\(");
    std::vector<ClientWindow> found;
    std::istringstream in(*tree);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_search(text, m, line))
            continue;
        ClientWindow w;
        w.id = std::strtoul(m[1].str().c_str(), nullptr, 16);
        w.title = m[2].str();
        found.push_back(w);
    }
    return found;
}

}  // namespace

std::string rect_text(const ScreenRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

std::vector<ClientWindow> windows_of(std::uint32_t pid, std::string& why) {
    std::vector<ClientWindow> out;
    for (ClientWindow& w : named_windows(why)) {
        const std::vector<long> owner = cardinals(w.id, "_NET_WM_PID");
        if (owner.size() == 1 && static_cast<std::uint32_t>(owner[0]) == pid) {
            w.pid = pid;
            out.push_back(w);
        }
    }
    return out;
}

std::optional<ScreenRect> framed_rect(unsigned long id, std::string& why) {
    const auto report = output_of("xwininfo -id " + hex_id(id));
    if (!report) {
        why = "xwininfo -id " + hex_id(id) + " failed";
        return std::nullopt;
    }
    const auto x = field(*report, "Absolute upper-left X");
    const auto y = field(*report, "Absolute upper-left Y");
    const auto width = field(*report, "Width");
    const auto height = field(*report, "Height");
    const auto border = field(*report, "Border width");
    if (!x || !y || !width || !height || !border) {
        why = "xwininfo gave no geometry for " + hex_id(id);
        return std::nullopt;
    }
    // left, right, top, bottom
    const std::vector<long> e = cardinals(id, "_NET_FRAME_EXTENTS");
    if (e.size() != 4) {
        why = "the window manager set no _NET_FRAME_EXTENTS on " + hex_id(id);
        return std::nullopt;
    }
    const int b = *border;
    return ScreenRect{*x - b - static_cast<int>(e[0]), *y - b - static_cast<int>(e[2]),
                      *width + 2 * b + static_cast<int>(e[0] + e[1]),
                      *height + 2 * b + static_cast<int>(e[2] + e[3])};
}

std::optional<ScreenRect> root_rect(std::string& why) {
    const auto report = output_of("xwininfo -root");
    const auto width = report ? field(*report, "Width") : std::nullopt;
    const auto height = report ? field(*report, "Height") : std::nullopt;
    if (!width || !height) {
        why = "xwininfo -root gave no size";
        return std::nullopt;
    }
    return ScreenRect{0, 0, *width, *height};
}

}  // namespace krv::e2e

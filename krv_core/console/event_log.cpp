#include "krv_core/console/event_log.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"

namespace krv {

namespace {

constexpr long long BEIJING_OFFSET = 8 * 3600;

}  // namespace

std::string beijing_time_text(double now) {
    const std::time_t t = static_cast<std::time_t>(std::floor(now)) + BEIJING_OFFSET;
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &t);
#else
    gmtime_r(&t, &parts);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string event_log_path() {
    return winpath::join(os::app_dir(), std::string(EVENT_LOG_FILE));
}

os::Status log_event(double now, std::string_view text) {
    std::string line = beijing_time_text(now) + "  ";
    for (const char c : text)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    line += "\r\n";
    return os::append_file(event_log_path(), line);
}

}  // namespace krv

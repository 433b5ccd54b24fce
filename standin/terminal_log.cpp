#include "standin/terminal_log.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "krv_core/os/system.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/text/encoding.h"
#include "krv_core/base/winpath.h"

namespace krv::standin {

namespace {

// The UTF-16LE form of the text without the mark that encode() puts first.
std::string _utf16le_body(std::string_view utf8) {
    return text::encode(utf8, text::Encoding::utf16le).substr(2);
}

}  // namespace

std::string utc_day(double seconds) {
    using namespace std::chrono;
    const sys_days day = floor<days>(sys_seconds(static_cast<std::int64_t>(std::floor(seconds)) * 1s));
    const year_month_day ymd{day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

std::string utc_clock(double seconds) {
    const auto ms = static_cast<std::int64_t>(std::floor(seconds * 1000.0));
    const std::int64_t in_day = ((ms % 86400000) + 86400000) % 86400000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", static_cast<int>(in_day / 3600000),
                  static_cast<int>(in_day / 60000 % 60), static_cast<int>(in_day / 1000 % 60),
                  static_cast<int>(in_day % 1000));
    return buf;
}

TerminalLog::TerminalLog(std::string data_dir) : data_dir_(std::move(data_dir)) {}

bool TerminalLog::hold() {
    std::lock_guard lock(mutex_);
    return _hold_for(utc_day(os::now()));
}

std::string TerminalLog::current_path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool TerminalLog::_hold_for(const std::string& day) {
    const std::string path = winpath::join(data_dir_, LOGS_DIR, day + std::string(LOG_EXT));
    const bool fresh = !os::exists(path);
    auto held = os::hold_file(path);
    if (!held)
        return false;
    if (fresh)
        held->append(text::encode("", text::Encoding::utf16le));
    file_ = std::move(held);
    day_ = day;
    path_ = path;
    return true;
}

void TerminalLog::_roll(double now) {
    // The previous day's log stays held until the next one is, so the terminal never
    // looks stopped in between.
    if (const std::string day = utc_day(now); file_ && day != day_) {
        auto previous = std::move(file_);
        if (!_hold_for(day))
            file_ = std::move(previous);
    }
}

void TerminalLog::roll() {
    std::lock_guard lock(mutex_);
    _roll(os::now());
}

void TerminalLog::write(std::string_view source, std::string_view message) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    const double now = os::now();
    _roll(now);
    std::string line = utc_clock(now);
    line += '\t';
    line += source;
    line += '\t';
    line += message;
    line += "\r\n";
    file_->append(_utf16le_body(line));
}

void TerminalLog::release() {
    std::lock_guard lock(mutex_);
    file_.reset();
}

}  // namespace krv::standin

#include "standin/terminal_log.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/system.h"
#include "krv_core/text/encoding.h"

namespace krv::standin {

namespace {

// The UTF-16LE form of the text without the mark that encode() puts first.
std::string utf16le_body(std::string_view utf8) {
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
    return hold_for(utc_day(os::now()));
}

std::string TerminalLog::current_path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool TerminalLog::hold_for(const std::string& day) {
    const std::string path = winpath::join(data_dir_, LOGS_DIR, day + std::string(LOG_EXT));
    const bool fresh = !os::exists(path);
    auto held = os::hold_file(path);
    if (!held)
        return false;
    // A log that cannot take its mark cannot take lines either.
    if (fresh && !held->append(text::encode("", text::Encoding::utf16le)))
        return false;
    file_ = std::move(held);
    day_ = day;
    path_ = path;
    return true;
}

void TerminalLog::roll_at(double now) {
    // The previous day's log stays held until the next one is, so the terminal never
    // looks stopped in between.
    if (const std::string day = utc_day(now); file_ && day != day_) {
        auto previous = std::move(file_);
        if (!hold_for(day))
            file_ = std::move(previous);
    }
}

void TerminalLog::roll() {
    std::lock_guard lock(mutex_);
    roll_at(os::now());
}

void TerminalLog::write(std::string_view source, std::string_view message) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    const double now = os::now();
    roll_at(now);
    std::string line = utc_clock(now);
    line += '\t';
    line += source;
    line += '\t';
    line += message;
    line += "\r\n";
    // The journal is the terminal's last word: a line it cannot take (a full disk) has
    // nowhere else to go and is lost, as the real terminal loses it.
    static_cast<void>(file_->append(utf16le_body(line)));
}

void TerminalLog::write_failure(std::string_view source, std::string_view what, const os::Status& status) {
    if (!status)
        write(source, std::string(what) + ": " + status.message);
}

void TerminalLog::release() {
    std::lock_guard lock(mutex_);
    file_.reset();
}

}  // namespace krv::standin

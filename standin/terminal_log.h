#pragma once
// The terminal's journal: MQL5\logs\YYYYMMDD.log (UTC date), UTF-16LE with the mark FF
// FE, held open while the terminal runs so that no other process can open it for
// writing. That hold is what tells the system the terminal is running. At midnight the
// next day's file is held instead.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "krv_core/os/files.h"

namespace krv::standin {

class TerminalLog {
public:
    explicit TerminalLog(std::string data_dir);

    // Holds today's log. False when it cannot be held.
    bool hold();
    // The path of the log held now; empty before hold().
    std::string current_path() const;

    // Appends "HH:MM:SS.mmm<TAB>source<TAB>message". Safe from any thread.
    void write(std::string_view source, std::string_view message);

    // Writes "<what>: <the system's reason>" when the status is a failure, and nothing
    // on success: a step the terminal carries on after must still leave its trace.
    void write_failure(std::string_view source, std::string_view what, const os::Status& status);

    // Moves on to the next day's log once the date has changed.
    void roll();

    // Lets go of the log.
    void release();

private:
    bool hold_for(const std::string& day);
    void roll_at(double now);

    std::string data_dir_;
    mutable std::mutex mutex_;
    std::string day_;
    std::string path_;
    std::unique_ptr<os::HeldFile> file_;
};

// "YYYYMMDD" and "HH:MM:SS.mmm" of a UTC moment.
std::string utc_day(double seconds);
std::string utc_clock(double seconds);

}  // namespace krv::standin

#pragma once
// Progress of the long provisioning work: a copy of a real terminal's data folder can
// take minutes, so the console runs creation, conversion and removal on a worker thread
// and shows what they report here. Without a sink the operations run exactly as they
// would with one that never asks for a stop.

#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

// How far a step has come. A total of 0 means not known.
struct ProgressCount {
    std::uint64_t entries = 0;  // files copied, attempts made, ...
    std::uint64_t entries_total = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytes_total = 0;
};

// Told of the work as it goes, from the thread that does it.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A new step begins; the text is shown as it stands ("复制数据目录", ...).
    virtual void step(std::string_view text) = 0;
    // The count within the current step has moved on.
    virtual void advance(const ProgressCount& count) = 0;
    // Asked between files (and between attempts): true stops the work there.
    [[nodiscard]] virtual bool stop_requested() = 0;
};

// Why a piece of work ended early: the user asked for a stop. Its text ends the failure
// message of the operation, so the user reads that the work stopped and left things half
// done on purpose.
inline constexpr std::string_view STOPPED_TEXT = "已按要求停止";

// Thrown between files when the sink asks for a stop; the operation that started the
// work catches it and reports STOPPED_TEXT.
struct StopRequested {};

// The operations' side of a sink that may be absent.
class Progress {
public:
    explicit Progress(ProgressSink* sink) : sink_(sink) {}

    void step(std::string_view text) {
        count_ = {};
        if (sink_)
            sink_->step(text);
    }

    // One more entry done, with its bytes.
    void add(std::uint64_t bytes = 0) {
        ++count_.entries;
        count_.bytes += bytes;
        if (sink_)
            sink_->advance(count_);
    }

    void set_total(std::uint64_t entries_total, std::uint64_t bytes_total = 0) {
        count_.entries_total = entries_total;
        count_.bytes_total = bytes_total;
        if (sink_)
            sink_->advance(count_);
    }

    [[nodiscard]] bool stop_requested() const { return sink_ != nullptr && sink_->stop_requested(); }

    // Throws StopRequested when the sink asks for a stop.
    void check_stop() const {
        if (stop_requested())
            throw StopRequested{};
    }

    const ProgressCount& count() const { return count_; }

private:
    ProgressSink* sink_;
    ProgressCount count_;
};

}  // namespace krv

#pragma once
// Progress of the long provisioning work: a copy of a real terminal's data folder can
// take minutes, so the console runs creation, conversion and removal on a worker thread
// and shows what they report here. Without a sink the operations run exactly as they
// would with one that never asks for a stop.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

inline constexpr std::string_view FILES_UNIT = "个文件";
inline constexpr std::string_view ATTEMPTS_UNIT = "次尝试";

// How far a step has come. A total of 0 means not known.
struct ProgressCount {
    std::uint64_t entries = 0;  // files copied, attempts made, ...
    std::uint64_t entries_total = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytes_total = 0;
    // What an entry is, as the count is shown: "个文件", "次尝试", ...
    std::string_view unit = FILES_UNIT;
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

    void set_total(std::uint64_t entries_total, std::uint64_t bytes_total = 0,
                   std::string_view unit = FILES_UNIT) {
        count_.unit = unit;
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

// Passes everything on to another sink, each step named after the part of a longer run
// it belongs to: "创建 MT5-4（2/10）：复制数据目录".
class PrefixedSink : public ProgressSink {
public:
    PrefixedSink(ProgressSink* sink, std::string prefix) : sink_(sink), prefix_(std::move(prefix)) {}

    void step(std::string_view text) override {
        if (sink_)
            sink_->step(prefix_ + "：" + std::string(text));
    }
    void advance(const ProgressCount& count) override {
        if (sink_)
            sink_->advance(count);
    }
    [[nodiscard]] bool stop_requested() override { return sink_ != nullptr && sink_->stop_requested(); }

private:
    ProgressSink* sink_;
    std::string prefix_;
};

// "（k/n）": which of how many.
inline std::string of_count(std::size_t k, std::size_t n) {
    return "（" + std::to_string(k) + "/" + std::to_string(n) + "）";
}

}  // namespace krv

#pragma once
// A machine for the provisioning tests: the terminal root on D:, a ledger that is never
// loaded from or saved to disk, and the main installed terminal on C: when a test asks
// for it.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/provisioning/progress.h"
#include "krv_core/records/ledger.h"
#include "standin/machine_builder.h"
#include "tests/core/discovery_fixture.h"

namespace krv::test {

inline constexpr std::string_view MAIN_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";

class ProvisionTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        ensure_drive('D');
        cfg_.term_root = "D:\\";
    }

    // The main installed terminal: its program folder on C: and its data folder. The
    // program is a placeholder unless the terminal wanted asks for the stand-in.
    standin::InstalledTerminal install_main(standin::TerminalSpec wanted = placeholder_spec()) {
        return standin::install_terminal(std::string(MAIN_PROGRAM_DIR), wanted);
    }

    static standin::TerminalSpec placeholder_spec() {
        standin::TerminalSpec wanted;
        wanted.program = standin::Program::placeholder;
        return wanted;
    }

    // <term_root>\MT5-<n>.
    std::string target_of(int n) const { return winpath::join(cfg_.term_root, "MT5-" + std::to_string(n)); }

    // A ledger row for terminal n with the folder and program given.
    Account& add_row(int n, const std::string& dir, const std::string& exe, bool portable) {
        Account row;
        row.term_index = n;
        row.term_dir = dir;
        row.term_exe = exe;
        row.portable = portable;
        cfg_.accounts.push_back(row);
        return cfg_.accounts.back();
    }

    Config cfg_{Config::NoLoad{}};
};

// A progress sink that keeps what it heard: the steps in order, each with the last count
// it reached, and asks for a stop once it has heard of stop_after entries in all.
class StepRecorder : public ProgressSink {
public:
    explicit StepRecorder(std::uint64_t stop_after = std::numeric_limits<std::uint64_t>::max())
        : stop_after_(stop_after) {}

    void step(std::string_view text) override { steps_.emplace_back(std::string(text), ProgressCount{}); }

    void advance(const ProgressCount& count) override {
        if (!steps_.empty()) {
            entries_ += count.entries - steps_.back().second.entries;
            steps_.back().second = count;
        }
    }

    bool stop_requested() override { return entries_ >= stop_after_; }

    std::vector<std::string> step_texts() const {
        std::vector<std::string> texts;
        for (const auto& [text, count] : steps_)
            texts.push_back(text);
        return texts;
    }
    // The last count of the first step with the text; zero counts when there was none.
    ProgressCount count_of(std::string_view text) const {
        for (const auto& [step_text, count] : steps_)
            if (step_text == text)
                return count;
        return {};
    }

private:
    std::uint64_t stop_after_;
    std::uint64_t entries_ = 0;
    std::vector<std::pair<std::string, ProgressCount>> steps_;
};

}  // namespace krv::test

#include <algorithm>

#include "krv_core/os/walk.h"

namespace krv::test {

// Every entry below the folder by its path relative to it, folders ending in "\", sorted:
// a whole terminal folder in one value that a test compares at once.
inline std::vector<std::string> tree_of(const std::string& root) {
    std::vector<std::string> out;
    os::walk_folders(root, [&](os::WalkedFolder& folder) {
        for (const os::DirEntry& e : folder.entries) {
            const std::string rel = folder.relative.empty() ? e.name : folder.relative + "\\" + e.name;
            out.push_back(e.is_dir ? rel + "\\" : rel);
        }
        return os::WalkNext::go_on;
    });
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace krv::test

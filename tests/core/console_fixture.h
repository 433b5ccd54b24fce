#pragma once
// The console model on a temporary machine: portable terminals laid out by the machine
// builder, and a clock that stands on a fixed Wednesday noon at UTC+8 until the test
// moves it. The model reaches no client interface: none of these terminals runs.
//
// Status files are written at the host's time, which lies ahead of the test's clock:
// the model counts a file from its future as fresh (as after a clock set back), and the
// expert detection sees it just written. An aged file lies an hour behind the test's
// clock, old by every clock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/model.h"
#include "krv_core/os/files.h"
#include "krv_core/text/numbers.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/support/test_machine.h"

namespace krv::test {

// 2024-01-03 12:00 at UTC+8, a Wednesday: outside the weekend window.
inline constexpr double WEDNESDAY_NOON = 1704254400.0;
// 2024-01-06 08:00 at UTC+8, the Saturday the weekend window opens.
inline constexpr double SATURDAY_0800 = 1704499200.0;

class ConsoleModelTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        clock.wall = WEDNESDAY_NOON;
    }
    void TearDown() override {
        model_.reset();
        MachineTest::TearDown();
    }

    // A portable terminal that never runs, with the Login and Server lines given.
    // Tests put their terminals below D:\Farm: terminals of other test runs under Wine
    // are called D:\MT5-n, and a process naming a folder makes it online.
    std::string add_terminal(const std::string& dir, std::optional<std::int64_t> login = std::nullopt,
                             std::optional<std::string> server = std::nullopt) {
        standin::TerminalSpec wanted;
        wanted.program = standin::Program::placeholder;
        wanted.login = login;
        wanted.server = std::move(server);
        standin::make_portable_terminal(dir, wanted);
        return dir;
    }

    std::string status_path(const std::string& dir) {
        return winpath::join(dir, FILES_DIR, std::string(STATUS_FILE));
    }
    // The expert's status line, just written: the terminal is online.
    void write_status(const std::string& dir, const std::string& line) {
        machine().write(status_path(dir), line);
    }
    // The status file an hour older than the test's clock: the terminal is offline.
    void age_status(const std::string& dir) {
        ASSERT_TRUE(os::set_mtime(status_path(dir), clock.wall - 3600.0));
    }

    // A new model on the machine as it is now, loading its config.json; without a client
    // factory it reaches no client interface.
    ConsoleModel& open(ConsoleModel::ClientFactory make_client = {}) {
        model_.reset();
        model_ = std::make_unique<ConsoleModel>(clock.clock(), std::move(make_client));
        return *model_;
    }
    // A new model, synchronised with the machine.
    ConsoleModel& open_synced(ConsoleModel::ClientFactory make_client = {}) {
        ConsoleModel& m = open(std::move(make_client));
        EXPECT_TRUE(m.sync_terminals().ledger_saved);
        return m;
    }
    ConsoleModel& model() { return *model_; }

    FakeClock clock;

private:
    std::unique_ptr<ConsoleModel> model_;
};

// The terminal numbers of the ledger's rows, in order.
inline std::vector<int> numbers(const Config& cfg) {
    std::vector<int> n;
    for (const Account& a : cfg.accounts)
        n.push_back(a.term_index);
    return n;
}

}  // namespace krv::test

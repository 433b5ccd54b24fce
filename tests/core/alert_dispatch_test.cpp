// The alerts' queue against a fake clock: which channels take an event, the back-off
// between tries, the limit per event kind and terminal, a channel that keeps failing
// told once an hour, the queue's bound, and that no secret reaches the outcome events
// even when the server or the network repeats it.

#include "krv_core/console/alert_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/fake_clock.h"

namespace krv {
namespace {

AlertAnswer http(int status, std::string body) {
    AlertAnswer a;
    a.http_status = status;
    a.body = std::move(body);
    return a;
}

AlertAnswer network_error(std::string why) {
    AlertAnswer a;
    a.network_error = std::move(why);
    return a;
}

constexpr char KEY[] = "693a91f6-7f2c-4d1b-9e3a-5c8b2d7e1f40";

AlertChannel wecom(const std::string& id, const std::string& name) {
    AlertChannel c = new_alert_channel(AlertChannelKind::WeCom, {});
    c.id = id;
    c.name = name;
    c.url = std::string("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=") + KEY;
    return c;
}

MachineEvent event(MachineEventKind kind, int terminal, double at = test::FAKE_WALL_START) {
    return {at, kind, terminal, "事件 " + std::to_string(terminal), ""};
}

const AlertAnswer OK = http(200, R"({"errcode":0,"errmsg":"ok"})");
const AlertAnswer SERVER_ERROR = http(500, "Internal Server Error");

class AlertDispatchTest : public ::testing::Test {
protected:
    AlertDispatcher make(AlertPolicy policy = {}) {
        return AlertDispatcher(clock_.clock(), std::move(policy));
    }
    void wait(double seconds) {
        clock_.mono += seconds;
        clock_.wall += seconds;
    }
    test::FakeClock clock_;
};

TEST_F(AlertDispatchTest, NothingGoesOutWithoutAChannelThatTakesTheEvent) {
    AlertDispatcher d = make();
    d.on_event(event(MachineEventKind::GuardFired, 0));
    EXPECT_EQ(d.queued(), 0u) << "no channel is set: nothing is sent";

    AlertChannel off = wecom("ch1", "关闭的");
    off.enabled = false;
    AlertChannel picky = wecom("ch2", "只收风控");
    picky.events = {MachineEventKind::GuardFired};
    AlertChannel unset = wecom("ch3", "未填地址");
    unset.url.clear();
    d.set_channels({off, picky, unset});
    d.on_event(event(MachineEventKind::WatchdogRestart, 3));
    EXPECT_EQ(d.queued(), 0u);
    // The alerts' own outcomes never go back into the channels.
    picky.events.insert(MachineEventKind::AlertFailed);
    d.set_channels({picky});
    d.on_event(event(MachineEventKind::AlertFailed, 3));
    EXPECT_EQ(d.queued(), 0u);

    d.on_event(event(MachineEventKind::GuardFired, 0));
    const std::vector<AlertSend> due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_NE(due[0].request.body.find("整机风控触发"), std::string::npos);
}

TEST_F(AlertDispatchTest, RetriesFollowTheBackOffThenFail) {
    AlertDispatcher d = make();
    d.set_channels({wecom("ch1", "群")});
    d.on_event(event(MachineEventKind::WatchdogGaveUp, 4));

    // Tries at 0, 5, 35 and 155 seconds; nothing earlier than each pause allows.
    const double pauses[] = {5.0, 30.0, 120.0};
    std::vector<AlertSend> due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    for (const double pause : pauses) {
        d.on_answer(due[0].id, SERVER_ERROR);
        EXPECT_TRUE(d.take_events().empty()) << "a retry is no event";
        ASSERT_TRUE(d.next_due());
        EXPECT_DOUBLE_EQ(*d.next_due(), clock_.mono + pause);
        wait(pause - 0.01);
        EXPECT_TRUE(d.take_due().empty()) << pause;
        wait(0.01);
        due = d.take_due();
        ASSERT_EQ(due.size(), 1u) << pause;
    }
    d.on_answer(due[0].id, SERVER_ERROR);
    EXPECT_EQ(d.queued(), 0u);
    const std::vector<MachineEvent> events = d.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MachineEventKind::AlertFailed);
    EXPECT_EQ(events[0].terminal, 4);
    EXPECT_EQ(events[0].text, "提醒发送失败：群（守护停止重启，MT5-4），HTTP 500（共尝试 4 次）");
    EXPECT_DOUBLE_EQ(events[0].time, clock_.wall);
}

TEST_F(AlertDispatchTest, ARefusalIsNotRetriedAndASuccessIsTold) {
    AlertDispatcher d = make();
    d.set_channels({wecom("ch1", "群")});
    d.on_event(event(MachineEventKind::ExpertStopped, 2));
    auto due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    d.on_answer(due[0].id, http(200, R"({"errcode":93000,"errmsg":"invalid webhook url"})"));
    auto events = d.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text,
              "提醒发送失败：群（EA停止，MT5-2），HTTP 200，errcode 93000（invalid webhook url）");

    wait(4000);  // past the hour: the next failure would be told again
    d.on_event(event(MachineEventKind::ExpertStopped, 2));
    due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    d.on_answer(due[0].id, SERVER_ERROR);
    wait(5);
    due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    d.on_answer(due[0].id, OK);
    events = d.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MachineEventKind::AlertSent);
    EXPECT_EQ(events[0].text,
              "提醒已发送：群（EA停止，MT5-2），应答 HTTP 200，errcode 0（ok）（第 2 次尝试）");
}

TEST_F(AlertDispatchTest, AFlappingTerminalIsLimitedPerKindAndTerminal) {
    AlertDispatcher d = make();
    d.set_channels({wecom("ch1", "群")});
    int sent = 0;
    const auto send_all = [&] {
        for (auto due = d.take_due(); !due.empty(); due = d.take_due()) {
            for (const AlertSend& s : due) {
                d.on_answer(s.id, OK);
                ++sent;
            }
        }
    };
    // Terminal 3 restarts every minute for ten minutes; terminal 5 once; a guard firing.
    for (int minute = 0; minute < 10; ++minute) {
        d.on_event(event(MachineEventKind::WatchdogRestart, 3));
        send_all();
        wait(60);
    }
    EXPECT_EQ(sent, 3) << "at most three alerts of one kind and terminal in ten minutes";
    d.on_event(event(MachineEventKind::WatchdogRestart, 5));
    d.on_event(event(MachineEventKind::WatchdogGaveUp, 3));
    send_all();
    EXPECT_EQ(sent, 5) << "another terminal, another kind: their own limits";

    // The window has moved on: the next one goes out and tells how many were held back.
    d.on_event(event(MachineEventKind::WatchdogRestart, 3));
    const auto due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_NE(due[0].request.body.find("此前另有 7 条同类提醒因过于频繁未发送"), std::string::npos)
        << due[0].request.body;
}

TEST_F(AlertDispatchTest, AChannelThatKeepsFailingIsToldOnceAnHour) {
    AlertPolicy policy;
    policy.retry_delays = {};
    policy.rate_max = 1000;
    AlertDispatcher d = make(policy);
    AlertChannel bad = wecom("ch1", "坏的");
    bad.url += "-bad";
    d.set_channels({bad, wecom("ch2", "好的")});
    std::vector<std::string> failed;
    int sent = 0;
    // An event every five minutes for two and a half hours; one channel answers 500.
    for (int i = 0; i < 30; ++i) {
        d.on_event(event(MachineEventKind::WatchdogRestart, 1 + i % 7));
        for (const AlertSend& s : d.take_due())
            d.on_answer(s.id, s.request.url.ends_with("-bad") ? SERVER_ERROR : OK);
        for (MachineEvent& e : d.take_events()) {
            if (e.kind == MachineEventKind::AlertFailed)
                failed.push_back(std::move(e.text));
            else
                ++sent;
        }
        wait(300);
    }
    EXPECT_EQ(sent, 30) << "the good channel tells every alert sent";
    ASSERT_EQ(failed.size(), 3u) << "at 0, 60 and 120 minutes";
    EXPECT_EQ(failed[0].find("过去一小时内另有"), std::string::npos);
    for (std::size_t i = 1; i < failed.size(); ++i)
        EXPECT_NE(failed[i].find("坏的（守护重启，MT5-"), std::string::npos) << failed[i];
    EXPECT_NE(failed[1].find("过去一小时内另有 11 次失败未逐条记录"), std::string::npos) << failed[1];
}

TEST_F(AlertDispatchTest, FailuresOfOneChannelAreCountedUntilTheHourIsOver) {
    AlertPolicy policy;
    policy.retry_delays = {};
    AlertDispatcher d = make(policy);
    d.set_channels({wecom("ch1", "群")});
    std::vector<double> told;  // minutes
    for (int minute = 0; minute <= 130; minute += 10) {
        d.on_event(event(MachineEventKind::TerminalFrozen, 1 + minute / 10));
        for (const AlertSend& s : d.take_due())
            d.on_answer(s.id, network_error("Connection refused"));
        for (const MachineEvent& e : d.take_events()) {
            told.push_back(minute);
            if (minute == 60) {
                EXPECT_EQ(
                    e.text,
                    "提醒发送失败：群（终端无响应，MT5-7），网络错误：Connection refused；过去一小时内另有 5 "
                    "次失败未逐条记录");
            }
        }
        wait(600);
    }
    EXPECT_EQ(told, (std::vector<double>{0, 60, 120}));

    // A success ends the failing spell and says how many went untold.
    d.on_event(event(MachineEventKind::TerminalFrozen, 20));
    for (const AlertSend& s : d.take_due())
        d.on_answer(s.id, OK);
    const auto events = d.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].text.find("此前另有 1 次发送失败未逐条记录"), std::string::npos) << events[0].text;
}

TEST_F(AlertDispatchTest, AMendedChannelIsToldAtOnceWhenItStillFails) {
    AlertPolicy policy;
    policy.retry_delays = {};
    AlertDispatcher d = make(policy);
    AlertChannel c = wecom("ch1", "群");
    const auto fail_one = [&](int terminal) {
        d.on_event(event(MachineEventKind::ExpertStopped, terminal));
        for (const AlertSend& s : d.take_due())
            d.on_answer(s.id, SERVER_ERROR);
        return d.take_events().size();
    };
    d.set_channels({c});
    EXPECT_EQ(fail_one(1), 1u);
    EXPECT_EQ(fail_one(2), 0u) << "within the hour";
    c.name = "改名的群";
    d.set_channels({c});
    EXPECT_EQ(fail_one(3), 0u) << "a new name mends nothing";
    c.url += "-new";
    d.set_channels({c});
    EXPECT_EQ(fail_one(4), 1u) << "a new address is told at once";
}

TEST_F(AlertDispatchTest, OneSendPerChannelAtATimeInOrder) {
    AlertDispatcher d = make();
    AlertChannel other = wecom("ch2", "二群");
    other.url += "-2";
    d.set_channels({wecom("ch1", "一群"), other});
    d.on_event(event(MachineEventKind::WatchdogRestart, 1));
    d.on_event(event(MachineEventKind::WatchdogRestart, 2));
    auto due = d.take_due();
    ASSERT_EQ(due.size(), 2u) << "one for each channel";
    EXPECT_TRUE(d.take_due().empty()) << "the second alert waits for the first answer";
    EXPECT_NE(due[0].request.body.find("MT5-1"), std::string::npos);
    d.on_answer(due[0].id, OK);
    due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_NE(due[0].request.body.find("MT5-2"), std::string::npos);
}

TEST_F(AlertDispatchTest, AFullQueueGivesUpItsOldest) {
    AlertPolicy policy;
    policy.queue_max = 3;
    AlertDispatcher d = make(policy);
    d.set_channels({wecom("ch1", "群")});
    for (int t = 1; t <= 5; ++t)
        d.on_event(event(MachineEventKind::ExpertStopped, t));
    EXPECT_EQ(d.queued(), 3u);
    const auto events = d.take_events();
    ASSERT_EQ(events.size(), 1u) << "the second drop falls in the same hour";
    EXPECT_EQ(events[0].text, "提醒发送失败：群（EA停止，MT5-1），待发送的提醒过多，最早的一条未发送");
    const auto due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_NE(due[0].request.body.find("MT5-3"), std::string::npos);
}

TEST_F(AlertDispatchTest, ChangedChannelsDropTheirWaitingAlerts) {
    AlertDispatcher d = make();
    d.set_channels({wecom("ch1", "群")});
    d.on_event(event(MachineEventKind::ExpertStopped, 1));
    d.on_event(event(MachineEventKind::ExpertStopped, 2));
    const auto due = d.take_due();
    ASSERT_EQ(due.size(), 1u);
    d.set_channels({});
    EXPECT_EQ(d.queued(), 1u) << "the one on its way is still answered";
    d.on_answer(due[0].id, SERVER_ERROR);
    EXPECT_EQ(d.queued(), 0u) << "no retry for a channel that went";
    const auto events = d.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MachineEventKind::AlertFailed);
}

TEST_F(AlertDispatchTest, NoSecretReachesTheEvents) {
    AlertPolicy policy;
    policy.retry_delays = {};
    AlertDispatcher d = make(policy);
    AlertChannel ding = new_alert_channel(AlertChannelKind::DingTalk, {});
    ding.url = "https://oapi.dingtalk.com/robot/send?access_token=0123456789abcdef0123";
    ding.secret = "SECsecret-signing-key";
    AlertChannel tg = new_alert_channel(AlertChannelKind::Telegram, {ding});
    tg.secret = "123456:ABC-DEF1234ghIkl";
    tg.chat_id = "42";
    d.set_channels({ding, tg});
    d.on_event(event(MachineEventKind::GuardFired, 0));
    const auto due = d.take_due();
    ASSERT_EQ(due.size(), 2u);
    // The network's own words name the whole address, token and signature included.
    for (const AlertSend& s : due)
        d.on_answer(s.id,
                    network_error("Error transferring " + s.request.url + " - server replied: Bad Gateway"));
    const auto events = d.take_events();
    ASSERT_EQ(events.size(), 2u);
    for (const MachineEvent& e : events) {
        for (const char* secret : {"0123456789abcdef0123", "SECsecret", "ABC-DEF1234", "sign="})
            EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
        EXPECT_NE(e.text.find("***"), std::string::npos) << e.text;
    }

    const std::string shown = test_result_text(
        tg, "https://api.telegram.org/bot123456:ABC-DEF1234ghIkl/sendMessage",
        http(401, R"({"ok":false,"description":"Unauthorized bot123456:ABC-DEF1234ghIkl"})"));
    EXPECT_EQ(shown.find("ABC-DEF1234"), std::string::npos) << shown;
    EXPECT_EQ(shown, "发送失败：HTTP 401\n应答内容：{\"ok\":false,\"description\":\"Unauthorized ***\"}");
}

}  // namespace
}  // namespace krv

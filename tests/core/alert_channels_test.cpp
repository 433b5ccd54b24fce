// The alert channels' file beside the program: saved and read back whole, secrets never
// in the clear, a hand-written plain secret taken and protected at the next save, a
// damaged file sending nothing and kept aside, a secret of another user disabling its
// channel; and what makes a channel unable to send.

#include "krv_core/console/alert_channels.h"

#include <gtest/gtest.h>

#include <string>

#include "krv_core/console/kept_aside.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

constexpr char WECOM_KEY[] = "693a91f6-7f2c-4d1b-9e3a-5c8b2d7e1f40";
constexpr char DING_TOKEN[] = "0123456789abcdef0123456789abcdef";
constexpr char DING_SECRET[] = "SECd1c5d6d0f7a0b1c2d3e4";
constexpr char BOT_TOKEN[] = "123456:ABC-DEF1234ghIkl";

class AlertChannelsTest : public test::MachineTest {
protected:
    std::string file() { return machine().read(alert_channels_path()); }

    static std::vector<AlertChannel> sample() {
        std::vector<AlertChannel> out;
        AlertChannel w = new_alert_channel(AlertChannelKind::WeCom, out);
        w.url = std::string("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=") + WECOM_KEY;
        w.events = {MachineEventKind::GuardFired, MachineEventKind::WatchdogGaveUp};
        out.push_back(w);
        AlertChannel d = new_alert_channel(AlertChannelKind::DingTalk, out);
        d.url = std::string("https://oapi.dingtalk.com/robot/send?access_token=") + DING_TOKEN;
        d.secret = DING_SECRET;
        d.enabled = false;
        out.push_back(d);
        AlertChannel t = new_alert_channel(AlertChannelKind::Telegram, out);
        t.secret = BOT_TOKEN;
        t.chat_id = "-100200300";
        t.name = "我的 Telegram";
        out.push_back(t);
        return out;
    }
};

TEST_F(AlertChannelsTest, OffWithoutAFile) {
    const AlertChannelsLoad loaded = load_alert_channels();
    EXPECT_TRUE(loaded.channels.empty());
    EXPECT_TRUE(loaded.problem.empty());
}

TEST_F(AlertChannelsTest, SavedChannelsReadBackAndNoSecretIsInTheClear) {
    const auto channels = sample();
    ASSERT_TRUE(save_alert_channels(channels));
    const std::string text = file();
    for (const char* secret : {WECOM_KEY, DING_TOKEN, DING_SECRET, BOT_TOKEN, "qyapi", "access_token"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_NE(text.find(R"("url": ")" + std::string(os::SECRET_PREFIX)), std::string::npos) << text;
    EXPECT_NE(text.find("\"events\": [\n        \"guard_fired\",\n        \"watchdog_gave_up\"\n      ]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("chat_id": "-100200300")"), std::string::npos) << "the chat id is no secret";

    const AlertChannelsLoad back = load_alert_channels();
    EXPECT_TRUE(back.problem.empty()) << back.problem;
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.channels[0].id, "ch1");
    EXPECT_EQ(back.channels[1].id, "ch2");
    EXPECT_EQ(back.channels[1].name, "钉钉群机器人 1");
}

TEST_F(AlertChannelsTest, APlainSecretIsTakenAndProtectedAtTheNextSave) {
    machine().write(
        alert_channels_path(),
        R"({"channels":[{"id":"a","name":"手写","kind":"feishu","url":"https://open.feishu.cn/open-apis/bot/v2/hook/abcdef0123456789","secret":"plain-signing","events":["expert_stopped"]}]})");
    const AlertChannelsLoad loaded = load_alert_channels();
    ASSERT_EQ(loaded.channels.size(), 1u) << loaded.problem;
    EXPECT_EQ(loaded.channels[0].secret, "plain-signing");
    EXPECT_TRUE(loaded.channels[0].enabled);
    EXPECT_EQ(loaded.channels[0].events, std::set<MachineEventKind>{MachineEventKind::ExpertStopped});
    ASSERT_TRUE(save_alert_channels(loaded.channels));
    EXPECT_EQ(file().find("plain-signing"), std::string::npos);
    EXPECT_EQ(file().find("abcdef0123456789"), std::string::npos);
    EXPECT_FALSE(os::exists(kept_aside_name(alert_channels_path()))) << "a sound file is simply replaced";
}

TEST_F(AlertChannelsTest, ADamagedFileSendsNothingAndIsKeptAside) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not JSON", "{\"channels\": [ {"},
        {"not an object", "[1,2]"},
        {"unknown kind", R"({"channels":[{"kind":"pager","url":"http://x/y"}]})"},
        {"wrong member", R"({"channels":[{"kind":"wecom","url":"http://x/y","enabled":"yes"}]})"},
        {"unknown event", R"({"channels":[{"kind":"wecom","url":"http://x/y","events":["lunch"]}]})"},
        {"an outcome as event",
         R"({"channels":[{"kind":"wecom","url":"http://x/y","events":["alert_failed"]}]})"},
    };
    for (const Case& c : cases) {
        const std::string bad = kept_aside_name(alert_channels_path());
        ASSERT_TRUE(!os::exists(bad) || os::remove_file(bad));
        machine().write(alert_channels_path(), c.bytes);
        const AlertChannelsLoad loaded = load_alert_channels();
        EXPECT_TRUE(loaded.channels.empty()) << c.what;
        EXPECT_NE(loaded.problem.find("alert_channels.json.bad"), std::string::npos) << c.what;
        ASSERT_TRUE(save_alert_channels(sample())) << c.what;
        EXPECT_EQ(machine().read(bad), c.bytes) << c.what;
        EXPECT_EQ(load_alert_channels().channels, sample()) << c.what;
    }
}

TEST_F(AlertChannelsTest, ASecretOfAnotherUserDisablesItsChannel) {
    machine().write(
        alert_channels_path(),
        std::string(R"({"channels":[{"id":"ch1","name":"旧电脑","kind":"wecom","enabled":true,"url":")") +
            std::string(os::SECRET_PREFIX) + R"(bm90LW91cnM=","events":["guard_fired"]}]})");
    const AlertChannelsLoad loaded = load_alert_channels();
    ASSERT_EQ(loaded.channels.size(), 1u);
    EXPECT_FALSE(loaded.channels[0].enabled);
    EXPECT_TRUE(loaded.channels[0].url.empty());
    EXPECT_NE(loaded.problem.find("无法在本机解密"), std::string::npos) << loaded.problem;
}

TEST_F(AlertChannelsTest, WhatAChannelNeedsToSend) {
    struct Case {
        AlertChannelKind kind;
        const char* url;
        const char* secret;
        const char* chat;
        const char* problem;
    };
    using K = AlertChannelKind;
    const Case cases[] = {
        {K::WeCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", "", "", ""},
        {K::WeCom, "", "", "", "请填写 Webhook 地址"},
        {K::DingTalk, "oapi.dingtalk.com/robot/send", "", "",
         "Webhook 地址须以 http:// 或 https:// 开头，且不含空格"},
        {K::Webhook, "http://127.0.0.1:9000/a b", "", "",
         "Webhook 地址须以 http:// 或 https:// 开头，且不含空格"},
        {K::Telegram, "https://api.telegram.org", "", "1", "请填写 Bot Token"},
        {K::Telegram, "https://api.telegram.org", "12:ab/../x", "1", "Bot Token 格式不正确"},
        {K::Telegram, "https://api.telegram.org", "12:ab", "", "请填写 Chat ID"},
        {K::Telegram, "ftp://mirror", "12:ab", "1", "服务器地址须以 http:// 或 https:// 开头"},
        {K::Telegram, "https://api.telegram.org", "12:ab", "1", ""},
    };
    for (const Case& c : cases) {
        AlertChannel ch = new_alert_channel(c.kind, {});
        ch.url = c.url;
        ch.secret = c.secret;
        ch.chat_id = c.chat;
        EXPECT_EQ(channel_problem(ch), c.problem) << c.url << " " << c.secret;
    }
}

TEST_F(AlertChannelsTest, SecretsOfAChannelCoverItsKeys) {
    AlertChannel f = new_alert_channel(AlertChannelKind::Feishu, {});
    f.url = "https://open.feishu.cn/open-apis/bot/v2/hook/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    f.secret = "feishu+sign/secret";
    const std::string said = redact("POST " + f.url +
                                        "?x=1 failed; sign key feishu%2Bsign%2Fsecret; id "
                                        "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
                                    channel_secrets(f));
    EXPECT_EQ(said, "POST ***?x=1 failed; sign key ***; id ***");
    EXPECT_EQ(redact("open-apis/bot/v2/hook", channel_secrets(f)), "open-apis/bot/v2/hook")
        << "the address's common words stay";
}

}  // namespace
}  // namespace krv

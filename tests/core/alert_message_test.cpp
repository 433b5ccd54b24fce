// What each alert channel sends: the address and the body in each service's documented
// form, byte for byte, the signatures of the signed robots for known secrets at a fixed
// time (the expected values computed independently with Python's hmac), and how the
// services' answers are read.

#include "krv_core/console/alert_message.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/fake_clock.h"

namespace krv {
namespace {

AlertAnswer http(int status, std::string body) {
    AlertAnswer a;
    a.http_status = status;
    a.body = std::move(body);
    return a;
}

AlertAnswer timed_out() {
    AlertAnswer a;
    a.timed_out = true;
    return a;
}

AlertAnswer network_error(std::string why) {
    AlertAnswer a;
    a.network_error = std::move(why);
    return a;
}

using test::FAKE_WALL_START;  // 2024-03-05 02:00:00 UTC, 10:00:00 in Beijing

constexpr char DING_SECRET[] = "SECd1c5d6d0f7a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6";
constexpr char FEISHU_SECRET[] = "kJ3pZ8qXyW2vT5sR";

MachineEvent restart_event() {
    MachineEvent e;
    e.time = FAKE_WALL_START;
    e.kind = MachineEventKind::WatchdogRestart;
    e.terminal = 3;
    e.text = "守护：已重启 MT5-3（第 1 次）";
    return e;
}

// The text every form carries, as JSON escapes it.
constexpr char TEXT_JSON[] =
    R"(【KorvelMT5多开管理器】守护重启\n终端：MT5-3\n时间：2024-03-05 10:00:00（北京时间）\n守护：已重启 MT5-3（第 1 次）)";

AlertChannel channel(AlertChannelKind kind, std::string url, std::string secret = {}, std::string chat = {}) {
    AlertChannel c;
    c.id = "ch1";
    c.name = "手机";
    c.kind = kind;
    c.url = std::move(url);
    c.secret = std::move(secret);
    c.chat_id = std::move(chat);
    return c;
}

TEST(AlertMessageTest, TextNamesTheEventTerminalTimeAndAction) {
    MachineEvent e = restart_event();
    e.action = "已重启";
    AlertMessage m = alert_message(e);
    m.held_back = 2;
    EXPECT_EQ(alert_text(m),
              "【KorvelMT5多开管理器】守护重启\n终端：MT5-3\n时间：2024-03-05 10:00:00（北京时间）\n"
              "守护：已重启 MT5-3（第 1 次）\n处理：已重启\n（此前另有 2 条同类提醒因过于频繁未发送）");
    e.terminal = 0;
    EXPECT_NE(alert_text(alert_message(e)).find("终端：整机\n"), std::string::npos);
}

TEST(AlertMessageTest, EachFormIsTheServicesOwn) {
    struct Case {
        const char* what;
        AlertChannel channel;
        std::string url;
        std::string body;
    };
    const Case cases[] = {
        {"企业微信",
         channel(AlertChannelKind::WeCom,
                 "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx"),
         "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx",
         std::string(R"({"msgtype":"text","text":{"content":")") + TEXT_JSON + R"("}})"},
        {"钉钉，不加签",
         channel(AlertChannelKind::DingTalk, "https://oapi.dingtalk.com/robot/send?access_token=abc123"),
         "https://oapi.dingtalk.com/robot/send?access_token=abc123",
         std::string(R"({"msgtype":"text","text":{"content":")") + TEXT_JSON + R"("}})"},
        {"钉钉，加签",
         channel(AlertChannelKind::DingTalk, "https://oapi.dingtalk.com/robot/send?access_token=abc123",
                 DING_SECRET),
         "https://oapi.dingtalk.com/robot/send?access_token=abc123&timestamp=1709604000400"
         "&sign=Yga%2FQb277X3VNe4%2BXkhPojbGXFGRZGIpUwcvmmc2Lek%3D",
         std::string(R"({"msgtype":"text","text":{"content":")") + TEXT_JSON + R"("}})"},
        {"飞书，不加签",
         channel(AlertChannelKind::Feishu, "https://open.feishu.cn/open-apis/bot/v2/hook/0f1e2d3c"),
         "https://open.feishu.cn/open-apis/bot/v2/hook/0f1e2d3c",
         std::string(R"({"msg_type":"text","content":{"text":")") + TEXT_JSON + R"("}})"},
        {"飞书，签名",
         channel(AlertChannelKind::Feishu, "https://open.feishu.cn/open-apis/bot/v2/hook/0f1e2d3c",
                 FEISHU_SECRET),
         "https://open.feishu.cn/open-apis/bot/v2/hook/0f1e2d3c",
         std::string(R"({"timestamp":"1709604000","sign":"xZ1es7csHDCTQ0QLp5DfqGrhf1w9YAiH9M1NiVp9Pkk=",)") +
             R"("msg_type":"text","content":{"text":")" + TEXT_JSON + R"("}})"},
        {"Telegram，数字 chat id",
         channel(AlertChannelKind::Telegram, "https://api.telegram.org/", "123456:ABC-DEF", "-1001234567890"),
         "https://api.telegram.org/bot123456:ABC-DEF/sendMessage",
         std::string(R"({"chat_id":-1001234567890,"text":")") + TEXT_JSON + R"("})"},
        {"Telegram，频道名",
         channel(AlertChannelKind::Telegram, "http://127.0.0.1:8080", "123456:ABC-DEF", "@desk"),
         "http://127.0.0.1:8080/bot123456:ABC-DEF/sendMessage",
         std::string(R"({"chat_id":"@desk","text":")") + TEXT_JSON + R"("})"},
        {"通用 Webhook", channel(AlertChannelKind::Webhook, "http://127.0.0.1:9000/hook"),
         "http://127.0.0.1:9000/hook",
         std::string(R"({"source":"KorvelMT5多开管理器","event":"watchdog_restart","title":"守护重启",)") +
             R"("terminal":3,"time":"2024-03-05 10:00:00","timestamp":1709604000,)" +
             R"("text":"守护：已重启 MT5-3（第 1 次）","action":"","held_back":0,"message":")" + TEXT_JSON +
             R"("})"},
    };
    for (const Case& c : cases) {
        // The signature's time is the send's, here 0.4 s after the event's whole second.
        const AlertRequest r =
            alert_request(c.channel, alert_message(restart_event()), FAKE_WALL_START + 0.4);
        EXPECT_EQ(r.url, c.url) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
    }
}

TEST(AlertMessageTest, SignaturesOfKnownSecrets) {
    EXPECT_EQ(dingtalk_sign(DING_SECRET, 1709604000000),
              "jYtHhbJnDp4OJrjE92jVO8ux%2B%2B2pYuGgHqof0tkaSxw%3D");
    EXPECT_EQ(dingtalk_sign("密钥", 1709604000000), "sOM1%2BuaBKlqbk%2F%2FVvTYn07PR5Ca7gjze90cth%2FWbzJw%3D");
    EXPECT_EQ(feishu_sign(FEISHU_SECRET, 1709604000), "xZ1es7csHDCTQ0QLp5DfqGrhf1w9YAiH9M1NiVp9Pkk=");
}

TEST(AlertMessageTest, AnswersAreReadPerService) {
    struct Case {
        AlertChannelKind kind;
        AlertAnswer answer;
        AlertOutcome outcome;
        const char* status;
    };
    using K = AlertChannelKind;
    using O = AlertOutcome;
    const Case cases[] = {
        {K::WeCom, http(200, R"({"errcode":0,"errmsg":"ok"})"), O::Sent, "HTTP 200，errcode 0（ok）"},
        {K::WeCom, http(200, R"({"errcode":93000,"errmsg":"invalid webhook url"})"), O::Failed,
         "HTTP 200，errcode 93000（invalid webhook url）"},
        {K::WeCom, http(200, R"({"errcode":45009,"errmsg":"api freq out of limit"})"), O::Retry,
         "HTTP 200，errcode 45009（api freq out of limit）"},
        {K::DingTalk, http(200, R"({"errcode":310000,"errmsg":"sign not match"})"), O::Failed,
         "HTTP 200，errcode 310000（sign not match）"},
        {K::DingTalk, http(200, R"({"errcode":130101,"errmsg":"send too fast"})"), O::Retry,
         "HTTP 200，errcode 130101（send too fast）"},
        {K::DingTalk, http(200, "<html>portal</html>"), O::Failed, "HTTP 200，应答不是机器人的格式"},
        // A code no robot gives is not told as another (wrapped) number.
        {K::WeCom, http(200, R"({"errcode":18446744073709551615,"errmsg":"?"})"), O::Failed,
         "HTTP 200，应答不是机器人的格式"},
        {K::Feishu, http(200, R"({"code":0,"data":{},"msg":"success"})"), O::Sent,
         "HTTP 200，code 0（success）"},
        {K::Feishu, http(200, R"({"StatusCode":0,"StatusMessage":"success"})"), O::Sent,
         "HTTP 200，code 0（success）"},
        {K::Feishu, http(200, R"({"code":19021,"msg":"sign match fail"})"), O::Failed,
         "HTTP 200，code 19021（sign match fail）"},
        {K::Telegram, http(200, R"({"ok":true,"result":{}})"), O::Sent, "HTTP 200，ok"},
        {K::Telegram, http(400, R"({"ok":false,"description":"chat not found"})"), O::Failed, "HTTP 400"},
        {K::Telegram, http(200, R"({"ok":false,"description":"chat not found"})"), O::Failed,
         "HTTP 200，chat not found"},
        {K::Webhook, http(204, ""), O::Sent, "HTTP 204"},
        {K::Webhook, http(404, "no"), O::Failed, "HTTP 404"},
        {K::Webhook, http(500, "boom"), O::Retry, "HTTP 500"},
        {K::Webhook, http(503, ""), O::Retry, "HTTP 503"},
        {K::Telegram, http(429, R"({"ok":false})"), O::Retry, "HTTP 429"},
        {K::WeCom, timed_out(), O::Retry, "超时（10 秒内无完整应答）"},
        {K::WeCom, network_error("Connection refused"), O::Retry, "网络错误：Connection refused"},
    };
    for (const Case& c : cases) {
        const AlertVerdict v = judge_answer(c.kind, c.answer);
        EXPECT_EQ(v.outcome, c.outcome) << c.status;
        EXPECT_EQ(v.status, c.status);
    }
}

}  // namespace
}  // namespace krv

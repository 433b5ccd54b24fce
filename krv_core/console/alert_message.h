#pragma once
// What one alert says and how each channel's service takes it: the request (address
// and JSON body) in the form each service documents, the signatures of the signed
// robots, and the reading of the service's answer as sent, worth another try, or
// failed for good.
//
// Forms:
// - 企业微信 group robot: POST {"msgtype":"text","text":{"content":…}} to its address.
// - 钉钉 group robot: the same body; signed, "&timestamp=<ms>&sign=<s>" is added to the
//   address, s the URL-encoded base64 of HMAC-SHA256 under the secret over
//   "<ms>\n<secret>".
// - 飞书 robot: POST {"msg_type":"text","content":{"text":…}}; signed, "timestamp"
//   (seconds, as text) and "sign" come first, sign the base64 of HMAC-SHA256 under the
//   key "<s>\n<secret>" over an empty message.
// - Telegram: POST {"chat_id":…,"text":…} to <server>/bot<token>/sendMessage.
// - Generic web hook: POST the event itself (alert_webhook_body).

#include <string>

#include "krv_core/console/alert_channels.h"
#include "krv_core/console/machine_event.h"

namespace krv {

// The whole send, a slow answer included, ends within this time.
inline constexpr int ALERT_TIMEOUT_MS = 10000;

// One alert: an event, or the panel's test message.
struct AlertMessage {
    std::string event;  // event_kind_key of the event, "test" for the test message
    std::string title;  // machine_event_kind_text, "测试消息"
    double time = 0;    // UNIX time of the event
    int terminal = 0;   // 0: the whole machine
    std::string text;
    std::string action;
    // Told after the text: same-kind alerts of this terminal that the rate limit held
    // back before this one.
    int held_back = 0;
};

AlertMessage alert_message(const MachineEvent& event);
AlertMessage test_alert_message(double now);

// The text the phone shows:
//   【KorvelMT5多开管理器】守护重启
//   终端：MT5-3
//   时间：2024-03-05 10:00:00（北京时间）
//   <text>
//   处理：<action>
std::string alert_text(const AlertMessage& m);

// The generic web hook's body: {"source","event","title","terminal","time" (Beijing
// time text),"timestamp" (UNIX seconds),"text","action","message" (alert_text)}.
std::string alert_webhook_body(const AlertMessage& m);

struct AlertRequest {
    std::string url;   // holds the channel's secrets: never shown or logged
    std::string body;  // UTF-8 JSON, sent as application/json
};

// The request for the channel at the UNIX time now (the signatures' timestamps).
AlertRequest alert_request(const AlertChannel& channel, const AlertMessage& m, double now);

// The signatures alone, for the exact forms above.
std::string dingtalk_sign(const std::string& secret, long long timestamp_ms);
std::string feishu_sign(const std::string& secret, long long timestamp_s);

// What came back from one send.
struct AlertAnswer {
    int http_status = 0;        // 0: no answer came
    std::string body;           // at most what the sender reads of it
    bool timed_out = false;     // no whole answer within the time limit
    std::string network_error;  // why no answer came, the network's words
};

enum class AlertOutcome {
    Sent,
    Retry,   // the server or the network may do better later
    Failed,  // the service refused the message: another try gets the same answer
};

struct AlertVerdict {
    AlertOutcome outcome = AlertOutcome::Failed;
    // "HTTP 200，errcode 0（ok）", "HTTP 500", "超时（10 秒）", "网络错误：…"; the
    // channel's secrets are not yet taken out.
    std::string status;
};

// Sent: HTTP 2xx and, for the robots and Telegram, the service's own success in the
// body (errcode 0, code 0, "ok": true). Retried: no answer, a time-out, HTTP 5xx or
// 429, or the robots' "too fast" codes. Everything else failed.
AlertVerdict judge_answer(AlertChannelKind kind, const AlertAnswer& answer);

}  // namespace krv

#include "krv_core/console/alert_message.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "krv_core/base/sha256.h"
#include "krv_core/console/event_log.h"
#include "krv_core/text/web_text.h"

namespace krv {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view APP_TITLE = "KorvelMT5多开管理器";

// The robots' codes for "too many messages": the next try a little later goes through.
constexpr long long WECOM_TOO_FAST = 45009;
constexpr long long DINGTALK_TOO_FAST = 130101;
constexpr long long FEISHU_TOO_FAST = 9499;

std::string_view digest_view(const Sha256Digest& d) {
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

std::string terminal_text(int terminal) {
    return terminal > 0 ? "MT5-" + std::to_string(terminal) : std::string("整机");
}

// A chat id of digits (a negative one for groups) goes as a number, as the API's own
// examples give it; a "@channel" name as text.
Json chat_id_value(const std::string& chat_id) {
    const std::string_view digits = chat_id.starts_with('-') ? std::string_view(chat_id).substr(1) : chat_id;
    const bool number = !digits.empty() && digits.size() <= 18 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (number)
        return std::stoll(chat_id);
    return chat_id;
}

// The body's own success field; absent when the body is not JSON of that form. A code
// beyond a long long is no robot's, and would otherwise be told as another number.
std::optional<long long> service_code(const Json& doc, const char* key) {
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_number_integer())
        return std::nullopt;
    const Json& code = doc[key];
    if (code.is_number_unsigned() &&
        code.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return code.get<long long>();
}

std::string message_of(const Json& doc, const char* key) {
    if (doc.is_object() && doc.contains(key) && doc[key].is_string())
        return doc[key].get<std::string>();
    return {};
}

}  // namespace

AlertMessage alert_message(const MachineEvent& event) {
    AlertMessage m;
    m.event = std::string(event_kind_key(event.kind));
    m.title = std::string(machine_event_kind_text(event.kind));
    m.time = event.time;
    m.terminal = event.terminal;
    m.text = event.text;
    m.action = event.action;
    return m;
}

AlertMessage test_alert_message(double now) {
    AlertMessage m;
    m.event = "test";
    m.title = "测试消息";
    m.time = now;
    m.text = "这是一条测试消息：消息提醒已设置好，本机的事件将发送到这里。";
    return m;
}

std::string alert_text(const AlertMessage& m) {
    std::string out = "【" + std::string(APP_TITLE) + "】" + m.title + "\n";
    out += "终端：" + terminal_text(m.terminal) + "\n";
    out += "时间：" + beijing_time_text(m.time) + "（北京时间）\n";
    out += m.text;
    if (!m.action.empty())
        out += "\n处理：" + m.action;
    if (m.held_back > 0)
        out += "\n（此前另有 " + std::to_string(m.held_back) + " 条同类提醒因过于频繁未发送）";
    return out;
}

std::string alert_webhook_body(const AlertMessage& m) {
    Json doc;
    doc["source"] = std::string(APP_TITLE);
    doc["event"] = m.event;
    doc["title"] = m.title;
    doc["terminal"] = m.terminal;
    doc["time"] = beijing_time_text(m.time);
    doc["timestamp"] = static_cast<long long>(std::floor(m.time));
    doc["text"] = m.text;
    doc["action"] = m.action;
    doc["held_back"] = m.held_back;
    doc["message"] = alert_text(m);
    return doc.dump();
}

std::string dingtalk_sign(const std::string& secret, long long timestamp_ms) {
    const std::string to_sign = std::to_string(timestamp_ms) + "\n" + secret;
    return text::url_encode(text::base64(digest_view(hmac_sha256(secret, to_sign))));
}

std::string feishu_sign(const std::string& secret, long long timestamp_s) {
    const std::string key = std::to_string(timestamp_s) + "\n" + secret;
    return text::base64(digest_view(hmac_sha256(key, "")));
}

AlertRequest alert_request(const AlertChannel& channel, const AlertMessage& m, double now) {
    AlertRequest r;
    const std::string text = alert_text(m);
    switch (channel.kind) {
        case AlertChannelKind::Webhook:
            r.url = channel.url;
            r.body = alert_webhook_body(m);
            break;
        case AlertChannelKind::WeCom:
        case AlertChannelKind::DingTalk: {
            r.url = channel.url;
            Json doc;
            doc["msgtype"] = "text";
            doc["text"]["content"] = text;
            r.body = doc.dump();
            if (channel.kind == AlertChannelKind::DingTalk && !channel.secret.empty()) {
                const long long ms = std::llround(now * 1000.0);
                r.url += (r.url.find('?') == std::string::npos ? "?" : "&");
                r.url += "timestamp=" + std::to_string(ms) + "&sign=" + dingtalk_sign(channel.secret, ms);
            }
            break;
        }
        case AlertChannelKind::Feishu: {
            r.url = channel.url;
            Json doc;
            if (!channel.secret.empty()) {
                const auto s = static_cast<long long>(std::floor(now));
                doc["timestamp"] = std::to_string(s);
                doc["sign"] = feishu_sign(channel.secret, s);
            }
            doc["msg_type"] = "text";
            doc["content"]["text"] = text;
            r.body = doc.dump();
            break;
        }
        case AlertChannelKind::Telegram: {
            std::string base = channel.url;
            while (base.ends_with('/'))
                base.pop_back();
            r.url = base + "/bot" + channel.secret + "/sendMessage";
            Json doc;
            doc["chat_id"] = chat_id_value(channel.chat_id);
            doc["text"] = text;
            r.body = doc.dump();
            break;
        }
    }
    return r;
}

AlertVerdict judge_answer(AlertChannelKind kind, const AlertAnswer& a) {
    if (a.timed_out)
        return {AlertOutcome::Retry,
                "超时（" + std::to_string(ALERT_TIMEOUT_MS / 1000) + " 秒内无完整应答）"};
    if (a.http_status == 0)
        return {AlertOutcome::Retry,
                "网络错误：" + (a.network_error.empty() ? std::string("无应答") : a.network_error)};
    std::string status = "HTTP " + std::to_string(a.http_status);
    if (a.http_status >= 500 || a.http_status == 429)
        return {AlertOutcome::Retry, status};
    if (a.http_status < 200 || a.http_status >= 300)
        return {AlertOutcome::Failed, status};
    if (kind == AlertChannelKind::Webhook)
        return {AlertOutcome::Sent, status};

    const Json doc = Json::parse(a.body, nullptr, false);
    switch (kind) {
        case AlertChannelKind::WeCom:
        case AlertChannelKind::DingTalk: {
            const auto code = service_code(doc, "errcode");
            if (!code)
                return {AlertOutcome::Failed, status + "，应答不是机器人的格式"};
            status += "，errcode " + std::to_string(*code) + "（" + message_of(doc, "errmsg") + "）";
            if (*code == 0)
                return {AlertOutcome::Sent, status};
            const long long too_fast = kind == AlertChannelKind::WeCom ? WECOM_TOO_FAST : DINGTALK_TOO_FAST;
            return {*code == too_fast ? AlertOutcome::Retry : AlertOutcome::Failed, status};
        }
        case AlertChannelKind::Feishu: {
            // Older robots answer {"StatusCode":0,"StatusMessage":"success"}.
            auto code = service_code(doc, "code");
            std::string msg = message_of(doc, "msg");
            if (!code) {
                code = service_code(doc, "StatusCode");
                msg = message_of(doc, "StatusMessage");
            }
            if (!code)
                return {AlertOutcome::Failed, status + "，应答不是机器人的格式"};
            status += "，code " + std::to_string(*code) + "（" + msg + "）";
            if (*code == 0)
                return {AlertOutcome::Sent, status};
            return {*code == FEISHU_TOO_FAST ? AlertOutcome::Retry : AlertOutcome::Failed, status};
        }
        case AlertChannelKind::Telegram: {
            if (doc.is_object() && doc.contains("ok") && doc["ok"].is_boolean() && doc["ok"].get<bool>())
                return {AlertOutcome::Sent, status + "，ok"};
            return {AlertOutcome::Failed,
                    status + "，" +
                        (message_of(doc, "description").empty() ? std::string("应答不是 ok")
                                                                : message_of(doc, "description"))};
        }
        case AlertChannelKind::Webhook:
            break;
    }
    return {AlertOutcome::Sent, status};
}

}  // namespace krv

// The answers of the alert services (the robots of 企业微信, 钉钉 and 飞书, Telegram's
// bot API, any web hook) to one send: whatever the server or the network gives, the
// reading throws nothing and says exactly one of sent, worth another try or failed, by
// the rules of each service; the status tells the service's code as it carried it; and
// the texts that reach the history and the screen hold none of the channel's secrets.
//
// Input: one byte for the channel kind (its high bit: the send timed out), two for the
// HTTP status (0: no answer came), then the answer's body, which is also the network's
// words when no answer came.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/console/alert_channels.h"
#include "krv_core/console/alert_dispatch.h"
#include "krv_core/console/alert_message.h"
#include "krv_core/text/encoding.h"
#include "support/fuzz_check.h"

namespace {

using krv::AlertChannelKind;
using krv::AlertOutcome;
using krv::fuzz::shown;
using Json = nlohmann::json;

constexpr AlertChannelKind KINDS[] = {AlertChannelKind::Webhook, AlertChannelKind::WeCom,
                                      AlertChannelKind::DingTalk, AlertChannelKind::Feishu,
                                      AlertChannelKind::Telegram};

// A channel of the kind whose secrets a hostile or echoing server may give back.
krv::AlertChannel channel_of(AlertChannelKind kind) {
    krv::AlertChannel c;
    c.kind = kind;
    c.name = "fuzz";
    switch (kind) {
        case AlertChannelKind::Webhook:
            c.url = "https://hooks.example.com/alerts/4f1c2a9e7b3d4e5f8a6b";
            break;
        case AlertChannelKind::WeCom:
            c.url =
                "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7xxx-4bc4-97a0-0ec2sifa5aaa";
            break;
        case AlertChannelKind::DingTalk:
            c.url = "https://oapi.dingtalk.com/robot/send?access_token=1f0e9d8c7b6a5f4e3d2c1b0a";
            c.secret = "SEC1f0e9d8c7b6a5f4e3d2c1b0a99";
            break;
        case AlertChannelKind::Feishu:
            c.url = "https://open.feishu.cn/open-apis/bot/v2/hook/2b7e7a3c-1d5f-4c2e-9a1b-3c4d5e6f7a8b";
            c.secret = "qwertyuiopasdfgh";
            break;
        case AlertChannelKind::Telegram:
            c.url = std::string(krv::TELEGRAM_API);
            c.secret = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw";
            c.chat_id = "-1001234567890";
            break;
    }
    return c;
}

// The service's code member as the body carries it: a JSON integer that a long long
// holds (a larger one is no service's code).
std::optional<Json> carried_code(const Json& doc, const char* key) {
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_number_integer())
        return std::nullopt;
    const Json& code = doc[key];
    if (code.is_number_unsigned() && code.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return code;
}

bool is_zero(const Json& code) {
    return code.is_number_unsigned() ? code.get<std::uint64_t>() == 0 : code.get<std::int64_t>() == 0;
}

bool is_code(const Json& code, long long value) {
    return code.is_number_unsigned()
               ? value >= 0 && code.get<std::uint64_t>() == static_cast<std::uint64_t>(value)
               : code.get<std::int64_t>() == value;
}

// The code the robot gave, as the reading should judge it: absent when the body is not
// of the robot's form.
std::optional<Json> robot_code(AlertChannelKind kind, const Json& doc) {
    if (kind != AlertChannelKind::Feishu)
        return carried_code(doc, "errcode");
    if (auto code = carried_code(doc, "code"))
        return code;
    return carried_code(doc, "StatusCode");
}

void check_verdict(AlertChannelKind kind, const krv::AlertAnswer& a, const krv::AlertVerdict& v) {
    const std::string seen =
        "status " + std::to_string(a.http_status) + ", body " + shown(a.body) + ": " + shown(v.status);
    KRV_FUZZ_CHECK_MSG(v.outcome == AlertOutcome::Sent || v.outcome == AlertOutcome::Retry ||
                           v.outcome == AlertOutcome::Failed,
                       seen);
    KRV_FUZZ_CHECK_MSG(!v.status.empty(), seen);
    if (a.timed_out || a.http_status == 0 || a.http_status >= 500 || a.http_status == 429) {
        KRV_FUZZ_CHECK_MSG(v.outcome == AlertOutcome::Retry, seen);
        return;
    }
    KRV_FUZZ_CHECK_MSG(v.status.starts_with("HTTP " + std::to_string(a.http_status)), seen);
    if (a.http_status < 200 || a.http_status >= 300) {
        KRV_FUZZ_CHECK_MSG(v.outcome == AlertOutcome::Failed, seen);
        return;
    }
    if (kind == AlertChannelKind::Webhook) {
        KRV_FUZZ_CHECK_MSG(v.outcome == AlertOutcome::Sent, seen);
        return;
    }
    const Json doc = Json::parse(a.body, nullptr, false);
    if (kind == AlertChannelKind::Telegram) {
        const bool ok = doc.is_object() && doc.contains("ok") && doc["ok"] == true;
        KRV_FUZZ_CHECK_MSG(v.outcome == (ok ? AlertOutcome::Sent : AlertOutcome::Failed), seen);
        return;
    }
    const std::optional<Json> code = robot_code(kind, doc);
    if (!code) {
        KRV_FUZZ_CHECK_MSG(v.outcome == AlertOutcome::Failed, seen);
        return;
    }
    // The code is told as the body gave it, never wrapped into another number.
    KRV_FUZZ_CHECK_MSG(v.status.find("code " + code->dump() + "（") != std::string::npos, seen);
    const long long too_fast = kind == AlertChannelKind::WeCom      ? 45009
                               : kind == AlertChannelKind::DingTalk ? 130101
                                                                    : 9499;
    const AlertOutcome expected = is_zero(*code)             ? AlertOutcome::Sent
                                  : is_code(*code, too_fast) ? AlertOutcome::Retry
                                                             : AlertOutcome::Failed;
    KRV_FUZZ_CHECK_MSG(v.outcome == expected, seen);
}

void check_no_secret(const std::vector<std::string>& secrets, const std::string& text) {
    for (const std::string& s : secrets) {
        if (s.find('*') == std::string::npos)
            KRV_FUZZ_CHECK_MSG(text.find(s) == std::string::npos, shown(s) + " shown in " + shown(text));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const AlertChannelKind kind = KINDS[(data[0] & 0x7F) % std::size(KINDS)];
    krv::AlertAnswer answer;
    answer.timed_out = (data[0] & 0x80) != 0;
    answer.http_status = ((data[1] << 8) | data[2]) % 1000;
    answer.body.assign(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (answer.http_status == 0)
        answer.network_error = answer.body;

    const krv::AlertVerdict verdict = krv::judge_answer(kind, answer);
    check_verdict(kind, answer, verdict);
    // The service's own words reach the status only as JSON text: valid UTF-8.
    if (krv::text::is_valid_utf8(answer.network_error))
        KRV_FUZZ_CHECK_MSG(krv::text::is_valid_utf8(verdict.status), shown(verdict.status));

    // What the history and the settings panel show: no secret of the channel, nor of
    // the address as it was sent with its signature.
    const krv::AlertChannel channel = channel_of(kind);
    const krv::AlertRequest request = krv::alert_request(channel, krv::test_alert_message(1.7e9), 1.7e9);
    const std::vector<std::string> secrets = krv::send_secrets(channel, request.url);
    check_no_secret(secrets, krv::redact(verdict.status, secrets));
    const std::string shown_text = krv::test_result_text(channel, request.url, answer);
    KRV_FUZZ_CHECK_MSG(
        shown_text.starts_with(verdict.outcome == AlertOutcome::Sent ? "发送成功：" : "发送失败："),
        shown(shown_text));
    check_no_secret(secrets, shown_text);
    return 0;
}

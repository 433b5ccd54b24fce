#include "krv_core/console/alert_channels.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/web_text.h"

namespace krv {

namespace {

using Json = nlohmann::json;

struct KindName {
    AlertChannelKind kind;
    std::string_view key;
    std::string_view text;
};

constexpr std::array<KindName, 5> CHANNEL_KINDS = {{
    {AlertChannelKind::Webhook, "webhook", "通用 Webhook（JSON）"},
    {AlertChannelKind::WeCom, "wecom", "企业微信群机器人"},
    {AlertChannelKind::DingTalk, "dingtalk", "钉钉群机器人"},
    {AlertChannelKind::Feishu, "feishu", "飞书机器人"},
    {AlertChannelKind::Telegram, "telegram", "Telegram 机器人"},
}};

struct EventName {
    MachineEventKind kind;
    std::string_view key;
};

constexpr std::array<EventName, 11> EVENT_KINDS = {{
    {MachineEventKind::GuardFired, "guard_fired"},
    {MachineEventKind::GuardReceipt, "guard_receipt"},
    {MachineEventKind::AlarmRaised, "alarm_raised"},
    {MachineEventKind::AlarmAcknowledged, "alarm_acknowledged"},
    {MachineEventKind::WatchdogRestart, "watchdog_restart"},
    {MachineEventKind::WatchdogGaveUp, "watchdog_gave_up"},
    {MachineEventKind::TerminalFrozen, "terminal_frozen"},
    {MachineEventKind::ExpertStopped, "expert_stopped"},
    {MachineEventKind::PreventiveRestart, "preventive_restart"},
    {MachineEventKind::AlertSent, "alert_sent"},
    {MachineEventKind::AlertFailed, "alert_failed"},
}};

// Shorter parts of an address are no key: "send", "open-apis", "v2", "webhook".
constexpr std::size_t MIN_SECRET_PART = 16;
constexpr std::size_t MIN_SECRET_VALUE = 6;

std::string damaged_problem(std::string_view why) {
    return "消息提醒设置文件 " + std::string(ALERT_CHANNELS_FILE) + " " + std::string(why) +
           "，本次不发送任何提醒；下次保存前原文件将另存为 " +
           kept_aside_name(std::string(ALERT_CHANNELS_FILE));
}

bool web_address(std::string_view url) {
    return (url.starts_with("http://") || url.starts_with("https://")) &&
           url.find_first_of(" \t\r\n") == std::string_view::npos && url.size() > 8;
}

// A stored secret: protected text is unprotected, a plain one (a hand-edited file) is
// taken as it stands. Absent when it is protected but not for this user.
std::optional<std::string> read_secret(const std::string& stored) {
    if (stored.rfind(os::SECRET_PREFIX, 0) != 0)
        return stored;
    return os::unprotect_secret(stored);
}

struct Parsed {
    std::vector<AlertChannel> channels;
    bool whole = true;          // every member as save_alert_channels writes it
    bool secrets_lost = false;  // a secret of another user or PC
};

std::optional<Parsed> parse_channels(std::string_view bytes) {
    const Json doc = Json::parse(bytes, nullptr, false);
    if (!doc.is_object() || !doc.contains("channels") || !doc["channels"].is_array())
        return std::nullopt;
    Parsed parsed;
    for (const Json& row : doc["channels"]) {
        if (!row.is_object())
            return std::nullopt;
        AlertChannel c;
        const auto text = [&](const char* key, std::string& out) {
            if (!row.contains(key))
                return;
            if (row[key].is_string())
                out = row[key].get<std::string>();
            else
                parsed.whole = false;
        };
        std::string kind;
        text("kind", kind);
        const auto k = channel_kind_from_key(kind);
        if (!k)
            return std::nullopt;
        c.kind = *k;
        text("id", c.id);
        text("name", c.name);
        text("chat_id", c.chat_id);
        if (row.contains("enabled")) {
            if (row["enabled"].is_boolean())
                c.enabled = row["enabled"].get<bool>();
            else
                parsed.whole = false;
        }
        for (const char* key : {"url", "secret"}) {
            std::string stored;
            text(key, stored);
            const auto plain = read_secret(stored);
            if (!plain) {
                parsed.secrets_lost = true;
                c.enabled = false;
            }
            (std::string_view(key) == "url" ? c.url : c.secret) = plain.value_or("");
        }
        if (row.contains("events")) {
            if (!row["events"].is_array()) {
                parsed.whole = false;
            } else {
                for (const Json& e : row["events"]) {
                    const auto ek = e.is_string() ? event_kind_from_key(e.get<std::string>()) : std::nullopt;
                    const auto& allowed = alertable_kinds();
                    if (ek && std::find(allowed.begin(), allowed.end(), *ek) != allowed.end())
                        c.events.insert(*ek);
                    else
                        parsed.whole = false;
                }
            }
        }
        const bool id_taken = std::any_of(parsed.channels.begin(), parsed.channels.end(),
                                          [&](const AlertChannel& o) { return o.id == c.id; });
        if (c.id.empty() || id_taken) {
            c.id = new_alert_channel(c.kind, parsed.channels).id;
            parsed.whole = false;
        }
        parsed.channels.push_back(std::move(c));
    }
    return parsed;
}

std::optional<std::string> channels_text(const std::vector<AlertChannel>& channels) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AlertChannel& c : channels) {
        nlohmann::ordered_json row;
        row["id"] = c.id;
        row["name"] = c.name;
        row["kind"] = std::string(channel_kind_key(c.kind));
        row["enabled"] = c.enabled;
        for (const auto& [key, plain] : {std::pair{"url", &c.url}, std::pair{"secret", &c.secret}}) {
            if (plain->empty()) {
                row[key] = "";
                continue;
            }
            const auto stored = os::protect_secret(*plain);
            if (!stored)
                return std::nullopt;
            row[key] = *stored;
        }
        row["chat_id"] = c.chat_id;
        nlohmann::ordered_json events = nlohmann::ordered_json::array();
        for (const MachineEventKind k : alertable_kinds())
            if (c.events.count(k))
                events.push_back(std::string(event_kind_key(k)));
        row["events"] = std::move(events);
        list.push_back(std::move(row));
    }
    nlohmann::ordered_json doc;
    doc["channels"] = std::move(list);
    return doc.dump(2) + "\r\n";
}

// The parts of an address where robots keep their keys: query values ("?key=…",
// "?access_token=…") and long path parts (".../hook/<id>", "/bot<token>/"). The host is
// no secret, and hiding it would hide where a failure came from.
std::vector<std::string> address_parts(std::string_view url) {
    std::vector<std::string> parts;
    const std::size_t scheme = url.find("://");
    const std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::size_t i = rest.find_first_of("/?");
    char before = 0;
    while (i != std::string_view::npos && i < rest.size()) {
        before = rest[i];
        const std::size_t start = i + 1;
        const std::size_t end = rest.find_first_of("/?&=#", start);
        const std::string_view part =
            rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const bool value = before == '=';
        if (part.size() >= (value ? MIN_SECRET_VALUE : MIN_SECRET_PART))
            parts.emplace_back(part);
        i = end;
    }
    return parts;
}

}  // namespace

const std::vector<MachineEventKind>& alertable_kinds() {
    static const std::vector<MachineEventKind> kinds = {
        MachineEventKind::GuardFired,        MachineEventKind::GuardReceipt,
        MachineEventKind::AlarmRaised,       MachineEventKind::AlarmAcknowledged,
        MachineEventKind::WatchdogRestart,   MachineEventKind::WatchdogGaveUp,
        MachineEventKind::TerminalFrozen,    MachineEventKind::ExpertStopped,
        MachineEventKind::PreventiveRestart,
    };
    return kinds;
}

std::string_view channel_kind_key(AlertChannelKind kind) {
    for (const KindName& k : CHANNEL_KINDS)
        if (k.kind == kind)
            return k.key;
    return "webhook";
}

std::optional<AlertChannelKind> channel_kind_from_key(std::string_view key) {
    for (const KindName& k : CHANNEL_KINDS)
        if (k.key == key)
            return k.kind;
    return std::nullopt;
}

std::string_view channel_kind_text(AlertChannelKind kind) {
    for (const KindName& k : CHANNEL_KINDS)
        if (k.kind == kind)
            return k.text;
    return "Webhook";
}

std::string_view event_kind_key(MachineEventKind kind) {
    for (const EventName& e : EVENT_KINDS)
        if (e.kind == kind)
            return e.key;
    return "event";
}

std::optional<MachineEventKind> event_kind_from_key(std::string_view key) {
    for (const EventName& e : EVENT_KINDS)
        if (e.key == key)
            return e.kind;
    return std::nullopt;
}

AlertChannel new_alert_channel(AlertChannelKind kind, const std::vector<AlertChannel>& channels) {
    AlertChannel c;
    c.kind = kind;
    const auto taken = [&](const std::string& id) {
        return std::any_of(channels.begin(), channels.end(),
                           [&](const AlertChannel& o) { return o.id == id; });
    };
    int n = 1;
    while (taken("ch" + std::to_string(n)))
        ++n;
    c.id = "ch" + std::to_string(n);
    int same = 1;
    for (const AlertChannel& o : channels)
        same += o.kind == kind ? 1 : 0;
    c.name = std::string(channel_kind_text(kind)) + " " + std::to_string(same);
    if (kind == AlertChannelKind::Telegram)
        c.url = std::string(TELEGRAM_API);
    c.events.insert(alertable_kinds().begin(), alertable_kinds().end());
    return c;
}

std::string channel_problem(const AlertChannel& c) {
    if (c.name.empty())
        return "请填写名称";
    if (c.kind == AlertChannelKind::Telegram) {
        if (c.secret.empty())
            return "请填写 Bot Token";
        if (c.secret.find_first_of("/?#& \t\r\n") != std::string::npos)
            return "Bot Token 格式不正确";
        if (c.chat_id.empty())
            return "请填写 Chat ID";
        if (!web_address(c.url))
            return "服务器地址须以 http:// 或 https:// 开头";
        return {};
    }
    if (c.url.empty())
        return "请填写 Webhook 地址";
    if (!web_address(c.url))
        return "Webhook 地址须以 http:// 或 https:// 开头，且不含空格";
    return {};
}

std::string alert_channels_path() {
    return winpath::join(os::app_dir(), std::string(ALERT_CHANNELS_FILE));
}

AlertChannelsLoad load_alert_channels() {
    const std::string path = alert_channels_path();
    if (!os::exists(path))
        return {};
    const auto bytes = os::read_file(path);
    if (!bytes)
        return {{}, damaged_problem("无法读取（" + bytes.status().message + "）")};
    auto parsed = parse_channels(*bytes);
    if (!parsed)
        return {{}, damaged_problem("不是有效的设置")};
    if (!parsed->whole)
        return {{}, damaged_problem("有无效的项")};
    AlertChannelsLoad out{std::move(parsed->channels), {}};
    if (parsed->secrets_lost)
        out.problem =
            "消息提醒设置中有密钥无法在本机解密（文件来自其他电脑或用户），相关通道已停用，请重新填写";
    return out;
}

os::Status save_alert_channels(const std::vector<AlertChannel>& channels) {
    const auto text = channels_text(channels);
    if (!text)
        return os::Status::failure(os::Err::other, "密钥无法加密保存，消息提醒设置未保存");
    const std::string path = alert_channels_path();
    bool unreadable = false;
    if (os::exists(path)) {
        const auto bytes = os::read_file(path);
        const auto parsed = bytes ? parse_channels(*bytes) : std::nullopt;
        unreadable = !parsed || !parsed->whole;
    }
    return save_settings_file(path, *text, unreadable);
}

std::vector<std::string> channel_secrets(const AlertChannel& c) {
    std::vector<std::string> out;
    const auto add = [&](const std::string& s) {
        if (s.empty())
            return;
        out.push_back(s);
        const std::string encoded = text::url_encode(s);
        if (encoded != s)
            out.push_back(encoded);
    };
    // The Telegram server's address is no secret, unless a mirror keeps a key in it.
    if (c.kind != AlertChannelKind::Telegram || c.url != TELEGRAM_API)
        add(c.url);
    add(c.secret);
    for (const std::string& part : address_parts(c.url))
        add(part);
    return out;
}

std::string redact(std::string text, std::vector<std::string> secrets) {
    // Longer first, so that a secret inside another is not left half shown.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& s : secrets) {
        if (s.empty())
            continue;
        for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 3))
            text.replace(at, s.size(), "***");
    }
    return text;
}

}  // namespace krv

#pragma once
// The alert channels: where the console sends what it notices while nobody is at the
// PC (a generic JSON web hook, the group robots of 企业微信, 钉钉 and 飞书, a Telegram
// bot), and which events each one takes. Nothing is sent while no channel is set.
//
// The channels live in alert_channels.json beside the program, a file of their own so
// that config.json keeps its form. The robot addresses carry their keys and the signing
// secrets and bot tokens are secrets: both are stored protected for the current user
// (os::protect_secret, as the ledger's passwords) and never written in the clear; a
// save that cannot protect them writes nothing. A file that cannot be read sends
// nothing and is kept aside (kept_aside.h) before the next save writes over it.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/console/machine_event.h"
#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view ALERT_CHANNELS_FILE = "alert_channels.json";
inline constexpr std::string_view TELEGRAM_API = "https://api.telegram.org";

enum class AlertChannelKind {
    Webhook,   // a JSON POST of the event to any address
    WeCom,     // 企业微信 group robot
    DingTalk,  // 钉钉 group robot, optionally signed
    Feishu,    // 飞书 robot, optionally signed
    Telegram,  // a Telegram bot's sendMessage
};

struct AlertChannel {
    std::string id;  // stable within the file, so that a queued alert follows its channel
    std::string name;
    AlertChannelKind kind = AlertChannelKind::Webhook;
    bool enabled = true;
    // The address: the hook or the robot's address with its key; for Telegram the API
    // server (TELEGRAM_API unless the trader goes through a mirror). A secret.
    std::string url;
    // 钉钉 and 飞书: the signing secret, empty for an unsigned robot; Telegram: the bot
    // token. A secret.
    std::string secret;
    std::string chat_id;  // Telegram only
    std::set<MachineEventKind> events;

    bool operator==(const AlertChannel&) const = default;
};

// The kinds a channel can take: every kind the console notices, but not the alerts'
// own outcomes, which would only feed back into the channels.
const std::vector<MachineEventKind>& alertable_kinds();

// Stable names of the channel kinds and the event kinds in the file.
std::string_view channel_kind_key(AlertChannelKind kind);
std::optional<AlertChannelKind> channel_kind_from_key(std::string_view key);
std::string_view event_kind_key(MachineEventKind kind);
std::optional<MachineEventKind> event_kind_from_key(std::string_view key);
// "企业微信群机器人" and the like, as the panel lists the kinds.
std::string_view channel_kind_text(AlertChannelKind kind);

// A new channel of the kind with every alertable event chosen, enabled, named
// "<kind text> <n>", its id unused among channels.
AlertChannel new_alert_channel(AlertChannelKind kind, const std::vector<AlertChannel>& channels);

// What is missing or wrong for the channel to send, in Chinese; empty when it can.
std::string channel_problem(const AlertChannel& channel);

// <app dir>\alert_channels.json
std::string alert_channels_path();

struct AlertChannelsLoad {
    std::vector<AlertChannel> channels;
    // Empty when the file was fine or missing; otherwise why it was not taken whole.
    std::string problem;
};

// Missing: no channels. A file that is not what save_alert_channels writes: no channels
// and the problem. A channel whose secret cannot be unprotected here (the file came
// from another user or PC) loads with that secret empty, disabled, and the problem.
// A value stored in the clear (a hand-edited file) is taken as it stands.
AlertChannelsLoad load_alert_channels();

// Writes the channels through a temporary file, every secret protected. A file there
// that load_alert_channels could not take is kept aside first; when that fails, or a
// secret cannot be protected, nothing is written and the status says why.
[[nodiscard]] os::Status save_alert_channels(const std::vector<AlertChannel>& channels);

// The sensitive strings of a channel: its address and secret, the key-like parts of
// the address (query values, the hook's last path part) and their URL-encoded forms.
std::vector<std::string> channel_secrets(const AlertChannel& channel);
// The text with each of the secrets replaced by "***", for anything that came from the
// network or the channel before it reaches a log line, the history or the screen.
std::string redact(std::string text, std::vector<std::string> secrets);

}  // namespace krv

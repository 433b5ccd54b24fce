#include "krv_core/console/alert_dispatch.h"

#include <algorithm>

namespace krv {

namespace {

// How much of a test answer's body the panel shows.
constexpr std::size_t TEST_BODY_SHOWN = 300;

std::pair<int, int> rate_key(const MachineEvent& e) {
    return {static_cast<int>(e.kind), e.terminal};
}

std::string about(const std::string& channel_name, const AlertMessage& m) {
    return channel_name + "（" + m.title + (m.terminal > 0 ? "，MT5-" + std::to_string(m.terminal) : "") +
           "）";
}

bool alertable(MachineEventKind kind) {
    const auto& kinds = alertable_kinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The text cut at a whole UTF-8 character.
std::string utf8_prefix(const std::string& text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "…";
}

}  // namespace

AlertDispatcher::AlertDispatcher(Clock clock, AlertPolicy policy)
    : clock_(std::move(clock)), policy_(std::move(policy)) {}

const AlertChannel* AlertDispatcher::channel(const std::string& id) const {
    const auto it =
        std::find_if(channels_.begin(), channels_.end(), [&](const AlertChannel& c) { return c.id == id; });
    return it == channels_.end() ? nullptr : &*it;
}

bool AlertDispatcher::takes(const AlertChannel& c, const std::string& event_key) const {
    if (!c.enabled || !channel_problem(c).empty())
        return false;
    const auto kind = event_kind_from_key(event_key);
    return kind && c.events.count(*kind) != 0;
}

void AlertDispatcher::set_channels(std::vector<AlertChannel> channels) {
    // A channel whose address or secret changed is a new one for the hourly failure
    // report: the trader who mended it hears at once whether it still fails.
    for (const AlertChannel& c : channels) {
        const AlertChannel* before = channel(c.id);
        if (before && (before->kind != c.kind || before->url != c.url || before->secret != c.secret))
            failing_.erase(c.id);
    }
    channels_ = std::move(channels);
    std::erase_if(jobs_, [&](const Job& j) {
        const AlertChannel* c = channel(j.channel_id);
        return !j.on_way && (!c || !takes(*c, j.message.event));
    });
    std::erase_if(failing_, [&](const auto& entry) { return channel(entry.first) == nullptr; });
}

bool AlertDispatcher::rate_limited(const MachineEvent& event, AlertMessage& m, double now) {
    std::deque<double>& times = recent_[rate_key(event)];
    while (!times.empty() && (now - times.front() >= policy_.rate_window || now < times.front()))
        times.pop_front();
    if (static_cast<int>(times.size()) >= policy_.rate_max) {
        ++held_back_[rate_key(event)];
        return true;
    }
    times.push_back(now);
    m.held_back = std::exchange(held_back_[rate_key(event)], 0);
    return false;
}

void AlertDispatcher::on_event(const MachineEvent& event) {
    if (!alertable(event.kind))
        return;
    const std::string key(event_kind_key(event.kind));
    std::vector<const AlertChannel*> targets;
    for (const AlertChannel& c : channels_)
        if (takes(c, key))
            targets.push_back(&c);
    if (targets.empty())
        return;
    const double now = clock_.mono();
    AlertMessage m = alert_message(event);
    if (rate_limited(event, m, now))
        return;
    for (const AlertChannel* c : targets)
        enqueue(*c, m, now);
}

void AlertDispatcher::enqueue(const AlertChannel& c, const AlertMessage& m, double now) {
    if (jobs_.size() >= policy_.queue_max) {
        const auto oldest = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.on_way; });
        if (oldest == jobs_.end())
            return;  // every slot is on its way; cannot happen with a queue larger than the channels
        const Job dropped = *oldest;
        jobs_.erase(oldest);
        failed(dropped, "待发送的提醒过多，最早的一条未发送");
    }
    Job j;
    j.id = next_id_++;
    j.channel_id = c.id;
    j.channel_name = c.name;
    j.message = m;
    j.due = now;
    jobs_.push_back(std::move(j));
}

std::vector<AlertSend> AlertDispatcher::take_due() {
    const double now = clock_.mono();
    std::vector<AlertSend> out;
    std::vector<std::string> busy;
    for (const Job& j : jobs_)
        if (j.on_way)
            busy.push_back(j.channel_id);
    for (Job& j : jobs_) {
        if (j.on_way || j.due > now || std::find(busy.begin(), busy.end(), j.channel_id) != busy.end())
            continue;
        const AlertChannel* c = channel(j.channel_id);
        if (!c)
            continue;  // set_channels drops it
        busy.push_back(j.channel_id);
        j.on_way = true;
        ++j.tries;
        AlertRequest request = alert_request(*c, j.message, clock_.wall());
        j.secrets = send_secrets(*c, request.url);
        out.push_back({j.id, c->kind, std::move(request)});
    }
    return out;
}

void AlertDispatcher::on_answer(std::uint64_t send_id, const AlertAnswer& answer) {
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == send_id; });
    if (it == jobs_.end() || !it->on_way)
        return;
    Job job = *it;
    const AlertChannel* c = channel(job.channel_id);
    const AlertChannelKind kind = c ? c->kind : AlertChannelKind::Webhook;
    AlertVerdict verdict = judge_answer(kind, answer);
    verdict.status = redact(verdict.status, job.secrets);
    const bool retries_left = job.tries <= static_cast<int>(policy_.retry_delays.size());
    if (verdict.outcome == AlertOutcome::Retry && retries_left && c && takes(*c, job.message.event)) {
        it->on_way = false;
        it->due = clock_.mono() + policy_.retry_delays[static_cast<std::size_t>(job.tries - 1)];
        return;
    }
    jobs_.erase(it);
    if (verdict.outcome == AlertOutcome::Sent)
        sent(job, verdict.status);
    else
        failed(job, verdict.status);
}

void AlertDispatcher::sent(const Job& job, const std::string& status) {
    MachineEvent e;
    e.time = clock_.wall();
    e.kind = MachineEventKind::AlertSent;
    e.terminal = job.message.terminal;
    e.text = "提醒已发送：" + about(job.channel_name, job.message) + "，应答 " + status;
    if (job.tries > 1)
        e.text += "（第 " + std::to_string(job.tries) + " 次尝试）";
    const auto f = failing_.find(job.channel_id);
    if (f != failing_.end()) {
        if (f->second.untold > 0)
            e.text += "；此前另有 " + std::to_string(f->second.untold) + " 次发送失败未逐条记录";
        failing_.erase(f);
    }
    events_.push_back(std::move(e));
}

void AlertDispatcher::failed(const Job& job, const std::string& why) {
    const double now = clock_.mono();
    Failing& f = failing_[job.channel_id];
    if (f.told_at && now >= *f.told_at && now - *f.told_at < policy_.failure_report_interval) {
        ++f.untold;
        return;
    }
    MachineEvent e;
    e.time = clock_.wall();
    e.kind = MachineEventKind::AlertFailed;
    e.terminal = job.message.terminal;
    e.text = "提醒发送失败：" + about(job.channel_name, job.message) + "，" + why;
    if (job.tries > 1)
        e.text += "（共尝试 " + std::to_string(job.tries) + " 次）";
    if (f.untold > 0)
        e.text += "；过去一小时内另有 " + std::to_string(f.untold) + " 次失败未逐条记录";
    e.action = "此通道之后一小时内的失败只计数，不逐条记录";
    f.told_at = now;
    f.untold = 0;
    events_.push_back(std::move(e));
}

std::vector<MachineEvent> AlertDispatcher::take_events() {
    return std::exchange(events_, {});
}

std::optional<double> AlertDispatcher::next_due() const {
    std::optional<double> due;
    for (const Job& j : jobs_)
        if (!j.on_way && (!due || j.due < *due))
            due = j.due;
    return due;
}

std::vector<std::string> send_secrets(const AlertChannel& channel, const std::string& sent_url) {
    std::vector<std::string> out = channel_secrets(channel);
    AlertChannel as_sent = channel;
    as_sent.url = sent_url;
    for (std::string& s : channel_secrets(as_sent))
        out.push_back(std::move(s));
    return out;
}

std::string test_result_text(const AlertChannel& channel, const std::string& sent_url,
                             const AlertAnswer& answer) {
    const std::vector<std::string> secrets = send_secrets(channel, sent_url);
    const AlertVerdict verdict = judge_answer(channel.kind, answer);
    std::string out = verdict.outcome == AlertOutcome::Sent ? "发送成功：" : "发送失败：";
    out += redact(verdict.status, secrets);
    // Cut after the secrets are out, so that no part of one is left.
    if (!answer.body.empty())
        out += "\n应答内容：" + utf8_prefix(redact(answer.body, secrets), TEST_BODY_SHOWN);
    return out;
}

}  // namespace krv

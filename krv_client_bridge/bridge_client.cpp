#include "krv_client_bridge/bridge_client.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_client_bridge/bridge_protocol.h"
#include "krv_core/expert/client_records_json.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"

namespace krv {

struct BridgeTransport::Shared {
    Chooser choose;
    BridgeLimits limits;

    std::mutex mutex;
    // "No Python" or "no module", and until when on the monotonic clock it stands.
    std::string verdict;
    double verdict_until = 0;

    std::optional<std::string> standing_verdict() {
        const std::lock_guard lock(mutex);
        if (verdict.empty() || os::monotonic() >= verdict_until)
            return std::nullopt;
        return verdict;
    }

    void set_verdict(std::string reason) {
        const std::lock_guard lock(mutex);
        verdict = std::move(reason);
        verdict_until = os::monotonic() + limits.verdict_hold_sec;
    }
};

namespace {

using bridge_protocol::Answer;
using nlohmann::json;

class BridgeClient final : public TerminalClient {
public:
    explicit BridgeClient(std::shared_ptr<BridgeTransport::Shared> shared) : shared_(std::move(shared)) {}
    ~BridgeClient() override { detach(); }
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    bool attach(const std::string& exe_path, bool portable) override {
        detach();
        unavailable_.reset();
        failure_.reset();
        if (auto verdict = shared_->standing_verdict()) {
            unavailable_ = std::move(verdict);
            return false;
        }
        const HelperChoice choice = shared_->choose();
        if (!choice.ok())
            return unavailable(choice.unavailable);
        auto started = os::start_piped_process(choice.command.program, choice.command.args);
        if (!started)
            return unavailable(std::string(NO_PYTHON));
        helper_ = std::move(*started);
        if (!greeted())
            return false;
        const BridgeLimits& limits = shared_->limits;
        const auto answer = exchange(
            "attach", {{"path", exe_path}, {"portable", portable}, {"timeout_ms", limits.module_timeout_ms}},
            limits.module_timeout_ms + limits.attach_margin_ms);
        if (!answer || answer->kind != Answer::Kind::result) {
            // Refused (the module could not attach, or attached to another terminal):
            // the helper has detached and ends with its input.
            end_helper();
            return false;
        }
        attached_ = true;
        return true;
    }

    std::optional<AccountInfo> account_info() override { return typed<AccountInfo>("account_info"); }
    std::optional<std::vector<std::string>> symbols() override {
        return typed<std::vector<std::string>>("symbols");
    }
    std::optional<Tick> last_tick(const std::string& symbol) override {
        return typed<Tick>("last_tick", {{"symbol", symbol}});
    }
    std::optional<std::vector<Deal>> deals(std::int64_t from, std::int64_t to) override {
        return typed<std::vector<Deal>>("deals", {{"from", from}, {"to", to}});
    }
    std::optional<std::vector<Position>> positions() override {
        return typed<std::vector<Position>>("positions");
    }
    std::optional<TradeResult> send(const TradeRequest& request) override {
        return typed<TradeResult>("send", {{"request", request}});
    }

    void detach() override {
        if (!helper_)
            return;
        if (attached_) {
            // The answer is not needed: the helper shuts the module down and ends, or is
            // ended below.
            static_cast<void>(exchange("detach", json::object(), shared_->limits.detach_ms));
        }
        end_helper();
    }

    std::optional<std::string> unavailable_reason() const override { return unavailable_; }

private:
    bool unavailable(std::string reason) {
        shared_->set_verdict(reason);
        unavailable_ = std::move(reason);
        end_helper();
        return false;
    }

    // Reads the helper's greeting. A helper that ends without one is an interpreter
    // that cannot run the script (the py launcher without any Python, a Python 2); one
    // that says it has no module gives that verdict.
    bool greeted() {
        const os::IpcRead r = helper_->read_line(shared_->limits.greeting_ms);
        if (r.kind == os::IpcRead::Kind::closed)
            return unavailable(std::string(NO_PYTHON));
        const auto greeting =
            r.kind == os::IpcRead::Kind::line ? bridge_protocol::read_greeting(r.line) : std::nullopt;
        if (!greeting) {
            static_cast<void>(lost(r.kind == os::IpcRead::Kind::timeout ? HELPER_SILENT : HELPER_GARBLED));
            return false;
        }
        if (!greeting->ok)
            return unavailable(std::string(greeting->reason == "no_module" ? NO_MODULE : NO_PYTHON));
        return true;
    }

    void end_helper() {
        attached_ = false;
        if (!helper_)
            return;
        helper_->finish(shared_->limits.detach_ms);
        helper_.reset();
    }

    // One request and its answer. Absent, with the helper ended, when the helper is
    // silent past the limit, has ended or answers with something else; failure_ says
    // which.
    std::optional<Answer> exchange(std::string_view op, json members, int limit_ms) {
        const std::int64_t id = ++last_id_;
        if (!helper_->write_line(bridge_protocol::request_line(id, op, std::move(members))).ok())
            return lost(HELPER_ENDED);
        const os::IpcRead r = helper_->read_line(limit_ms);
        if (r.kind == os::IpcRead::Kind::timeout)
            return lost(HELPER_SILENT);
        if (r.kind == os::IpcRead::Kind::closed)
            return lost(HELPER_ENDED);
        Answer answer = bridge_protocol::read_answer(r.line, id);
        if (answer.kind == Answer::Kind::malformed)
            return lost(HELPER_GARBLED);
        return answer;
    }

    std::nullopt_t lost(std::string_view why) {
        failure_ = std::string(why);
        // Silent or garbled: it is ended at once, as nothing it says can be trusted.
        if (helper_)
            helper_->end();
        helper_.reset();
        attached_ = false;
        return std::nullopt;
    }

    // A call to the attached terminal: its result as T, absent for the module's None
    // and for a refusal. Throws BridgeFailure when the transport fails, also on every
    // call after that until the next attach.
    template <typename T>
    std::optional<T> typed(std::string_view op, json members = json::object()) {
        if (!attached_) {
            if (failure_)
                throw BridgeFailure(*failure_);
            return std::nullopt;
        }
        const auto answer = exchange(op, std::move(members), shared_->limits.call_ms);
        if (!answer)
            throw BridgeFailure(*failure_);
        if (answer->kind == Answer::Kind::refusal || answer->result.is_null())
            return std::nullopt;
        try {
            return answer->result.get<T>();
        } catch (const json::exception&) {
            // The records' conversions throw only nlohmann's exceptions
            // (client_records_json.h): a result of the wrong form.
            lost(HELPER_GARBLED);
            throw BridgeFailure(*failure_);
        }
    }

    std::shared_ptr<BridgeTransport::Shared> shared_;
    std::unique_ptr<os::PipedProcess> helper_;
    bool attached_ = false;
    std::int64_t last_id_ = 0;
    std::optional<std::string> failure_;
    std::optional<std::string> unavailable_;
};

}  // namespace

BridgeTransport::BridgeTransport(Chooser choose, BridgeLimits limits) : shared_(std::make_shared<Shared>()) {
    shared_->choose = std::move(choose);
    shared_->limits = limits;
}

std::unique_ptr<TerminalClient> BridgeTransport::make_client() const {
    return std::make_unique<BridgeClient>(shared_);
}

BridgeTransport program_bridge_transport() {
    return BridgeTransport([] { return choose_helper_command(os::app_dir()); });
}

}  // namespace krv

// The client interface of this machine: the trading terminal serves it over a local
// stream named after its program file (see standin_protocol.h). Attaching starts the
// terminal when nobody serves that name yet and waits for it to come up.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_client_standin/standin_answers.h"
#include "krv_client_standin/standin_protocol.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/files.h"
#include "krv_core/os/ipc.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"

namespace krv {
namespace {

using nlohmann::json;

// How long attaching waits for a terminal it started to serve its interface.
constexpr double ATTACH_WAIT_SEC = 10.0;
constexpr int CONNECT_TIMEOUT_MS = 1000;
constexpr int POLL_MS = 50;
// One answer of a running terminal; past this the terminal counts as gone.
constexpr int CALL_TIMEOUT_MS = 10000;

class StandinClient final : public TerminalClient {
public:
    ~StandinClient() override { detach(); }

    bool attach(const std::string& exe_path, bool portable) override {
        detach();
        if (!os::is_file(exe_path))
            return false;
        const std::string name = standin_protocol::endpoint_name(exe_path);
        stream_ = os::ipc_connect(name, CONNECT_TIMEOUT_MS);
        if (!stream_)
            stream_ = start_and_connect(exe_path, portable, name);
        if (!stream_)
            return false;
        const auto line = call({{"op", "attach"}, {"portable", portable}});
        if (!line || !standin_protocol::accepted(*line)) {
            stream_.reset();
            return false;
        }
        return true;
    }

    std::optional<AccountInfo> account_info() override {
        return typed_call<AccountInfo>({{"op", "account_info"}});
    }

    std::optional<std::vector<std::string>> symbols() override {
        return typed_call<std::vector<std::string>>({{"op", "symbols"}});
    }

    std::optional<Tick> last_tick(const std::string& symbol) override {
        return typed_call<Tick>({{"op", "last_tick"}, {"symbol", symbol}});
    }

    std::optional<std::vector<Deal>> deals(std::int64_t from, std::int64_t to) override {
        return typed_call<std::vector<Deal>>({{"op", "deals"}, {"from", from}, {"to", to}});
    }

    std::optional<std::vector<Position>> positions() override {
        return typed_call<std::vector<Position>>({{"op", "positions"}});
    }

    std::optional<TradeResult> send(const TradeRequest& request) override {
        return typed_call<TradeResult>({{"op", "send"}, {"request", request}});
    }

    void detach() override {
        if (!stream_)
            return;
        // The stream closes either way; a terminal that does not answer the goodbye has
        // nothing left to say.
        static_cast<void>(call({{"op", "detach"}}));
        stream_.reset();
    }

private:
    std::unique_ptr<os::IpcStream> start_and_connect(const std::string& exe, bool portable,
                                                     const std::string& name) {
        std::vector<std::string> args;
        if (portable)
            args.emplace_back(PORTABLE_SWITCH);
        auto pid = os::start_process(exe, args, os::SHOW_NORMAL);
        if (!pid)
            return nullptr;
        const double deadline = os::monotonic() + ATTACH_WAIT_SEC;
        while (os::monotonic() < deadline) {
            // A terminal that finds its data folder already in use hands over to the
            // running one and ends; give up only when that one does not serve either.
            const bool ended = !os::process_alive(*pid);
            if (auto s = os::ipc_connect(name, CONNECT_TIMEOUT_MS))
                return s;
            if (ended)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
        return nullptr;
    }

    // The answer line; absent when the stream fails. A broken stream stays broken until
    // the next attach.
    std::optional<std::string> call(const json& request) {
        if (!stream_)
            return std::nullopt;
        if (!stream_->write_line(standin_protocol::to_line(request)).ok()) {
            stream_.reset();
            return std::nullopt;
        }
        os::IpcRead r = stream_->read_line(CALL_TIMEOUT_MS);
        if (r.kind != os::IpcRead::Kind::line) {
            stream_.reset();
            return std::nullopt;
        }
        return std::move(r.line);
    }

    template <typename T>
    std::optional<T> typed_call(const json& request) {
        const auto line = call(request);
        if (!line)
            return std::nullopt;
        return standin_protocol::read_answer<T>(*line);
    }

    std::unique_ptr<os::IpcStream> stream_;
};

}  // namespace

std::unique_ptr<TerminalClient> make_terminal_client() {
    return std::make_unique<StandinClient>();
}

}  // namespace krv

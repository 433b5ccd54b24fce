#include "krv_core/expert/command_channel.h"

#include "krv_core/base/winpath.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/expert/command_channel_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

constexpr std::string_view CLOSE_SENT = "已发平仓指令(KorvelEA执行)";

std::string status_path(const Config& cfg, int idx) {
    return winpath::join(files_dir(cfg, idx), STATUS_FILE);
}

// The expert rewrites its status in place, so a read can meet half a file: any text
// that does not decode is left to the client interface. A UTF-8 mark is dropped like
// the UTF-16 ones, so that it never sticks to the first key.
std::optional<std::string> read_status_text(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes)
        return std::nullopt;
    auto decoded = text::decode_strict(*bytes);
    if (!decoded)
        return std::nullopt;
    return std::string(text::trim(decoded->text));
}

CloseSide side_of(std::string_view cmd) {
    if (cmd == CMD_CLOSE_LONG)
        return CloseSide::long_side;
    if (cmd == CMD_CLOSE_SHORT)
        return CloseSide::short_side;
    return CloseSide::all;
}

}  // namespace

std::string files_dir(const Config& cfg, int idx) {
    return winpath::join(term_dir_path(cfg, idx), FILES_DIR);
}

void write_cmd(const Config& cfg, int idx, std::string_view cmd, std::string_view arg) {
    const std::string dir = files_dir(cfg, idx);
    if (auto made = os::make_dirs(dir); !made)
        throw IoError(IoAction::create, dir, made);
    std::string line(cmd);
    if (!arg.empty()) {
        line += ':';
        line += arg;
    }
    line += "\r\n";
    const std::string path = winpath::join(dir, CMD_FILE);
    if (auto appended = os::append_file(path, line); !appended)
        throw IoError(IoAction::append, path, appended);
}

std::string set_param_arg(double trail_start, double trail_pct, double single_tp, int deep_trail_step) {
    return "trail_start=" + text::format_shortest(trail_start) +
           "|trail_pct=" + text::format_shortest(trail_pct) +
           "|single_tp=" + text::format_shortest(single_tp) +
           "|deep_trail_step=" + std::to_string(deep_trail_step);
}

AccountStatus parse_status_line(std::string_view line) {
    AccountStatus status;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos)
            bar = line.size();
        const std::string_view piece = line.substr(start, bar - start);
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos)
            status[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
        start = bar + 1;
    }
    return status;
}

std::optional<AccountStatus> read_status(const Config& cfg, int idx, ClientReadings& readings) {
    const std::string path = status_path(cfg, idx);
    if (!os::is_file(path))
        return readings.read_via_mt5_api(cfg, idx);
    // A time that cannot be read does not make the file stale, nor does a clock set
    // back behind it.
    if (auto written = os::mtime(path); written && readings.clock().wall() - *written >= STATUS_MAX_AGE)
        return readings.read_via_mt5_api(cfg, idx);
    auto line = read_status_text(path);
    if (!line)
        return readings.read_via_mt5_api(cfg, idx);
    return parse_status_line(*line);
}

bool is_krv_terminal(const Config& cfg, int idx) {
    return os::exists(status_path(cfg, idx));
}

Result close_positions(const Config& cfg, int idx, ClientReadings& readings, std::string_view cmd) {
    if (is_krv_terminal(cfg, idx)) {
        write_cmd(cfg, idx, cmd);
        return {true, std::string(CLOSE_SENT)};
    }
    return readings.close_via_mt5_api(term_dir_path(cfg, idx), side_of(cmd), true);
}

}  // namespace krv

#include "krv_core/expert/reporter.h"

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/encoding.h"

namespace krv {

namespace {

using Json = nlohmann::json;

constexpr std::string_view BOM_CHAR = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

std::string reporter_path(const Config& cfg, int n) {
    return winpath::join(files_dir(cfg, n), REPORTER_JSON);
}

bool blank(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// One try at the status file. The reporter deletes and rewrites it, so it can be
// missing, empty or cut short for a moment; the caller tries again.
std::optional<ReporterStatus> parse_reporter(const std::string& path) {
    const auto bytes = os::read_file(path);
    if (!bytes || blank(*bytes))
        return std::nullopt;
    const auto decoded = text::decode_strict(*bytes, {.utf16be = true, .utf8_bom = false});
    // A leading mark after decoding is not JSON (the parser would skip a UTF-8 one).
    if (!decoded || decoded->text.starts_with(BOM_CHAR))
        return std::nullopt;
    Json status = Json::parse(decoded->text, nullptr, false);
    if (status.is_discarded() || !status.is_object())
        return std::nullopt;
    return status;
}

// The command text: {"disable_all_autotrade": <flag>, "close_all_by_magic": <flag>,
// "target_magic": <magic or -1>}, on one line without a line end.
std::string reporter_cmd_text(bool disable_autotrade, std::optional<std::int64_t> close_magic) {
    auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
    return "{\"disable_all_autotrade\": " + flag(disable_autotrade) +
           ", \"close_all_by_magic\": " + flag(close_magic.has_value()) +
           ", \"target_magic\": " + std::to_string(close_magic.value_or(-1)) + "}";
}

}  // namespace

std::optional<ReporterStatus> read_reporter(const Config& cfg, int n, int retries, double delay) {
    const std::string path = reporter_path(cfg, n);
    if (!os::exists(path))
        return std::nullopt;
    for (int attempt = 0; attempt < retries; ++attempt) {
        if (auto status = parse_reporter(path))
            return status;
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
    return std::nullopt;
}

bool reporter_online(const Config& cfg, int n, double now, double fresh_sec) {
    const auto written = os::mtime(reporter_path(cfg, n));
    return written && now - *written <= fresh_sec;
}

os::Status write_reporter_cmd(const Config& cfg, int n, bool disable_autotrade,
                              std::optional<std::int64_t> close_magic) {
    const std::string dir = files_dir(cfg, n);
    if (os::Status made = os::make_dirs(dir); !made)
        return made;
    return os::write_file_atomic(winpath::join(dir, REPORTER_CMD),
                                 reporter_cmd_text(disable_autotrade, close_magic));
}

}  // namespace krv

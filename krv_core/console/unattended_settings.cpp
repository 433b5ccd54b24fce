#include "krv_core/console/unattended_settings.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

using Json = nlohmann::ordered_json;

bool read_bool(const Json& d, const char* key, bool fallback) {
    const auto it = d.find(key);
    if (it == d.end())
        return fallback;
    if (!it->is_boolean())
        throw std::runtime_error(std::string(key) + " 不是 true 或 false");
    return it->get<bool>();
}

int read_int(const Json& d, const char* key, int fallback, int lowest, int highest) {
    const auto it = d.find(key);
    if (it == d.end())
        return fallback;
    if (!it->is_number_integer())
        throw std::runtime_error(std::string(key) + " 不是整数");
    const bool fits = it->is_number_unsigned()
                          ? it->get<std::uint64_t>() <= std::uint64_t(highest)
                          : it->get<std::int64_t>() >= lowest && it->get<std::int64_t>() <= highest;
    if (!fits || it->get<std::int64_t>() < lowest)
        throw std::runtime_error(std::string(key) + " 超出范围 " + std::to_string(lowest) + "–" +
                                 std::to_string(highest));
    return static_cast<int>(it->get<std::int64_t>());
}

UnattendedSettings read_settings_text(std::string_view text) {
    const Json d = Json::parse(text, nullptr, false);
    if (d.is_discarded())
        throw std::runtime_error("不是有效的 JSON");
    if (!d.is_object())
        throw std::runtime_error("不是 JSON 对象");
    UnattendedSettings s;
    s.frozen_on = read_bool(d, "frozen_on", s.frozen_on);
    s.frozen_after =
        read_int(d, "frozen_after", s.frozen_after, UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS);
    s.stale_on = read_bool(d, "stale_on", s.stale_on);
    s.stale_after = read_int(d, "stale_after", s.stale_after, UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS);
    s.stale_restart = read_bool(d, "stale_restart", s.stale_restart);
    s.daily_on = read_bool(d, "daily_on", s.daily_on);
    s.daily_minute = read_int(d, "daily_minute", s.daily_minute, 0, 24 * 60 - 1);
    s.daily_skip_weekend = read_bool(d, "daily_skip_weekend", s.daily_skip_weekend);
    s.restart_pause =
        read_int(d, "restart_pause", s.restart_pause, UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS);
    s.memory_limit_mb = read_int(d, "memory_limit_mb", s.memory_limit_mb, 0, UNATTENDED_MAX_MEMORY_MB);
    if (const auto it = d.find("daily_terminals"); it != d.end()) {
        if (!it->is_array())
            throw std::runtime_error("daily_terminals 不是列表");
        for (const Json& e : *it) {
            if (!e.is_number_integer() || e.get<std::int64_t>() < 1 || e.get<std::int64_t>() > INT32_MAX)
                throw std::runtime_error("daily_terminals 中的 " + e.dump() + " 不是终端编号");
            s.daily_terminals.insert(static_cast<int>(e.get<std::int64_t>()));
        }
    }
    return s;
}

std::string settings_text(const UnattendedSettings& s) {
    Json d = Json::object();
    d["frozen_on"] = s.frozen_on;
    d["frozen_after"] = s.frozen_after;
    d["stale_on"] = s.stale_on;
    d["stale_after"] = s.stale_after;
    d["stale_restart"] = s.stale_restart;
    d["daily_on"] = s.daily_on;
    d["daily_minute"] = s.daily_minute;
    d["daily_terminals"] = Json::array();
    for (const int idx : s.daily_terminals)
        d["daily_terminals"].push_back(idx);
    d["daily_skip_weekend"] = s.daily_skip_weekend;
    d["restart_pause"] = s.restart_pause;
    d["memory_limit_mb"] = s.memory_limit_mb;
    return text::crlf_text(d.dump(2) + "\n");
}

}  // namespace

std::string unattended_path() {
    return winpath::join(os::app_dir(), std::string(UNATTENDED_FILE));
}

UnattendedFile UnattendedFile::load() {
    UnattendedFile file;
    const std::string path = unattended_path();
    if (!os::exists(path))
        return file;
    try {
        const os::Outcome<std::string> bytes = os::read_file(path);
        if (!bytes)
            throw std::runtime_error(bytes.status().message);
        file.settings_ = read_settings_text(*bytes);
    } catch (const std::exception& e) {
        file.settings_ = {};
        file.problem_ = e.what();
        file.set_aside_ = true;
    }
    return file;
}

os::Status UnattendedFile::update(const UnattendedSettings& settings) {
    settings_ = settings;
    const std::string path = unattended_path();
    os::Status saved = save_settings_file(path, settings_text(settings_), set_aside_);
    if (saved)
        set_aside_ = false;
    return saved;
}

std::string minute_text(int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

std::optional<int> parse_minute_text(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3)
        return std::nullopt;
    int hours = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        hours = hours * 10 + (text[i] - '0');
    }
    if (text[colon + 1] < '0' || text[colon + 1] > '5' || text[colon + 2] < '0' || text[colon + 2] > '9')
        return std::nullopt;
    const int minutes = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (hours > 23)
        return std::nullopt;
    return hours * 60 + minutes;
}

std::optional<std::set<int>> parse_terminal_list(std::string_view text) {
    std::set<int> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '\t' || c == ';') {
            ++i;
            continue;
        }
        // "，" is three bytes in UTF-8.
        if (text.substr(i, 3) == "，") {
            i += 3;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        long long n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            n = n * 10 + (text[i++] - '0');
            if (n > INT32_MAX)
                return std::nullopt;
        }
        if (n < 1)
            return std::nullopt;
        numbers.insert(static_cast<int>(n));
    }
    return numbers;
}

std::string terminal_list_text(const std::set<int>& numbers) {
    std::string text;
    for (const int idx : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(idx);
    return text;
}

std::string unattended_load_text(const std::string& problem) {
    return "无人值守设置 " + std::string(UNATTENDED_FILE) + " 无法读取（" + problem +
           "），现按全部关闭处理；原文件将另存为 " + kept_aside_name(std::string(UNATTENDED_FILE));
}

}  // namespace krv

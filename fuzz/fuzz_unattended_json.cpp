// unattended.json, the unattended machine's switches: a file the trader may edit by
// hand. It is read whole or not at all: a file with any member of the wrong type or out
// of its range gives the defaults (everything off) and a reason, and the next save keeps
// it aside byte for byte; a file that is taken holds exactly the values it carries; what
// is saved loads back the same. The texts the settings dialog reads (a time of day, a
// list of terminal numbers) read back from what they give.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/console/kept_aside.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/os/files.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::UnattendedSettings;
using krv::fuzz::shown;
using Json = nlohmann::json;

struct IntMember {
    const char* key;
    int UnattendedSettings::*field;
    long long lowest;
    long long highest;
};

constexpr IntMember INTS[] = {
    {"frozen_after", &UnattendedSettings::frozen_after, krv::UNATTENDED_MIN_SECONDS,
     krv::UNATTENDED_MAX_SECONDS},
    {"stale_after", &UnattendedSettings::stale_after, krv::UNATTENDED_MIN_SECONDS,
     krv::UNATTENDED_MAX_SECONDS},
    {"daily_minute", &UnattendedSettings::daily_minute, 0, 24 * 60 - 1},
    {"restart_pause", &UnattendedSettings::restart_pause, krv::UNATTENDED_MIN_SECONDS,
     krv::UNATTENDED_MAX_SECONDS},
    {"memory_limit_mb", &UnattendedSettings::memory_limit_mb, 0, krv::UNATTENDED_MAX_MEMORY_MB},
};

struct BoolMember {
    const char* key;
    bool UnattendedSettings::*field;
};

constexpr BoolMember BOOLS[] = {
    {"frozen_on", &UnattendedSettings::frozen_on},
    {"stale_on", &UnattendedSettings::stale_on},
    {"stale_restart", &UnattendedSettings::stale_restart},
    {"daily_on", &UnattendedSettings::daily_on},
    {"daily_skip_weekend", &UnattendedSettings::daily_skip_weekend},
};

// A whole number in the range, whichever of JSON's integer forms carries it.
std::optional<long long> in_range(const Json& v, long long lowest, long long highest) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(highest) || static_cast<long long>(n) < lowest)
            return std::nullopt;
        return static_cast<long long>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= lowest && n <= highest ? std::optional<long long>(n) : std::nullopt;
    }
    return std::nullopt;
}

// The settings the file carries, read apart from the reader; absent when it is not
// taken whole.
std::optional<UnattendedSettings> carried(std::string_view bytes) {
    const Json d = Json::parse(bytes, nullptr, false);
    if (!d.is_object())
        return std::nullopt;
    UnattendedSettings s;
    for (const BoolMember& m : BOOLS) {
        if (const auto it = d.find(m.key); it != d.end()) {
            if (!it->is_boolean())
                return std::nullopt;
            s.*m.field = it->get<bool>();
        }
    }
    for (const IntMember& m : INTS) {
        if (const auto it = d.find(m.key); it != d.end()) {
            const auto n = in_range(*it, m.lowest, m.highest);
            if (!n)
                return std::nullopt;
            s.*m.field = static_cast<int>(*n);
        }
    }
    if (const auto it = d.find("daily_terminals"); it != d.end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json& e : *it) {
            const auto n = in_range(e, 1, INT32_MAX);
            if (!n)
                return std::nullopt;
            s.daily_terminals.insert(static_cast<int>(*n));
        }
    }
    return s;
}

void check_typed_texts(std::string_view bytes) {
    if (const auto minute = krv::parse_minute_text(bytes)) {
        KRV_FUZZ_CHECK_MSG(*minute >= 0 && *minute < 24 * 60, shown(bytes));
        KRV_FUZZ_CHECK_MSG(krv::parse_minute_text(krv::minute_text(*minute)) == minute, shown(bytes));
    }
    if (const auto numbers = krv::parse_terminal_list(bytes)) {
        for (const int n : *numbers)
            KRV_FUZZ_CHECK_MSG(n >= 1, shown(bytes));
        KRV_FUZZ_CHECK_MSG(krv::parse_terminal_list(krv::terminal_list_text(*numbers)) == numbers,
                           shown(bytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_typed_texts(bytes);

    const std::string path = krv::unattended_path();
    const std::string aside = krv::kept_aside_name(path);
    if (krv::os::exists(aside))
        KRV_FUZZ_CHECK(krv::os::remove_file(aside).ok());
    krv::fuzz::put_file(path, bytes);

    krv::UnattendedFile file = krv::UnattendedFile::load();
    const std::optional<UnattendedSettings> expected = carried(bytes);
    if (expected) {
        KRV_FUZZ_CHECK_MSG(!file.load_problem() && file.settings() == *expected,
                           shown(bytes) + " gave " + shown(file.load_problem().value_or("")));
    } else {
        KRV_FUZZ_CHECK_MSG(
            file.load_problem() && !file.load_problem()->empty() && file.settings() == UnattendedSettings{},
            shown(bytes) + " was taken");
    }

    const UnattendedSettings settings = file.settings();
    const krv::os::Status saved = file.update(settings);
    KRV_FUZZ_CHECK_MSG(saved.ok(), saved.message);
    if (expected)
        KRV_FUZZ_CHECK_MSG(!krv::os::exists(aside), shown(bytes));
    else
        KRV_FUZZ_CHECK_MSG(krv::os::exists(aside) && krv::fuzz::file_bytes(aside) == bytes, shown(bytes));

    const std::string saved_text = krv::fuzz::file_bytes(path);
    const krv::UnattendedFile again = krv::UnattendedFile::load();
    KRV_FUZZ_CHECK_MSG(!again.load_problem() && again.settings() == settings, shown(saved_text));
    KRV_FUZZ_CHECK_MSG(carried(saved_text) == settings, shown(saved_text));
    return 0;
}

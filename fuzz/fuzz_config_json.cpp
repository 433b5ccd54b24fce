// config.json, the ledger: a file the user may edit by hand. Loading never throws, a
// member of the wrong type or out of its type's range keeps its default, and what is
// saved loads back as the same ledger.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/records/ledger.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::Config;
using krv::fuzz::shown;
using Json = nlohmann::ordered_json;

bool same_ledger(const Config& a, const Config& b) {
    return a.term_root == b.term_root && a.accounts == b.accounts && a.term_width == b.term_width &&
           a.term_height == b.term_height && a.layout == b.layout && a.tree_header == b.tree_header &&
           a.mgmt_header == b.mgmt_header && a.header_ver == b.header_ver;
}

// The whole number a member holds when it fits an int; absent for any other value.
std::optional<int> fitting_int(const Json& member) {
    if (member.is_number_unsigned()) {
        const auto n = member.get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::optional(static_cast<int>(n))
                   : std::nullopt;
    }
    if (member.is_number_integer()) {
        const auto n = member.get<std::int64_t>();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
                   ? std::optional(static_cast<int>(n))
                   : std::nullopt;
    }
    return std::nullopt;
}

// A number member is taken when it fits its type and otherwise keeps the default, so
// that a hand-edited number never lands on another terminal.
void check_number(const Json& object, const char* key, int loaded, int fallback) {
    const auto it = object.find(key);
    if (it == object.end())
        return;
    const int expected = fitting_int(*it).value_or(fallback);
    KRV_FUZZ_CHECK_MSG(loaded == expected, std::string(key) + " " + it->dump() + " loaded as " +
                                               std::to_string(loaded) + ", expected " +
                                               std::to_string(expected));
}

void check_numbers(std::string_view bytes, const Config& cfg) {
    const Json d = Json::parse(bytes, nullptr, false);
    if (!d.is_object())
        return;
    const Config defaults{Config::NoLoad{}};
    check_number(d, "term_width", cfg.term_width, defaults.term_width);
    check_number(d, "term_height", cfg.term_height, defaults.term_height);
    check_number(d, "header_ver", cfg.header_ver, defaults.header_ver);
    const auto rows = d.find("accounts");
    if (rows == d.end() || !rows->is_array() || rows->size() != cfg.accounts.size())
        return;
    for (std::size_t i = 0; i < cfg.accounts.size(); ++i)
        check_number((*rows)[i], "term_index", cfg.accounts[i].term_index, krv::Account{}.term_index);
}

bool passwords_plain(const Config& cfg) {
    for (const auto& a : cfg.accounts) {
        if (!a.password.empty())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = krv::config_path();
    krv::fuzz::put_file(path, bytes);

    const Config first;
    check_numbers(bytes, first);

    const krv::os::Status saved = first.save();
    KRV_FUZZ_CHECK_MSG(saved.ok(), saved.message);
    const std::string saved_text = krv::fuzz::file_bytes(path);
    const Config second;
    KRV_FUZZ_CHECK_MSG(same_ledger(first, second), "saved as " + shown(saved_text));

    // Passwords are stored protected with a fresh nonce each time; without them the
    // saved text itself is stable.
    const krv::os::Status saved_again = second.save();
    KRV_FUZZ_CHECK_MSG(saved_again.ok(), saved_again.message);
    if (passwords_plain(second)) {
        const std::string again = krv::fuzz::file_bytes(path);
        KRV_FUZZ_CHECK_MSG(again == saved_text, shown(saved_text) + " then " + shown(again));
    }
    return 0;
}

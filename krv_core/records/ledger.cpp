#include "krv_core/records/ledger.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger_testing.h"
#include "krv_core/text/case.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

using Json = nlohmann::ordered_json;

// A member stored with another type than the ledger writes keeps the default:
// the program itself never writes such a file, and a hand edit must not take the
// whole ledger down.
void take(const Json& d, const char* key, std::string& out) {
    auto it = d.find(key);
    if (it != d.end() && it->is_string())
        out = it->get<std::string>();
}

// A whole number that int cannot hold keeps the default too: cut to int it would name
// another terminal or another size.
void take(const Json& d, const char* key, int& out) {
    auto it = d.find(key);
    if (it == d.end())
        return;
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            out = static_cast<int>(n);
    } else if (it->is_number_integer()) {
        const auto n = it->get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            out = static_cast<int>(n);
    }
}

void take(const Json& d, const char* key, bool& out) {
    auto it = d.find(key);
    if (it != d.end() && it->is_boolean())
        out = it->get<bool>();
}

// The login is always text; an account number stored as a JSON number reads as its
// decimal text.
void take_login(const Json& d, std::string& out) {
    auto it = d.find("login");
    if (it == d.end())
        return;
    if (it->is_string())
        out = it->get<std::string>();
    else if (it->is_number())
        out = it->dump();
}

// The password is stored protected for the current user. A plain value is taken as it
// stands, so older files still read; a protected value that cannot be unprotected here
// (another user's, another machine's) is kept as stored and written back unchanged.
std::string unprotect_password(const std::string& stored) {
    if (stored.rfind(os::SECRET_PREFIX, 0) != 0)
        return stored;
    auto plain = os::unprotect_secret(stored);
    return plain ? *plain : stored;
}

// Never writes the secret in the clear: when protection fails the member is left empty.
std::string protect_password(const std::string& plain) {
    if (plain.empty() || plain.rfind(os::SECRET_PREFIX, 0) == 0)
        return plain;
    auto stored = os::protect_secret(plain);
    return stored ? *stored : std::string();
}

void print_load_failure(const std::string& error) {
    std::string line = "配置读取失败: " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string config_text(const Config& cfg) {
    Json d = Json::object();
    d["term_root"] = cfg.term_root;
    d["term_width"] = cfg.term_width;
    d["term_height"] = cfg.term_height;
    d["layout"] = cfg.layout;
    d["tree_header"] = cfg.tree_header;
    d["mgmt_header"] = cfg.mgmt_header;
    d["header_ver"] = cfg.header_ver;
    Json rows = Json::array();
    for (const auto& a : cfg.accounts) {
        Json row = a.to_dict();
        row["password"] = protect_password(a.password);
        rows.push_back(std::move(row));
    }
    d["accounts"] = std::move(rows);

    // Line breaks only come from the indentation: strings keep theirs escaped.
    return text::crlf_text(d.dump(2, ' ', false, Json::error_handler_t::replace));
}

Account Account::from_dict(const Json& d) {
    if (!d.is_object())
        throw std::invalid_argument("account entry is not an object");
    Account a;
    take(d, "name", a.name);
    take_login(d, a.login);
    take(d, "password", a.password);
    take(d, "server", a.server);
    take(d, "symbol", a.symbol);
    take(d, "term_dir", a.term_dir);
    take(d, "term_exe", a.term_exe);
    take(d, "portable", a.portable);
    take(d, "term_index", a.term_index);
    take(d, "enabled", a.enabled);
    return a;
}

Json Account::to_dict() const {
    Json d = Json::object();
    d["name"] = name;
    d["login"] = login;
    d["password"] = password;
    d["server"] = server;
    d["symbol"] = symbol;
    d["term_dir"] = term_dir;
    d["term_exe"] = term_exe;
    d["portable"] = portable;
    d["term_index"] = term_index;
    d["enabled"] = enabled;
    return d;
}

Config::Config() {
    load();
}

void read_config_text(Config& cfg, std::string_view text) {
    const Json d = Json::parse(text);
    if (!d.is_object())
        throw std::runtime_error("the top-level value is not an object");
    take(d, "term_root", cfg.term_root);
    take(d, "term_width", cfg.term_width);
    take(d, "term_height", cfg.term_height);
    take(d, "layout", cfg.layout);
    take(d, "tree_header", cfg.tree_header);
    take(d, "mgmt_header", cfg.mgmt_header);
    take(d, "header_ver", cfg.header_ver);
    if (auto it = d.find("accounts"); it != d.end()) {
        if (!it->is_array())
            throw std::runtime_error("accounts is not a list");
        // Taken as a whole: a bad element leaves the row list empty.
        std::vector<Account> rows;
        for (const auto& element : *it) {
            rows.push_back(Account::from_dict(element));
            rows.back().password = unprotect_password(rows.back().password);
        }
        cfg.accounts = std::move(rows);
    }
}

void Config::load() {
    const std::string path = config_path();
    if (os::exists(path)) {
        try {
            auto bytes = os::read_file(path);
            if (!bytes)
                throw IoError(IoAction::read, path, bytes.status());
            read_config_text(*this, *bytes);
        } catch (const std::exception& e) {
            print_load_failure(e.what());
        }
    }
    term_root = valid_term_root(term_root);
}

os::Status Config::save() const {
    return os::write_file_atomic(config_path(), config_text(*this));
}

std::string app_dir() {
    return os::app_dir();
}

std::string config_path() {
    return winpath::join(app_dir(), CONFIG_FILE);
}

std::string valid_term_root(std::string_view root) {
    const std::string fallback = "C:\\";
    const std::string_view trimmed = text::trim(root);
    if (trimmed.empty() || !winpath::has_drive(trimmed))
        return fallback;
    return os::drive_exists(trimmed[0]) ? std::string(trimmed) : fallback;
}

Account* acct_by_index(Config& cfg, int idx) {
    for (auto& a : cfg.accounts)
        if (a.term_index == idx)
            return &a;
    return nullptr;
}

const Account* acct_by_index(const Config& cfg, int idx) {
    return acct_by_index(const_cast<Config&>(cfg), idx);
}

std::string portable_dir(const Config& cfg, int idx) {
    return winpath::join(cfg.term_root, "MT5-" + std::to_string(idx));
}

std::string term_dir_path(const Config& cfg, int idx) {
    const Account* a = acct_by_index(cfg, idx);
    if (a && !a->term_dir.empty())
        return a->term_dir;
    return portable_dir(cfg, idx);
}

std::string term_exe(const Config& cfg, int idx) {
    const Account* a = acct_by_index(cfg, idx);
    if (a && !a->term_exe.empty())
        return a->term_exe;
    return winpath::join(term_dir_path(cfg, idx), TERM_EXE);
}

}  // namespace krv

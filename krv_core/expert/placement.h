#pragma once
// Placing the shipped expert into terminals, and writing the web allow-list into the
// common.ini of a terminal just created or converted.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/result.h"

namespace krv {

// The shipped expert: resource\<EX5_NAME> in the program's folder, placed as
// MQL5\Experts\<EX5_NAME> in every terminal.
inline constexpr std::string_view EX5_NAME = "KorvelPro9客户.ex5";
inline constexpr std::string_view RESOURCE_DIR = "resource";

// The allow-list keys of common.ini, compared exactly. The value written when the
// source has none is WEBREQUEST_VALUE (allow_list_setting.h).
inline constexpr std::string_view WEBREQUEST_KEY = "WebRequest";
inline constexpr std::string_view WEBREQUEST_URL_KEY = "WebRequestUrl";
inline constexpr std::array<std::string_view, 2> WEBREQUEST_KEYS = {WEBREQUEST_KEY, WEBREQUEST_URL_KEY};

// Where the written allow-list came from, quoted in messages.
inline constexpr std::string_view WHERE_SOURCE = "母版";
inline constexpr std::string_view WHERE_BUILTIN = "内嵌兜底";

// The shipped expert's bytes; absent when the file is missing, unreadable or empty.
std::optional<std::string> resource_ex5();

// Writes the shipped expert into the data folder's MQL5\Experts, replacing any file of
// that name. False when there is nothing to ship; throws IoError when the folder cannot
// be created or the file cannot be written.
[[nodiscard]] bool deploy_ex5(const std::string& folder);

// False when the path is empty or not an existing folder; otherwise deploy_ex5.
[[nodiscard]] bool deploy_ex5_to_terminal(const std::string& folder);

// Places the expert into the main installed terminal's data folder. Success carries the
// path of its MQL5\Experts. Throws IoError like deploy_ex5.
[[nodiscard]] Result deploy_ex5_to_installed();

// True when an allow-list value names at least one address: it holds "://" or a dot,
// or it is the terminal's own stored form, whole bytes in hexadecimal that are not all
// zero. A switched-off list such as "0" names none and counts as no list at all, so
// that it is neither kept in a new terminal nor copied into one.
[[nodiscard]] constexpr bool names_web_address(std::string_view value) {
    if (value.find("://") != std::string_view::npos || value.find('.') != std::string_view::npos)
        return true;
    if (value.empty() || value.size() % 2 != 0)
        return false;
    bool any_set = false;
    for (const char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
        any_set = any_set || c != '0';
    }
    return any_set;
}

// The listed keys found in the bytes of an INI file, with non-empty values, wherever
// they stand (a later line wins). The encoding is that of ensure_webrequest; a file
// that does not decode as it announces is read leniently, skipping what does not decode.
std::map<std::string, std::string> ini_pairs(std::string_view bytes,
                                             const std::vector<std::string_view>& keys);

// ini_pairs of a file. An absent path, a missing or unreadable file gives an empty map.
std::map<std::string, std::string> read_ini_pairs(const std::optional<std::string>& path,
                                                  const std::vector<std::string_view>& keys);

// The bytes of common.ini with both allow-list keys removed wherever they stand and
// written at the end of "[Experts]" ("WebRequest=1", then "WebRequestUrl=" and the
// value); `existing` absent stands for a file that is not there (the new one is UTF-16LE
// with mark). Lines end in CR LF; every other line keeps its bytes, undecodable ones
// and those of the system's code page included, and the file keeps its mark. The
// encoding is decided by the mark (FF FE, FE FF, EF BB BF); without one, a file free of
// zero bytes is 8-bit text taken byte for byte, and one with zero bytes is UTF-16LE as
// the terminal writes it. Absent when the bytes do not decode strictly as the encoding
// so decided: such a file would be rewritten into garbage.
[[nodiscard]] std::optional<std::string> with_allow_list(const std::optional<std::string_view>& existing,
                                                         std::string_view value);

// Makes sure the terminal's Config\common.ini lets experts reach the web: unless it
// already holds a WebRequestUrl that names an address, the file is rewritten by
// with_allow_list with the source common.ini's WebRequestUrl when that names an
// address, else the built-in value. A common.ini that exists but cannot be read, or
// whose encoding cannot be kept, is left alone and reported as a failure with the reason.
[[nodiscard]] Result ensure_webrequest(const std::string& folder, const std::optional<std::string>& source);

}  // namespace krv

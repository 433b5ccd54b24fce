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

// The listed keys found in an INI file, with non-empty values, wherever they stand (a
// later line wins). An absent path, a missing or unreadable file gives an empty map.
std::map<std::string, std::string> read_ini_pairs(const std::optional<std::string>& path,
                                                  const std::vector<std::string_view>& keys);

// Makes sure the terminal's Config\common.ini lets experts reach the web: unless it
// already holds a non-empty WebRequestUrl, both keys are removed wherever they stand
// and written at the end of "[Experts]" ("WebRequest=1", then the URL of the source's
// common.ini or the built-in value). Every other line stays byte for byte; the file
// keeps its encoding (a new one is UTF-16LE with mark). A common.ini that exists but
// cannot be read is left alone and reported as a failure with the system's reason.
[[nodiscard]] Result ensure_webrequest(const std::string& folder, const std::optional<std::string>& source);

}  // namespace krv

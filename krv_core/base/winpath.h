#pragma once
// Windows path text on every host: UTF-8 with backslashes and drive letters.

#include <string>
#include <string_view>
#include <utility>

namespace krv::winpath {

// "D:\" + "MT5-1" -> "D:\MT5-1"; "D:\a" + "b" -> "D:\a\b". An absolute second part
// (a drive or a leading separator) replaces the first, as Windows joining does.
std::string join(std::string_view base, std::string_view name);

template <typename... Rest>
std::string join(std::string_view base, std::string_view name, Rest&&... rest) {
    return join(join(base, name), std::forward<Rest>(rest)...);
}

// "D:\MT5-1\terminal64.exe" -> "D:\MT5-1"; "D:\MT5-1" -> "D:\"; "D:\" -> "D:\".
std::string parent(std::string_view path);

// The last component, trailing separators ignored: "D:\MT5-1\" -> "MT5-1".
std::string file_name(std::string_view path);

// "/" into "\", runs of separators into one, "." dropped, ".." removes the component
// before it, trailing separator removed except on a root ("C:\"). ".." at a root stays
// at the root, as Windows resolves it ("C:\..\x" -> "C:\x"); a relative path keeps
// the ".." that climb above its start. Normalising the result again changes nothing.
std::string normalize(std::string_view path);

// True when the text begins with a letter and a colon.
bool has_drive(std::string_view path);

// "\" and "/" are both separators.
inline bool is_sep(char c) {
    return c == '\\' || c == '/';
}

}  // namespace krv::winpath

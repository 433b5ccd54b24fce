#pragma once
// Environment, program location, clock, Windows version and the per-user secret store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv::os {

// An environment variable as UTF-8 text; absent when it is not set.
[[nodiscard]] std::optional<std::string> get_env(const std::string& name);

// Sets the variable for this process and the processes it starts; absent value unsets it.
void set_env(const std::string& name, const std::optional<std::string>& value);

// The running program's own executable, as a Windows path.
[[nodiscard]] std::string exe_path();

// The folder that holds the program's executable, as a Windows path (tests may place
// it elsewhere, see system_testing.h).
[[nodiscard]] std::string app_dir();

// The folder for temporary files, as a Windows path, without a trailing separator.
[[nodiscard]] std::string temp_dir();

struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};
[[nodiscard]] WindowsVersion windows_version();

// Wall-clock seconds since 1970-01-01 UTC.
[[nodiscard]] double now();

// Seconds on a clock that never goes back, for ages and time-outs.
[[nodiscard]] double monotonic();

// Protects a secret for the current user (Win32: CryptProtectData). The result is
// printable text that starts with SECRET_PREFIX; absent when protection fails.
inline constexpr std::string_view SECRET_PREFIX = "krvdp1:";
[[nodiscard]] std::optional<std::string> protect_secret(std::string_view plain);

// Reverses protect_secret; absent when the text is not of this user's protected
// form or cannot be unprotected.
[[nodiscard]] std::optional<std::string> unprotect_secret(std::string_view stored);

}  // namespace krv::os

#pragma once
// Environment, program location, clock, Windows version and the per-user secret store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv::os {

// An environment variable as UTF-8 text; absent when it is not set.
std::optional<std::string> get_env(const std::string& name);

// Sets the variable for this process and the processes it starts; absent value unsets it.
void set_env(const std::string& name, const std::optional<std::string>& value);

// The running program's own executable, as a Windows path.
std::string exe_path();

// The folder that holds the program's executable, as a Windows path.
std::string app_dir();

// Test seam: makes app_dir() return the given folder; an empty text restores the
// executable's folder.
void set_app_dir_override(const std::string& path);

// The folder for temporary files, as a Windows path, without a trailing separator.
std::string temp_dir();

struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};
WindowsVersion windows_version();

// Wall-clock seconds since 1970-01-01 UTC.
double now();

// Seconds on a clock that never goes back, for ages and time-outs.
double monotonic();

// Protects a secret for the current user (Win32: CryptProtectData). The result is
// printable text that starts with SECRET_PREFIX; absent when protection fails.
inline constexpr std::string_view SECRET_PREFIX = "krvdp1:";
std::optional<std::string> protect_secret(std::string_view plain);

// Reverses protect_secret; absent when the text is not of this user's protected
// form or cannot be unprotected.
std::optional<std::string> unprotect_secret(std::string_view stored);

}  // namespace krv::os

#pragma once
// Text and errors at the Win32 boundary: the core speaks UTF-8, the wide API UTF-16;
// Win32 error codes become the OS layer's Status with the system's own message.

#include <string>
#include <string_view>

#include "krv_core/os/status.h"
#include "krv_core/os/win32/win.h"

namespace krv::os::win32 {

// UTF-8 -> UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 -> UTF-8; lone surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

// A path for the wide file API. Paths past the classic 260-character limit get the
// "\\?\" form so that deep terminal folders stay reachable without the system-wide
// long-path setting.
std::wstring wide_path(std::string_view path);

Err map_error(DWORD code);

// The system's description of the code as UTF-8, without the trailing line end.
std::string system_message(DWORD code);

Status error_status(DWORD code);

// Status from GetLastError(); call it right after the failing call.
Status last_error_status();

}  // namespace krv::os::win32

// Window answers on Windows: one WM_NULL per window with a time limit.

#include "krv_core/os/window_ping.h"

#include <cstdint>

#include "krv_core/os/win32/win.h"

namespace krv::os {

namespace {

WindowAnswer ping(HWND hwnd, int limit_ms) {
    if (!IsWindow(hwnd))
        return WindowAnswer::unknown;
    // Windows counts a window as hung once its thread has not looked at its messages for
    // five seconds; SMTO_ABORTIFHUNG then returns at once instead of waiting the limit.
    if (IsHungAppWindow(hwnd))
        return WindowAnswer::silent;
    DWORD_PTR result = 0;
    SetLastError(ERROR_SUCCESS);
    if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            static_cast<UINT>(limit_ms < 0 ? 0 : limit_ms), &result) != 0)
        return WindowAnswer::answered;
    const DWORD code = GetLastError();
    // A hung window gives no error code of its own with SMTO_ABORTIFHUNG.
    if (code == ERROR_TIMEOUT || code == ERROR_SUCCESS)
        return IsWindow(hwnd) ? WindowAnswer::silent : WindowAnswer::unknown;
    return WindowAnswer::unknown;
}

}  // namespace

std::vector<WindowAnswer> ping_windows(const std::vector<WindowHandle>& windows, int limit_ms) {
    std::vector<WindowAnswer> answers;
    answers.reserve(windows.size());
    for (const WindowHandle w : windows)
        answers.push_back(ping(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)), limit_ms));
    return answers;
}

}  // namespace krv::os

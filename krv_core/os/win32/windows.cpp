// Top-level windows through user32: enumeration, show states, placement, the topmost
// state and bringing a window to the front.
//
// Windows reports a handle that is no longer valid through the last error
// (ERROR_INVALID_WINDOW_HANDLE) even from calls whose result is not a success flag
// (ShowWindow, IsIconic, GetWindowLongPtrW): those calls clear the last error first and
// look at it afterwards.

#include "krv_core/os/windows.h"
#include "krv_core/os/windows_testing.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

namespace {

std::atomic<std::uint64_t> round_trips{0};

// Counts one call into user32 that asks the window system; put right before the call.
void asking() {
    round_trips.fetch_add(1, std::memory_order_relaxed);
}

HWND hwnd_of(WindowHandle window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

WindowHandle handle_of(HWND hwnd) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd));
}

// The failure for the last error of a window call; a window that is gone is not_found.
Status window_error(DWORD code, const char* call) {
    Status st = win32::error_status(code);
    if (code == ERROR_INVALID_WINDOW_HANDLE)
        st.err = Err::not_found;
    st.message = std::string(call) + ": " + st.message;
    return st;
}

Status last_window_error(const char* call) {
    return window_error(GetLastError(), call);
}

// For calls that can refuse without setting an error (SetForegroundWindow): the
// system's reason when it gave one, else that it refused.
Status refused(const char* call) {
    const DWORD code = GetLastError();
    if (code != ERROR_SUCCESS)
        return window_error(code, call);
    return Status::failure(Err::other, std::string(call) + ": 系统拒绝了");
}

BOOL CALLBACK collect_window(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// The title, or absent when the window has gone meanwhile. A title that cannot be read
// otherwise reads as empty, as GetWindowTextW gives it.
std::optional<std::string> title_of(HWND hwnd) {
    // Titles of any length: the buffer grows until the text no longer fills it.
    std::wstring text(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        asking();
        const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_INVALID_WINDOW_HANDLE)
                return std::nullopt;
            return std::string();
        }
        if (static_cast<std::size_t>(n) + 1 < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return win32::narrow(text);
        }
        text.resize(text.size() * 2);
    }
}

// Clears the last error, runs the call and gives the failure when the handle was not
// valid: for the calls whose result does not tell a failure apart.
template <typename Call>
auto checked(Call call) {
    SetLastError(ERROR_SUCCESS);
    asking();
    return call();
}

bool window_gone() {
    return GetLastError() == ERROR_INVALID_WINDOW_HANDLE;
}

int show_flag(ShowCommand command) {
    switch (command) {
        case ShowCommand::show:
            return SW_SHOW;
        case ShowCommand::restore:
            return SW_RESTORE;
        case ShowCommand::minimize:
            return SW_MINIMIZE;
    }
    return SW_SHOW;
}

Status set_topmost_flag(HWND hwnd, bool topmost) {
    asking();
    if (!SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        return last_window_error("SetWindowPos");
    return Status::success();
}

// Attaches this thread's input to another thread's for as long as it lives, so that the
// activation calls count as coming from the thread the user works with.
class InputAttachment {
public:
    InputAttachment() = default;
    InputAttachment(const InputAttachment&) = delete;
    InputAttachment& operator=(const InputAttachment&) = delete;
    ~InputAttachment() { (void)detach(); }

    // Attaches to the thread; an attachment to this thread itself is none.
    [[nodiscard]] Status attach(DWORD other) {
        const DWORD self = GetCurrentThreadId();
        if (other == 0 || other == self)
            return Status::success();
        asking();
        if (!AttachThreadInput(self, other, TRUE))
            return refused("AttachThreadInput");
        other_ = other;
        return Status::success();
    }

    // Undoes the attachment, when one was made.
    [[nodiscard]] Status detach() {
        if (other_ == 0)
            return Status::success();
        const DWORD other = other_;
        other_ = 0;
        asking();
        if (!AttachThreadInput(GetCurrentThreadId(), other, FALSE))
            return refused("AttachThreadInput");
        return Status::success();
    }

private:
    DWORD other_ = 0;
};

// The activation between the topmost flag going on and off: the input of this thread
// attached to the foreground window's thread and to the target's, then the window
// brought up and activated. Both attachments are undone before this returns, the
// target's first, whatever step failed.
Status activate(HWND hwnd) {
    asking();
    HWND foreground = GetForegroundWindow();
    DWORD foreground_thread = 0;
    if (foreground != nullptr) {
        asking();
        foreground_thread = GetWindowThreadProcessId(foreground, nullptr);
    }
    asking();
    const DWORD target_thread = GetWindowThreadProcessId(hwnd, nullptr);
    if (target_thread == 0)
        return last_window_error("GetWindowThreadProcessId");

    // Declared in this order so that the target's attachment goes first.
    InputAttachment to_foreground;
    InputAttachment to_target;
    Status result = to_foreground.attach(foreground_thread);
    // The foreground window's thread may be the target's: attached once is enough.
    if (result && target_thread != foreground_thread)
        result = to_target.attach(target_thread);
    if (result) {
        asking();
        if (!BringWindowToTop(hwnd))
            result = last_window_error("BringWindowToTop");
    }
    if (result) {
        asking();
        if (!SetForegroundWindow(hwnd))
            result = refused("SetForegroundWindow");
    }
    if (result) {
        // No previous active window is a null result too: only an error tells.
        asking();
        SetLastError(ERROR_SUCCESS);
        if (SetActiveWindow(hwnd) == nullptr && GetLastError() != ERROR_SUCCESS)
            result = last_window_error("SetActiveWindow");
    }
    const Status target_undone = to_target.detach();
    const Status foreground_undone = to_foreground.detach();
    if (!result)
        return result;
    return !target_undone ? target_undone : foreground_undone;
}

}  // namespace

std::uint64_t window_round_trips() {
    return round_trips.load(std::memory_order_relaxed);
}

void reset_window_system() {}

Outcome<std::vector<TopWindow>> list_windows() {
    std::vector<HWND> handles;
    asking();
    if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&handles)))
        return last_window_error("EnumWindows");
    std::vector<TopWindow> out;
    out.reserve(handles.size());
    for (HWND hwnd : handles) {
        auto title = title_of(hwnd);
        if (!title)
            continue;
        DWORD pid = 0;
        asking();
        if (GetWindowThreadProcessId(hwnd, &pid) == 0)
            continue;  // gone meanwhile
        out.push_back(TopWindow{handle_of(hwnd), std::move(*title), static_cast<std::uint32_t>(pid)});
    }
    return out;
}

Status show_window(WindowHandle window, ShowCommand command) {
    const HWND hwnd = hwnd_of(window);
    // The result is whether the window was visible before, not whether this worked.
    checked([&] { return ShowWindow(hwnd, show_flag(command)); });
    if (window_gone())
        return last_window_error("ShowWindow");
    return Status::success();
}

Outcome<bool> is_minimized(WindowHandle window) {
    const BOOL iconic = checked([&] { return IsIconic(hwnd_of(window)); });
    if (!iconic && window_gone())
        return last_window_error("IsIconic");
    return iconic != FALSE;
}

Status move_window(WindowHandle window, const WindowRect& rect) {
    // MoveWindow takes any size and leaves a window without area that the user can
    // neither see nor grab.
    if (rect.width <= 0 || rect.height <= 0)
        return Status::failure(Err::other, "窗口不能设成 " + std::to_string(rect.width) + "x" +
                                               std::to_string(rect.height) + " 的大小");
    asking();
    if (!MoveWindow(hwnd_of(window), rect.left, rect.top, rect.width, rect.height, TRUE))
        return last_window_error("MoveWindow");
    return Status::success();
}

Status restore_and_move_window(WindowHandle window, const WindowRect& rect) {
    if (Status st = show_window(window, ShowCommand::restore); !st)
        return st;
    return move_window(window, rect);
}

Outcome<WindowRect> window_rect(WindowHandle window) {
    RECT r{};
    asking();
    if (!GetWindowRect(hwnd_of(window), &r))
        return last_window_error("GetWindowRect");
    return WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Status set_topmost(WindowHandle window, bool topmost) {
    return set_topmost_flag(hwnd_of(window), topmost);
}

Outcome<bool> is_topmost(WindowHandle window) {
    const LONG_PTR style = checked([&] { return GetWindowLongPtrW(hwnd_of(window), GWL_EXSTYLE); });
    if (style == 0 && window_gone())
        return last_window_error("GetWindowLongPtrW");
    return (style & WS_EX_TOPMOST) != 0;
}

Outcome<WindowHandle> foreground_window() {
    asking();
    return handle_of(GetForegroundWindow());
}

Status bring_to_front(WindowHandle window) {
    const HWND hwnd = hwnd_of(window);
    // Topmost for the moment, so that the window comes up even where the system keeps
    // this process from taking the foreground; dropped again in every case.
    Status result = set_topmost_flag(hwnd, true);
    if (result)
        result = activate(hwnd);
    const Status dropped = set_topmost_flag(hwnd, false);
    return result ? dropped : result;
}

Outcome<ScreenSize> screen_size() {
    asking();
    const int width = GetSystemMetrics(SM_CXSCREEN);
    asking();
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0)
        return Status::failure(Err::other, "系统报告没有主屏幕");
    return ScreenSize{width, height};
}

Status allow_foreground(std::uint32_t pid) {
    if (!AllowSetForegroundWindow(static_cast<DWORD>(pid)))
        return win32::last_error_status();
    return Status::success();
}

}  // namespace krv::os

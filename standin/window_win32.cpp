// The terminal's window under Windows: a plain top-level window, shown with the flag
// the terminal was started with (Wine applies it only when it is passed on like this).

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"
#include "standin/window.h"

namespace krv::standin {

namespace {

constexpr wchar_t CLASS_NAME[] = L"KrvStandinTerminal";

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_CLOSE) {
        // The terminal ends in order and takes the window down itself.
        auto* closed = reinterpret_cast<bool*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (closed != nullptr)
            *closed = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class Win32Window final : public TerminalWindow {
public:
    explicit Win32Window(HWND hwnd) : hwnd_(hwnd) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&closed_));
    }

    ~Win32Window() override {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }

    bool pump(int wait_ms) override {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait_ms), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return !closed_;
    }

    std::optional<WindowRect> rect() const override {
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        RECT r{};
        if (IsIconic(hwnd_)) {
            if (!GetWindowPlacement(hwnd_, &place))
                return std::nullopt;
            r = place.rcNormalPosition;
        } else if (!GetWindowRect(hwnd_, &r)) {
            return std::nullopt;
        }
        return WindowRect{r.left, r.top, r.right, r.bottom};
    }

private:
    HWND hwnd_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<TerminalWindow> open_window(const std::string& title, const WindowRect& rect,
                                            int show_window) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = CLASS_NAME;
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, CLASS_NAME, os::win32::widen(title).c_str(), WS_OVERLAPPEDWINDOW,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                nullptr, instance, nullptr);
    if (hwnd == nullptr)
        return nullptr;
    ShowWindow(hwnd, show_window);
    UpdateWindow(hwnd);
    return std::make_unique<Win32Window>(hwnd);
}

}  // namespace krv::standin

// Shortcuts through the shell's own shortcut object: IShellLinkW filled in and saved
// through its IPersistFile, which writes the file (creating or replacing it) exactly as
// Explorer and the Windows Script Host would.

#include "krv_core/os/shortcut.h"

#include <cstdio>
#include <string>

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

namespace krv::os {

using win32::widen;

namespace {

std::string hex_code(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

// The failed step, the code and the system's description of it. A code that wraps a
// Win32 error ("the path was not found", "access is denied") keeps its kind.
Status hresult_status(const char* step, HRESULT hr) {
    const auto code = static_cast<DWORD>(hr);
    const Err err = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? win32::map_error(HRESULT_CODE(hr)) : Err::other;
    return Status::failure(err == Err::none ? Err::other : err,
                           std::string(step) + " (" + hex_code(hr) + "): " + win32::system_message(code));
}

// COM for the calling thread, for as long as the object lives. A thread that someone
// else already set up in the other apartment model (RPC_E_CHANGED_MODE) can still make
// the shortcut object, which lives in either; then COM is theirs to take down, not ours.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        // S_FALSE (already set up on this thread) counts too and must be balanced.
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    [[nodiscard]] bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
    [[nodiscard]] HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// Releases a COM interface once.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr)
            p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // For the calls that hand out a new reference; only on an empty pointer.
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

}  // namespace

Status save_shortcut(const std::string& lnk_path, const ShellLink& link) {
    const ComScope com;
    if (!com.usable())
        return hresult_status("无法为快捷方式启动 COM", com.result());

    ComPtr<IShellLinkW> shell_link;
    HRESULT hr =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell_link.out());
    if (FAILED(hr))
        return hresult_status("无法创建系统的快捷方式对象", hr);

    const std::wstring target = widen(link.target_path);
    const std::wstring arguments = widen(link.arguments);
    const std::wstring working_dir = widen(link.working_dir);
    const std::wstring description = widen(link.description);
    if (hr = shell_link->SetPath(target.c_str()); FAILED(hr))
        return hresult_status("无法设置快捷方式的目标", hr);
    if (hr = shell_link->SetArguments(arguments.c_str()); FAILED(hr))
        return hresult_status("无法设置快捷方式的参数", hr);
    if (hr = shell_link->SetWorkingDirectory(working_dir.c_str()); FAILED(hr))
        return hresult_status("无法设置快捷方式的起始位置", hr);
    if (hr = shell_link->SetDescription(description.c_str()); FAILED(hr))
        return hresult_status("无法设置快捷方式的备注", hr);
    if (hr = shell_link->SetShowCmd(static_cast<int>(link.show)); FAILED(hr))
        return hresult_status("无法设置快捷方式的运行方式", hr);

    ComPtr<IPersistFile> file;
    if (hr = shell_link->QueryInterface(IID_IPersistFile, file.out()); FAILED(hr))
        return hresult_status("快捷方式对象无法存成文件", hr);
    const std::wstring path = widen(lnk_path);
    // TRUE: the file becomes the object's current file, as a save under a new name does.
    if (hr = file->Save(path.c_str(), TRUE); FAILED(hr))
        return hresult_status("无法保存快捷方式", hr);
    return Status::success();
}

}  // namespace krv::os

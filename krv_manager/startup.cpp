#include "krv_manager/startup.h"

#include <QString>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_manager/prompt.h"

namespace krv {

namespace {

constexpr std::uint32_t WIN11_BUILD = 22000;

bool app_dir_writable() {
    const std::string probe = winpath::join(app_dir(), WRITE_PROBE);
    return os::write_file(probe, "ok").ok() && os::remove_file(probe).ok();
}

}  // namespace

bool windows_supported(const os::WindowsVersion& v) {
    return v.major > 10 || (v.major == 10 && v.build >= WIN11_BUILD);
}

bool startup_write_guard() {
    if (app_dir_writable())
        return true;
    // Usually the program was opened straight from a chat download or a zip viewer.
    Prompt::instance().critical(
        nullptr, QStringLiteral("无法启动"),
        QStringLiteral("程序所在文件夹没有写入权限（可能是在微信/下载目录里直接打开的）。\n\n"
                       "请把「KorvelMT5多开管理器」整个复制到桌面或 D 盘普通文件夹里，再双击运行。"));
    return false;
}

bool startup_single_instance(SingleInstance& instance) {
    switch (instance.claim()) {
        case SingleInstance::Claim::console:
            return true;
        case SingleInstance::Claim::handed_over:
            return false;
        case SingleInstance::Claim::not_answered:
            break;
    }
    Prompt::instance().information(
        nullptr, QStringLiteral("管理器已在运行"),
        QStringLiteral("这个文件夹里的「KorvelMT5多开管理器」已经在运行，但没有响应切换到前台的请求。\n\n"
                       "请在任务栏里找到它；同一个文件夹只能打开一个管理器。"));
    return false;
}

}  // namespace krv

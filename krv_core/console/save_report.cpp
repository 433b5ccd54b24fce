#include "krv_core/console/save_report.h"

#include "krv_core/console/sync.h"

namespace krv {

namespace {

std::string with_reason(std::string text, const os::Status& saved) {
    if (!saved.message.empty())
        text += ": " + saved.message;
    return text;
}

}  // namespace

std::optional<std::string> ledger_save_message(const os::Status& saved) {
    if (saved.ok() || saved.err == os::Err::access_denied)
        return std::nullopt;
    return with_reason("配置保存失败", saved);
}

std::optional<std::string> registry_save_message(const os::Status& saved) {
    if (saved.ok())
        return std::nullopt;
    return with_reason("终端编号保存失败", saved);
}

std::optional<std::string> sync_save_message(const SyncReport& report) {
    std::optional<std::string> told = registry_save_message(report.registry_saved);
    if (const std::optional<std::string> ledger = ledger_save_message(report.ledger_saved))
        told = told ? *told + "；" + *ledger : *ledger;
    return told;
}

}  // namespace krv

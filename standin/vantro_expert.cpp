#include "standin/vantro_expert.h"

#include "krv_core/base/winpath.h"
#include "krv_core/expert/chart_experts.h"
#include "krv_core/os/files.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"

namespace krv::standin {

namespace {
constexpr double STATUS_PERIOD = 2.0;
}  // namespace

VantroExpert::VantroExpert(ExpertContext context) : ctx_(std::move(context)) {}

void VantroExpert::step(double now) {
    if (now < next_status_)
        return;
    next_status_ = now + STATUS_PERIOD;
    const AccountInfo info = ctx_.account.info();
    const std::string line = "account=" + std::to_string(info.login) +
                             "|balance=" + text::format_fixed2(info.balance) +
                             "|equity=" + text::format_fixed2(info.equity) +
                             "|positions=" + std::to_string(ctx_.account.positions().size());
    // A refusal (a reader holding the file on Windows) is tried again at the next round.
    static_cast<void>(os::write_file_atomic(winpath::join(ctx_.files_dir, VQ_STATUS_FILE),
                                            text::encode(line, text::Encoding::utf16le)));
}

}  // namespace krv::standin

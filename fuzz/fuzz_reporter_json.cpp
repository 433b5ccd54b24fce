// mt_status.json, written by the reporter expert: the console takes a JSON object or
// nothing, whatever the file holds, and the file's encoding does not change what it
// says.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::fuzz::shown;

constexpr int TERMINAL = 1;

std::optional<krv::ReporterStatus> read_as(const krv::Config& cfg, std::string_view bytes) {
    krv::fuzz::put_file(krv::winpath::join(krv::files_dir(cfg, TERMINAL), krv::REPORTER_JSON), bytes);
    // One try without waiting: the file does not change between tries here.
    return krv::read_reporter(cfg, TERMINAL, 1, 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    static const krv::Config cfg{krv::Config::NoLoad{}};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto status = read_as(cfg, bytes);
    if (!status)
        return 0;
    KRV_FUZZ_CHECK_MSG(status->is_object(), status->dump());
    const std::string dumped = status->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    KRV_FUZZ_CHECK_MSG(nlohmann::json::parse(dumped, nullptr, false) == *status, dumped);

    // The same text in each encoding the reporter may write reads the same.
    const auto decoded = krv::text::decode_strict(bytes);
    KRV_FUZZ_CHECK(decoded.has_value());
    for (const auto encoding :
         {krv::text::Encoding::utf8, krv::text::Encoding::utf16le, krv::text::Encoding::utf16be}) {
        const auto again = read_as(cfg, krv::text::encode(decoded->text, encoding));
        KRV_FUZZ_CHECK_MSG(again == status, shown(decoded->text) + " in encoding " +
                                                std::to_string(static_cast<int>(encoding)));
    }
    return 0;
}

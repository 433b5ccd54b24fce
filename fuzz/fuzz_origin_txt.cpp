// origin.txt in an installed terminal's data folder: the program folder it belongs to,
// written by the terminal in UTF-16LE with a mark, a line break and trailing NULs. The
// result is a folder key or nothing, and the file's encoding does not change it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/encoding.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::fuzz::shown;

std::string origin_of(const std::string& data_dir, std::string_view bytes) {
    krv::fuzz::put_file(krv::winpath::join(data_dir, krv::ORIGIN_FILE), bytes);
    return krv::read_origin(data_dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    static const std::string data_dir = krv::winpath::join(krv::terminal_data_root(), "0123456789ABCDEF");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string key = origin_of(data_dir, bytes);
    KRV_FUZZ_CHECK_MSG(key.empty() || krv::norm_key(key) == key, shown(key));

    const std::string text = krv::text::decode_lenient(bytes, {.utf16be = false, .utf8_bom = false}).text;
    const std::string as_utf8 = origin_of(data_dir, text);
    const std::string as_utf16 = origin_of(data_dir, krv::text::encode(text, krv::text::Encoding::utf16le));
    KRV_FUZZ_CHECK_MSG(as_utf8 == key && as_utf16 == key, shown(key) + " read, " + shown(as_utf8) +
                                                              " as UTF-8, " + shown(as_utf16) + " as UTF-16");
    return 0;
}

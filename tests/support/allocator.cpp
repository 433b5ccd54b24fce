// A second program that reserves terminal numbers while the registry test does the
// same, so that two processes meet in one terminals.ini.
//
//   krv_test_allocator ORDER
//
// ORDER is a file of four lines: the application folder, the terminal root, how many
// numbers to reserve, and the report file. (The folders come in a file because a
// Windows program's narrow arguments lose what the code page cannot hold, and the test
// machine's application folder has a Chinese name.) Writes <report>.ready as it begins,
// then reserves the numbers in the application folder's terminals.ini for new terminals
// under the root and writes the report: one line per reservation, its number, or
// "failed <reason>" when it did not reach the file. The stand-in's machine comes with
// the environment.

#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto order = krv::os::read_file(argv[1]);
    if (!order)
        return 2;
    const std::vector<std::string> lines = krv::text::line_texts(*order);
    const auto count = lines.size() == 4 ? krv::text::parse_int(lines[2]) : std::nullopt;
    if (!count)
        return 2;
    const std::string& report = lines[3];
    krv::os::set_app_dir_override(lines[0]);
    krv::Config cfg(krv::Config::NoLoad{});
    cfg.term_root = lines[1];
    if (!krv::os::write_file(report + ".ready", ""))
        return 3;
    std::string reserved;
    for (long long i = 0; i < *count; ++i) {
        const krv::NewIndex next = krv::alloc_new_index(cfg);
        reserved += next.saved ? std::to_string(next.index) : "failed " + next.saved.message;
        reserved += "\n";
    }
    return krv::os::write_file_atomic(report, reserved) ? 0 : 3;
}

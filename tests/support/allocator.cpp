// A second program that reserves terminal numbers while the registry test does the
// same, so that two processes meet in one terminals.ini.
//
//   krv_test_allocator APP_DIR TERM_ROOT COUNT REPORT
//
// Writes REPORT.ready as it begins, then reserves COUNT numbers in APP_DIR's
// terminals.ini for new terminals under TERM_ROOT and writes REPORT: one line per
// reservation, its number, or "failed <reason>" when it did not reach the file. The
// stand-in's machine comes with the environment.

#include <string>

#include "krv_core/os/files.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/numbers.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string report = argv[4];
    const auto count = krv::text::parse_int(argv[3]);
    if (!count)
        return 2;
    krv::os::set_app_dir_override(argv[1]);
    krv::Config cfg(krv::Config::NoLoad{});
    cfg.term_root = argv[2];
    if (!krv::os::write_file(report + ".ready", ""))
        return 3;
    std::string lines;
    for (long long i = 0; i < *count; ++i) {
        const krv::NewIndex next = krv::alloc_new_index(cfg);
        lines += next.saved ? std::to_string(next.index) : "failed " + next.saved.message;
        lines += "\n";
    }
    return krv::os::write_file_atomic(report, lines) ? 0 : 3;
}

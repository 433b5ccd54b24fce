#pragma once
// The other terminals a provisioning step must not harm. Installed terminals can share
// one program folder (a second data folder bound to the main program folder is a
// terminal of its own), and a terminal folder can lie inside another's folder, so
// conversion and removal first ask which folders belong to someone else.

#include <string>
#include <vector>

namespace krv {

struct Config;

// The folders of every terminal other than number n, known to the ledger or found by
// the scan, in folder-key form (norm_key).
struct OtherTerminals {
    std::vector<std::string> data_dirs;
    std::vector<std::string> program_dirs;  // the folders that hold their program files
    std::vector<std::string> program_files;

    // True when another terminal starts from this program folder or file.
    [[nodiscard]] bool uses_program_dir(const std::string& dir) const;
    [[nodiscard]] bool uses_program_file(const std::string& exe) const;
    // True when one of their data or program folders lies inside the folder (or is it).
    [[nodiscard]] bool inside(const std::string& dir) const;
};

// Everything but number n's own row. A scanned terminal counts as another when its data
// folder is not number n's folder (term_dir_path); so does every installed terminal's
// data folder bound to a program folder, running or not (the scan leaves running ones
// out). The scan walks the drives, so this is asked once per operation.
OtherTerminals other_terminals(const Config& cfg, int n);

// True for a drive root ("D:\") or a path that is empty after normalising.
[[nodiscard]] bool is_drive_root(const std::string& dir);

}  // namespace krv

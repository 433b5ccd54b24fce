#pragma once
// The terminal number registry: every terminal folder ever recognised keeps a fixed
// number, stored in terminals.ini beside the program. Nothing is kept in memory:
// every operation loads the file, changes the map and writes it back.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv {

struct Config;

inline constexpr std::string_view INDEX_FILE = "terminals.ini";

// Folder key -> terminal number, in insertion order (file order, then entries added).
// Lookups by key and by number take constant time, so that reading a file of many
// entries stays linear.
class TermIndexMap {
public:
    using Entry = std::pair<std::string, int>;

    // The number of the key, or nullptr.
    const int* find(std::string_view key) const;
    // Sets the key's number; a new key goes to the end.
    void set(std::string_view key, int number);
    // Removes every entry that holds the number; returns how many went.
    int erase_number(int number);
    bool holds_number(int number) const;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool operator==(const TermIndexMap& other) const { return entries_ == other.entries_; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    void count_holder(int number, int change);

    std::vector<Entry> entries_;
    // Where each key stands in entries_, and how many entries hold each number.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> positions_;
    std::unordered_map<int, int> holders_;
};

// The path of terminals.ini.
std::string index_file();

// The folder key: the path normalised and lower-cased.
std::string norm_key(std::string_view path);

// The map in terminals.ini; empty when the file is missing or cannot be read.
TermIndexMap load_term_indexes();

// The map in terminals.ini for a caller that saves it again: empty when the file is
// missing, the system's reason when it exists but cannot be read. Saving the empty map
// that load_term_indexes gives for such a file would wipe every other terminal's number.
[[nodiscard]] os::Outcome<TermIndexMap> read_term_indexes();

// The lock file beside terminals.ini, and how long a load-change-save waits for another
// process's (a watchdog, a second program folder on a shared drive) to end.
inline constexpr std::string_view INDEX_LOCK_SUFFIX = ".lock";
inline constexpr std::chrono::milliseconds INDEX_LOCK_WAIT{3000};

// terminals.ini read for a change that is saved again, and the lock that keeps every
// other process's load-change-save out until the holder is gone: keep it past the save.
struct [[nodiscard]] HeldTermIndexes {
    std::unique_ptr<os::FileLock> lock;
    TermIndexMap map;
};

// read_term_indexes under the lock. A lock that another process kept past
// INDEX_LOCK_WAIT, or that cannot be taken at all, is a failure as a file that cannot
// be read is, with the reason: its caller changes nothing on disk.
[[nodiscard]] os::Outcome<HeldTermIndexes> hold_term_indexes();

// Replaces terminals.ini with the map, through a temporary file so that a failure
// half-way leaves the old file whole. Each entry is a line "key = number"; a key that
// such a line would not give back (empty, white space at an end, a first "#", ";" or
// '"', an "=", a line break, bytes that are not UTF-8) stands between double quotes
// with '%', '"', '=', control characters and those bytes as %XX. Loading a saved map
// gives the same map back for every key that norm_key can produce. The callers go on after a failure without
// a word to the user; the status says why, for whoever wants to know.
[[nodiscard]] os::Status save_term_indexes(const TermIndexMap& map);

// The smallest number from 1 up that no entry holds.
int next_free_index_from(const TermIndexMap& map);

// The number for a folder not yet in the map: the N of a folder named "MT5-N" when no
// entry holds it, else next_free_index_from. The map is not changed.
int index_for_dir(std::string_view term_dir, const TermIndexMap& map);

// The number and folder reserved for a new portable terminal, and whether the
// reservation reached terminals.ini.
struct [[nodiscard]] NewIndex {
    int index = 0;
    std::string folder;
    os::Status saved;
};

// Reserves the number and folder of a new portable terminal: the smallest number that
// neither the map, nor an MT5-N entry under the terminal root, nor a ledger row holds.
// The entry is saved at once, under the lock of hold_term_indexes, so that two
// processes never reserve one number; a failed save (or lock) leaves the number
// unreserved on disk, and `saved` says so (the creation goes on regardless).
NewIndex alloc_new_index(const Config& cfg);

}  // namespace krv

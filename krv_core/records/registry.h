#pragma once
// The terminal number registry: every terminal folder ever recognised keeps a fixed
// number, stored in terminals.ini beside the program. Nothing is kept in memory:
// every operation loads the file, changes the map and writes it back.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "krv_core/os/status.h"

namespace krv {

struct Config;

inline constexpr std::string_view INDEX_FILE = "terminals.ini";

// Folder key -> terminal number, in insertion order (file order, then entries added).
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
    bool operator==(const TermIndexMap&) const = default;

private:
    std::vector<Entry> entries_;
};

// The path of terminals.ini.
std::string index_file();

// The folder key: the path normalised and lower-cased.
std::string norm_key(std::string_view path);

// The map in terminals.ini; empty when the file is missing or cannot be read.
TermIndexMap load_term_indexes();

// Replaces terminals.ini with the map, through a temporary file so that a failure
// half-way leaves the old file whole. The callers go on after a failure without a word
// to the user; the status says why, for whoever wants to know.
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
// The entry is saved at once; a failed save leaves the number unreserved on disk, and
// `saved` says so (the creation goes on regardless).
NewIndex alloc_new_index(const Config& cfg);

}  // namespace krv

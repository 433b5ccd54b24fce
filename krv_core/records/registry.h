#pragma once
// The terminal number registry: every terminal folder ever recognised keeps a fixed
// number, stored in terminals.ini beside the program. Nothing is kept in memory:
// every operation loads the file, changes the map and writes it back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
std::string _index_file();

// The folder key: the path normalised and lower-cased.
std::string norm_key(std::string_view path);

TermIndexMap load_term_indexes();
bool save_term_indexes(const TermIndexMap& map);

// The terminals.ini text of the map, exactly as saved.
std::string _term_indexes_text(const TermIndexMap& map);

// Reads the map from terminals.ini text by the hand-edit-tolerant rules.
TermIndexMap _parse_term_indexes(std::string_view text);

int next_free_index_from(const TermIndexMap& map);
int index_for_dir(std::string_view term_dir, const TermIndexMap& map);

// Reserves the number and folder of a new portable terminal and saves the entry.
std::pair<int, std::string> alloc_new_index(const Config& cfg);

}  // namespace krv

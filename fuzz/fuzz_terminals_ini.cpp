// terminals.ini, the terminal numbers: hand-edit tolerant reading, and a written form
// that reads back as the same map. The input is taken twice: as the file, and as a
// folder path whose key must survive a save and a load.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/records/registry.h"
#include "krv_core/records/registry_testing.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::TermIndexMap;
using krv::fuzz::shown;

std::string listed(const TermIndexMap& map) {
    std::string out;
    for (const auto& [key, number] : map.entries())
        out += shown(key) + " = " + std::to_string(number) + "\n";
    return out;
}

// The map as the file lists it: by number, equal numbers in their first order.
TermIndexMap by_number(const TermIndexMap& map) {
    auto entries = map.entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    TermIndexMap sorted;
    for (const auto& [key, number] : entries)
        sorted.set(key, number);
    return sorted;
}

void save(const TermIndexMap& map) {
    const krv::os::Status saved = krv::save_term_indexes(map);
    KRV_FUZZ_CHECK_MSG(saved.ok(), saved.message);
}

void check_file(std::string_view bytes) {
    krv::fuzz::put_file(krv::index_file(), bytes);
    const TermIndexMap loaded = krv::load_term_indexes();
    for (const auto& [key, number] : loaded.entries())
        KRV_FUZZ_CHECK_MSG(krv::norm_key(key) == key, "key " + shown(key));

    save(loaded);
    const std::string saved = krv::fuzz::file_bytes(krv::index_file());
    const TermIndexMap reloaded = krv::load_term_indexes();
    KRV_FUZZ_CHECK_MSG(reloaded == by_number(loaded),
                       "loaded\n" + listed(loaded) + "reloaded\n" + listed(reloaded));
    save(reloaded);
    KRV_FUZZ_CHECK_MSG(krv::fuzz::file_bytes(krv::index_file()) == saved, shown(saved));
}

// Every key that norm_key can give survives the file, whatever bytes it holds.
void check_key(std::string_view path) {
    const std::string key = krv::norm_key(path);
    if (key.empty())
        return;
    TermIndexMap map;
    map.set("c:\\mt5-1", 1);
    map.set(key, 2);
    map.set("d:\\mt5-3", 3);
    const TermIndexMap parsed = krv::parse_term_indexes(krv::term_indexes_text(map));
    KRV_FUZZ_CHECK_MSG(parsed == map, "key " + shown(key) + " read back as\n" + listed(parsed));
    save(map);
    KRV_FUZZ_CHECK_MSG(krv::load_term_indexes() == map, "key " + shown(key) + " did not survive the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_file(bytes);
    check_key(bytes);
    return 0;
}

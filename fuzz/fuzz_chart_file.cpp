// Chart files (.chr), written by the terminal in UTF-16LE or edited by hand: which
// expert a chart runs, and switching every chart to another expert. A switch touches
// only the expert's name and path lines; every other line stays as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/expert/chart_experts.h"
#include "krv_core/expert/chart_experts_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::fuzz::shown;

constexpr int TERMINAL = 1;
constexpr std::string_view CHART_STEM = "chart01";
constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view BOM_CHAR = "\xEF\xBB\xBF";
constexpr std::string_view EXPERT_A = "FuzzExpert";
constexpr std::string_view EXPERT_B = "KorvelPro9客户";
constexpr std::string_view EXPERT_KEYS[] = {"name=", "path="};

std::string_view without_marks(std::string_view text) {
    while (text.starts_with(BOM_CHAR))
        text.remove_prefix(BOM_CHAR.size());
    return text;
}

// True when the two lines agree up to the end of a "name=" or "path=" in both, so that
// only that value differs.
bool only_value_differs(std::string_view before, std::string_view after) {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
    return std::any_of(std::begin(EXPERT_KEYS), std::end(EXPERT_KEYS), [&](std::string_view key) {
        const std::size_t at = before.substr(0, common).rfind(key);
        return at != std::string_view::npos && at + key.size() <= common;
    });
}

void check_untouched_lines(std::string_view before, std::string_view after) {
    const auto old_lines = krv::text::split_lines(without_marks(before));
    const auto new_lines = krv::text::split_lines(without_marks(after));
    KRV_FUZZ_CHECK_MSG(old_lines.size() == new_lines.size(), shown(before) + " became " + shown(after));
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        const auto& was = old_lines[i];
        const auto& is = new_lines[i];
        KRV_FUZZ_CHECK_MSG(
            was.eol == is.eol && (was.text == is.text || only_value_differs(was.text, is.text)),
            "line " + std::to_string(i + 1) + " " + shown(was.text) + " became " + shown(is.text));
    }
}

bool switch_to(const krv::Config& cfg, std::string_view expert) {
    return krv::set_chart_ea(cfg, TERMINAL, std::string(expert)).ok;
}

// True when a chart's name line names the expert. (The first named block need not be
// a complete one, so the chart's expert as read may still be another.)
bool names_expert(const std::string& chart, std::string_view expert) {
    for (const std::string& line : krv::text::line_texts(krv::decode_chr(krv::fuzz::file_bytes(chart)))) {
        if (line.ends_with("name=" + std::string(expert)))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    static const krv::Config cfg{krv::Config::NoLoad{}};
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string chart =
        krv::winpath::join(krv::chart_dir(cfg, TERMINAL), "Default", std::string(CHART_STEM) + ".chr");
    krv::fuzz::put_file(chart, bytes);

    const std::string text = krv::decode_chr(bytes);
    KRV_FUZZ_CHECK_MSG(krv::text::is_valid_utf8(text), shown(text));
    const std::string name = krv::chart_ea_name(text);
    KRV_FUZZ_CHECK_MSG(krv::text::trim(name) == name && name.find_first_of("\r\n") == std::string::npos,
                       shown(name));

    // The walk over the files reads what the text rules read.
    const auto names = krv::read_ea_names(cfg, TERMINAL);
    KRV_FUZZ_CHECK_MSG(names == (name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name}),
                       shown(name));
    const auto merged = krv::merge_chart_ea(cfg, TERMINAL);
    KRV_FUZZ_CHECK(merged.size() == (name.empty() ? 0U : 1U));
    KRV_FUZZ_CHECK(name.empty() || merged.at(std::string(CHART_STEM)) == name);

    if (!switch_to(cfg, EXPERT_A)) {
        KRV_FUZZ_CHECK_MSG(krv::fuzz::file_bytes(chart) == bytes, "a failed switch changed the file");
        return 0;
    }
    const std::string switched = krv::fuzz::file_bytes(chart);
    KRV_FUZZ_CHECK_MSG(names_expert(chart, EXPERT_A), shown(switched));
    check_untouched_lines(text, krv::decode_chr(switched));
    // A UTF-16 file keeps exactly one mark; a UTF-8 file never gains one.
    if (bytes.starts_with(UTF16LE_MARK)) {
        KRV_FUZZ_CHECK_MSG(
            switched.starts_with(UTF16LE_MARK) && !switched.substr(2).starts_with(UTF16LE_MARK),
            shown(switched));
    } else {
        KRV_FUZZ_CHECK_MSG(!switched.starts_with(UTF16LE_MARK), shown(switched));
    }

    // Away and back again: the charts run the first expert, and one more switch to the
    // expert they already run changes nothing.
    KRV_FUZZ_CHECK(switch_to(cfg, EXPERT_B) && names_expert(chart, EXPERT_B));
    KRV_FUZZ_CHECK(switch_to(cfg, EXPERT_A) && names_expert(chart, EXPERT_A));
    const std::string back = krv::fuzz::file_bytes(chart);
    check_untouched_lines(switched, back);
    KRV_FUZZ_CHECK(switch_to(cfg, EXPERT_A));
    KRV_FUZZ_CHECK_MSG(krv::fuzz::file_bytes(chart) == back, shown(back));
    return 0;
}

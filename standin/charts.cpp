/*
 * Finds the charts a terminal opens and the expert on each. read_charts() asks chart_profile()
 * which profile folder applies, goes through the chart files there, and hands the decoded text of
 * each to parse_chart(), which knows nothing of files and leaves Chart::file for its caller to
 * set. Failures along the way shrink the result instead of being reported, so an empty list can
 * also mean that the folder could not be listed.
 */
#include "standin/charts.h"

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "standin/ini_text.h"

namespace krv::standin {

namespace {

constexpr std::string_view DEFAULT_PROFILE = "Default";

std::string_view value_after(std::string_view line, std::string_view key) {
    return line.substr(key.size());
}

}  // namespace

Chart parse_chart(std::string_view text) {
    Chart chart;
    enum class Want { marker, name, path, done } want = Want::marker;
    for (const std::string& raw : text::line_texts(text)) {
        std::string_view line = text::trim(raw);
        // Only a symbol line read while still looking for the marker counts, and the first one
        // with a value wins.
        if (want == Want::marker && chart.symbol.empty() && line.starts_with("symbol="))
            chart.symbol = std::string(text::trim(value_after(line, "symbol=")));
        if (line.empty() || want == Want::done)
            continue;
        switch (want) {
            case Want::marker:
                if (line == "<expert>")
                    want = Want::name;
                break;
            case Want::name:
                if (!line.starts_with("name=")) {
                    want = Want::marker;
                    break;
                }
                chart.expert = std::string(text::trim(value_after(line, "name=")));
                // An empty "name=" sends the search on to a later marker, so a following block can
                // still supply the expert.
                want = chart.expert.empty() ? Want::marker : Want::path;
                break;
            case Want::path:
                if (line.starts_with("path="))
                    chart.expert_path = std::string(text::trim(value_after(line, "path=")));
                // One line decides, whether it holds a path or not. After "<expert>", "name=A",
                // "inputs=1" the expert is "A", expert_path stays empty, and later blocks are
                // ignored.
                want = Want::done;
                break;
            case Want::done:
                break;
        }
    }
    return chart;
}

std::string chart_profile(const std::string& data_dir) {
    if (auto ini = read_ini_text(winpath::join(data_dir, TERMINAL_INI))) {
        // A "ProfileLast" that is present but blank counts as absent; otherwise the joined path
        // would lack its profile folder.
        if (auto last = ini_value(*ini, "Charts", "ProfileLast"); last && !last->empty())
            return *last;
    }
    return std::string(DEFAULT_PROFILE);
}

std::vector<Chart> read_charts(const std::string& data_dir) {
    const std::string folder = winpath::join(data_dir, CHARTS_DIR, chart_profile(data_dir));
    std::vector<Chart> charts;
    auto entries = os::list_dir(folder);
    if (!entries)
        return charts;
    for (const auto& e : *entries) {
        if (e.is_dir || !text::ends_with_icase(e.name, CHART_EXT))
            continue;
        auto bytes = os::read_file(winpath::join(folder, e.name));
        if (!bytes)
            continue;
        Chart chart = parse_chart(text::decode_lenient(*bytes, {.utf16be = false}).text);
        chart.file = e.name;
        charts.push_back(std::move(chart));
    }
    return charts;
}

}  // namespace krv::standin

// Which expert a chart runs, and starting one of each kind.

#include <set>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "standin/expert.h"
#include "standin/korvel_expert.h"
#include "standin/reporter_expert.h"
#include "standin/vantro_expert.h"

namespace krv::standin {

namespace {

constexpr std::string_view SOURCE = "Experts";

enum class Kind { korvel, vantro, reporter, other };

// The first two kinds match by prefix, so "KorvelPro9" and "korvelpro10" are both Kind::korvel,
// while the reporter needs its whole name.
Kind kind_of(std::string_view name) {
    if (text::starts_with_icase(name, "KorvelPro"))
        return Kind::korvel;
    if (text::starts_with_icase(name, "Vantro"))
        return Kind::vantro;
    if (text::iequals(name, "krv_reporter"))
        return Kind::reporter;
    return Kind::other;
}

// The compiled expert the chart names: its "path=" inside MQL5, else Experts\<name>.ex5.
std::string expert_file(const std::string& data_dir, const Chart& chart) {
    // The path is used as it stands, with no extension added; only the fallback built from the
    // name appends one.
    if (!chart.expert_path.empty())
        return winpath::join(data_dir, MQL5_DIR, chart.expert_path);
    return winpath::join(data_dir, EXPERTS_DIR, chart.expert + std::string(EX5_EXT));
}

std::unique_ptr<Expert> make_expert(Kind kind, const ExpertContext& context) {
    switch (kind) {
        case Kind::korvel:
            // Constructing this expert already carries out commands left over from an earlier run,
            // so the account must be ready for trading calls before start_experts() is called. The
            // context's account and log are references and must outlive the expert.
            return std::make_unique<KorvelExpert>(context);
        case Kind::vantro:
            return std::make_unique<VantroExpert>(context);
        case Kind::reporter:
            return std::make_unique<ReporterExpert>(context);
        case Kind::other:
            break;
    }
    // Experts the terminal knows nothing particular of run without leaving any trace.
    return nullptr;
}

}  // namespace

std::vector<std::unique_ptr<Expert>> start_experts(const ExpertContext& context,
                                                   const std::string& data_dir) {
    std::vector<std::unique_ptr<Expert>> experts;
    std::set<Kind> started;
    for (const Chart& chart : context.charts) {
        if (chart.expert.empty())
            continue;
        // A missing file skips this chart only, and its kind is not marked as started, so a later
        // chart whose file exists can still start it.
        if (!os::is_file(expert_file(data_dir, chart))) {
            context.log.write(SOURCE, "expert " + chart.expert + " on " + chart.file + " not found");
            continue;
        }
        context.log.write(SOURCE, "expert " + chart.expert + " (" + chart.symbol + ") loaded successfully");
        const Kind kind = kind_of(chart.expert);
        // The test comes after the log line on purpose: two charts with "KorvelPro9" give two
        // "loaded" lines but one KorvelExpert. Without it, two instances would compete for the
        // same command and status files.
        if (!started.insert(kind).second)
            continue;
        // Null stands for Kind::other, which is logged as loaded but adds nothing to the list.
        if (auto expert = make_expert(kind, context))
            experts.push_back(std::move(expert));
    }
    return experts;
}

}  // namespace krv::standin

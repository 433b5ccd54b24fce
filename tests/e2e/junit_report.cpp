#include "tests/e2e/junit_report.h"

#include <cstdio>
#include <fstream>
#include <utility>

namespace krv::e2e {

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#10;";
                break;
            default:
                // Other control characters are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                    out += c;
                break;
        }
    }
    return out;
}

}  // namespace

JunitReport::JunitReport(std::string suite, std::string path)
    : suite_(std::move(suite)), path_(std::move(path)) {}

void JunitReport::OnTestStart(const ::testing::TestInfo& test) {
    current_ = Case{};
    current_.name = test.name();
    in_test_ = true;
}

void JunitReport::OnTestPartResult(const ::testing::TestPartResult& result) {
    // Results outside a test are read back from the suites at the end.
    if (!in_test_)
        return;
    if (result.skipped()) {
        current_.skipped = result.message();
        return;
    }
    if (!result.failed())
        return;
    std::string where = result.file_name() != nullptr ? result.file_name() : "";
    if (!where.empty())
        where += ":" + std::to_string(result.line_number()) + ": ";
    current_.failures.push_back(where + result.summary());
}

void JunitReport::OnTestEnd(const ::testing::TestInfo& test) {
    current_.seconds = static_cast<double>(test.result()->elapsed_time()) / 1000.0;
    current_.was_skipped = test.result()->Skipped();
    cases_.push_back(current_);
    in_test_ = false;
}

void JunitReport::OnTestProgramEnd(const ::testing::UnitTest& unit) {
    // Failures outside any test (setting up the machine or the window, ending them) get
    // a case of their own.
    Case global{"OutsideTheSteps", 0, {}, {}, false};
    auto collect = [&](const ::testing::TestResult& outside) {
        for (int i = 0; i < outside.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = outside.GetTestPartResult(i);
            if (part.failed())
                global.failures.push_back(part.summary());
        }
    };
    collect(unit.ad_hoc_test_result());
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        collect(unit.GetTestSuite(i)->ad_hoc_test_result());
    std::vector<Case> cases = cases_;
    if (!global.failures.empty())
        cases.push_back(global);

    int failed = 0, skipped = 0;
    for (const Case& c : cases) {
        failed += c.failures.empty() ? 0 : 1;
        skipped += c.was_skipped && c.failures.empty() ? 1 : 0;
    }
    std::ofstream out(path_);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuite name=\"" << escaped(suite_) << "\" tests=\"" << cases.size() << "\" failures=\""
        << failed << "\" skipped=\"" << skipped << "\">\n";
    for (const Case& c : cases) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", c.seconds);
        out << "  <testcase name=\"" << escaped(c.name) << "\" classname=\"" << escaped(suite_)
            << "\" time=\"" << seconds << "\"";
        if (c.failures.empty() && !c.was_skipped) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        if (!c.failures.empty()) {
            std::string message;
            for (const std::string& f : c.failures)
                message += (message.empty() ? "" : "\n") + f;
            out << "    <failure message=\"" << escaped(message) << "\"/>\n";
        } else {
            out << "    <skipped message=\"" << escaped(c.skipped) << "\"/>\n";
        }
        out << "  </testcase>\n";
    }
    out << "</testsuite>\n";
    if (!out.flush())
        std::fprintf(stderr, "cannot write the report %s\n", path_.c_str());
}

}  // namespace krv::e2e

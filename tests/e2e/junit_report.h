#pragma once
// A JUnit report with one test case per test and at most one <failure> each, its
// message holding every failed check of the test. GoogleTest's own XML writes one
// <failure> per failed check, which the test command's summary would count as that
// many failed tests.

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace krv::e2e {

class JunitReport : public ::testing::EmptyTestEventListener {
public:
    // The suite's name in the report and the file it goes to once the program ends.
    JunitReport(std::string suite, std::string path);

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestPartResult(const ::testing::TestPartResult& result) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override;

private:
    struct Case {
        std::string name;
        double seconds = 0;
        std::vector<std::string> failures;
        std::string skipped;  // the reason; empty when it ran
        bool was_skipped = false;
    };

    std::string suite_;
    std::string path_;
    std::vector<Case> cases_;
    Case current_;
    bool in_test_ = false;
};

}  // namespace krv::e2e

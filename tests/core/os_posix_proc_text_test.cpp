// The stand-in's reading of the kernel's lock list and stat lines: the form is trusted,
// nothing else (a process names itself as it likes; a number may not fit).

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/posix/proc_text.h"

namespace krv::os::posix {
namespace {

TEST(ProcText, LockPlacesAreTakenOnlyWholeAndInRange) {
    struct Case {
        const char* where;
        std::optional<FileId> id;
    };
    const Case cases[] = {
        {"fe:00:10954114", FileId{makedev(0xfe, 0), 10954114}},
        {"08:01:2", FileId{makedev(8, 1), 2}},
        {"fe:00:10954114x", std::nullopt},
        {"fe:00:", std::nullopt},
        {"fe:00", std::nullopt},
        {"-1:00:5", std::nullopt},
        // A device number beyond its type was taken as another device.
        {"1fffffffff:00:5", std::nullopt},
        {"fe:00:99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_lock_place(c.where), c.id) << c.where;
}

TEST(ProcText, OnlyWriteRecordLocksNameHeldFiles) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 4242 fe:00:100 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 4243 fe:00:200 0 EOF\n"
        "3: OFDLCK ADVISORY  READ  -1 fe:00:300 0 EOF\n"
        "4: OFDLCK ADVISORY  WRITE -1 fe:00:400 0 EOF\n"
        "4: -> OFDLCK ADVISORY  WRITE -1 fe:00:500 0 EOF\n"
        "5: POSIX  ADVISORY  WRITE 4244 fe:00:600x 0 EOF\n"
        "6: POSIX\n";
    const std::vector<FileId> expected = {
        {makedev(0xfe, 0), 100}, {makedev(0xfe, 0), 400}, {makedev(0xfe, 0), 500}};
    EXPECT_EQ(write_locked_files(locks), expected);
}

TEST(ProcText, StatFieldsFollowTheLastParenthesisOfTheName) {
    const std::string line =
        "4242 (ter) S (x) R) S 1 4242 4242 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 1 0 1000 123456 300 "
        "18446744073709551615\n";
    const std::vector<std::string_view> fields = stat_fields(line);
    ASSERT_GT(fields.size(), 21u);
    EXPECT_EQ(fields[0], "S");
    EXPECT_TRUE(stat_alive(fields));
    const auto r = stat_resources(fields, {1.7e9, 100, 4096});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->working_set, 300u * 4096u);
    EXPECT_DOUBLE_EQ(r->cpu_seconds, 3.0);
    EXPECT_DOUBLE_EQ(r->start_time, 1.7e9 + 10.0);
    EXPECT_FALSE(stat_alive(stat_fields("7 (gone) Z 1")));
    EXPECT_TRUE(stat_fields("no name here").empty());
}

TEST(ProcText, ResourcesThatDoNotFitAreNotTold) {
    // A resident set whose bytes or processor ticks overflow were told wrapped.
    const std::string huge_rss = "1 (a) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 1 1 4611686018427387904 0\n";
    EXPECT_FALSE(stat_resources(stat_fields(huge_rss), {0, 100, 4096}));
    const std::string huge_ticks =
        "1 (a) S 1 1 1 0 -1 0 0 0 0 0 18446744073709551615 1 0 0 20 0 1 0 1 1 1 0\n";
    EXPECT_FALSE(stat_resources(stat_fields(huge_ticks), {0, 100, 4096}));
    const std::string short_line = "1 (a) S 1 1 1 0 -1 0 0 0 0 0 1 1\n";
    EXPECT_FALSE(stat_resources(stat_fields(short_line), {0, 100, 4096}));
}

}  // namespace
}  // namespace krv::os::posix

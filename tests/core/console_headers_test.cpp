// The saved column layouts of the two account views in the ledger: hexadecimal text of
// the views' bytes, and a version that drops layouts of another set of columns.

#include <gtest/gtest.h>

#include "krv_core/console/headers.h"
#include "krv_core/records/ledger.h"
#include "tests/support/test_machine.h"

namespace krv::test {
namespace {

TEST(ConsoleHeaders, StoredTextToBytes) {
    struct Case {
        const char* hex;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"00ff10", std::string("\x00\xff\x10", 3)},
        {"ABcd", std::string("\xab\xcd")},
        {"", std::nullopt},
        {"abc", std::nullopt},         // odd length
        {"zz-not-hex", std::nullopt},  // even, but not hexadecimal
        {"0x12", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout_bytes(c.hex), c.bytes) << c.hex;
}

using ConsoleHeadersTest = MachineTest;

TEST_F(ConsoleHeadersTest, SavedLayoutsComeBackAsTheyWereGiven) {
    Config cfg(Config::NoLoad{});
    const std::string tree("\x00\x01\xfe\xff", 4);
    const std::string mgmt = "mgmt layout";
    ASSERT_TRUE(save_layouts(cfg, tree, mgmt));
    EXPECT_EQ(cfg.tree_header, "0001feff") << "lower-case hexadecimal digits without separators";

    Config loaded;
    EXPECT_EQ(loaded.header_ver, HEADER_VER);
    EXPECT_EQ(take_stored_layouts(loaded), (StoredLayouts{tree, mgmt}));
    EXPECT_EQ(loaded.tree_header, "0001feff") << "a layout of this version stays";
}

TEST_F(ConsoleHeadersTest, LayoutsOfAnotherVersionAreDroppedOnce) {
    Config cfg(Config::NoLoad{});
    cfg.header_ver = HEADER_VER - 1;
    cfg.tree_header = "0102";
    cfg.mgmt_header = "0304";
    EXPECT_EQ(take_stored_layouts(cfg), StoredLayouts{});
    EXPECT_EQ(cfg.tree_header, "");
    EXPECT_EQ(cfg.mgmt_header, "");
    EXPECT_EQ(cfg.header_ver, HEADER_VER - 1) << "the next save writes the new version";

    // A damaged text of this version applies nothing either.
    cfg.header_ver = HEADER_VER;
    cfg.tree_header = "zz-not-hex";
    cfg.mgmt_header = "0304";
    EXPECT_EQ(take_stored_layouts(cfg), (StoredLayouts{std::nullopt, std::string("\x03\x04")}));
}

}  // namespace
}  // namespace krv::test

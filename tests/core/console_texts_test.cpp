// The small texts of the account views: the broker of a server, the expert column, the
// terminal column and the online column.

#include <gtest/gtest.h>

#include "krv_core/console/broker.h"
#include "krv_core/console/expert_text.h"
#include "krv_core/console/row_texts.h"

namespace krv {
namespace {

TEST(ConsoleBrokerName, FromTheServerName) {
    struct Case {
        const char* server;
        const char* broker;
    };
    const Case cases[] = {
        {"DooTechnology-Demo", "德璞"},
        {"DooTechnology-Live", "德璞"},
        {"myDOOprime-Real", "德璞"},
        {"DPrime-Server", "德璞"},
        {"EXNESS-MT5Real8", "Exness"},
        {"AmillexGlobal-Major", "AmillexGlobal"},
        {"  PlainServer  ", "PlainServer"},
        {"", ""},
        {"   ", ""},
        {"Alpha-Live-2", "Alpha"},
        {"-Leading", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(broker_name(c.server), c.broker) << c.server;
}

TEST(ConsoleExpertText, NamesJoinedAndTheUnconfirmedMarked) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> source;
        const char* text;
    };
    const Case cases[] = {
        {{"Alpha", "", "Beta"}, "chart", "Alpha、Beta"},
        {{}, std::nullopt, "未挂载"},
        {{""}, "chart", "未挂载"},
        {{"KorvelPro7"}, "status", "KorvelPro7"},
        {{"Delta"}, "folder", "Delta（未确认运行）"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expert_text(c.names, c.source), c.text) << c.text;
}

TEST(ConsoleRowTexts, TerminalAndOnlineColumns) {
    EXPECT_EQ(terminal_label(1), "主");
    EXPECT_EQ(terminal_label(2), "2");
    EXPECT_EQ(terminal_label(12), "12");
    EXPECT_EQ(online_figure(true), (Figure{"● 在线", Tone::gain}));
    EXPECT_EQ(online_figure(false), (Figure{"○ 离线", Tone::loss}));
    EXPECT_EQ(count_line(7, 5, 0), "账户 7 个 | 在线 5 | 选中 0");
}

}  // namespace
}  // namespace krv

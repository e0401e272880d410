/*
 * Checks the portable core without opening a window: literal replacement, rewrite-file parsing,
 * command-line reading, placement arithmetic and the handover decision. Several tests walk a table
 * of inputs and expected results, so a new case there is one more row. The geometry tests run
 * ApplyGeometry and ResolvePlacement one after the other, because the left and top of a centred
 * placement mean nothing before the second step.
 */
#include <gtest/gtest.h>

#include "command_line/split.h"
#include "handover.h"
#include "launch_options.h"
#include "text_rewrite.h"

using namespace navigate;

// The rows fix where the scan resumes after a hit: behind the pattern in the source text. So
// "aaaa" holds two hits of "aa", and the doubled letters of "banana" are not found again.
TEST(ReplaceAll, Cases) {
    struct Case { const char* text; const char* pattern; const char* replacement; const char* expected; };
    const Case cases[] = {
        {"http://old/x/old", "old", "new", "http://new/x/new"},
        {"http://old/x", "OLD", "new", "http://old/x"},      // case matters
        {"banana", "a", "aa", "baanaanaa"},                  // a replacement is not searched again
        {"aaaa", "aa", "b", "bb"},                           // occurrences do not overlap
        {"aaa", "aa", "", "a"},
        {"abc", "", "x", "abc"},                             // empty pattern matches nothing
        {"", "a", "b", ""},
        {"abc", "abc", "", ""},
        {"xabcx", "abcd", "y", "xabcx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(std::string(c.text), c.pattern, c.replacement), c.expected)
            << c.text << " / " << c.pattern;
    EXPECT_EQ(ReplaceAll(std::wstring(L"ΑβΑ"), L"Α", L"γ"), L"γβγ");
}

// Blanks and control characters are dropped only in front of a search line. A replacement starts
// right after the line end, so "  y " keeps its blanks, and one cut short by Ctrl-Z still
// completes its pair.
TEST(RewriteFile, PairsAreReadByTheLineRules) {
    using P = std::vector<RewritePair>;
    struct Case { const char* name; std::string contents; P expected; };
    // Some literals are split after \x1a because a hex escape takes in the hex digits that follow
    // it, and c is one.
    const Case cases[] = {
        {"one pair", "old\r\nnew\r\n", {{"old", "new"}}},
        {"no final line end", "old\nnew", {{"old", "new"}}},
        {"lone CR line ends", "a\rb\rc\rd", {{"a", "b"}, {"c", "d"}}},
        {"search line without replacement", "a\nb\nlast\n", {{"a", "b"}}},
        {"search line at end without line end", "a\nb\nlast", {{"a", "b"}}},
        {"empty replacement", "x\n\ny\nz\n", {{"x", ""}, {"y", "z"}}},
        {"replacement keeps leading blanks", "x\n  y \n", {{"x", "  y "}}},
        {"search loses leading blanks, keeps inner ones", " \t x y \nz\n", {{"x y ", "z"}}},
        {"blank lines between pairs", "\n\n  \na\nb\n\n\n\tc\nd\n", {{"a", "b"}, {"c", "d"}}},
        {"control characters skipped", std::string("\x01\x1f") + "a\nb\n", {{"a", "b"}}},
        {"Ctrl-Z ends the text", "a\nb\n\x1a" "c\nd\n", {{"a", "b"}}},
        {"Ctrl-Z inside a replacement", "a\nb\x1a" "c\n", {{"a", "b"}}},
        {"empty file", "", {}},
        {"only blanks", " \r\n\t\r\n", {}},
        {"high bytes are text", "\xe9t\xe9\n\xc9T\xc9\n", {{"\xe9t\xe9", "\xc9T\xc9"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRewritePairs(c.contents), c.expected) << c.name;
}

// The first pair turns old into new, the second finds that new and makes it newer, and the third
// doubles the a of the path.
TEST(RewriteFile, PairsActInFileOrderOnEachOthersResult) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"old", "new"}, {"new", "newer"}, {"a", "aa"}};
    EXPECT_EQ(ApplyRewritePairs<char>("http://old/a", pairs), "http://newer/aa");
    EXPECT_EQ(ApplyRewritePairs<char>("http://x/", {}), "http://x/");
}

// Only the last dot of the file name counts: Nav.old.exe loses .exe and keeps .old.
TEST(RewriteFile, NameBesideTheProgram) {
    EXPECT_EQ(RewriteFilePath(L"C:\\Apps\\Navigate.exe"), L"C:\\Apps\\Navigate.rep");
    EXPECT_EQ(RewriteFilePath(L"C:\\my.apps\\Navigate"), L"C:\\my.apps\\Navigate.rep");
    EXPECT_EQ(RewriteFilePath(L"C:\\Apps\\Nav.old.exe"), L"C:\\Apps\\Nav.old.rep");
}

// height is the last positional argument, so it shows that the switches shift the whole row: after
// two of them k is 2, and the "4" at index 7 is read as k + 5.
TEST(LaunchOptions, Switches) {
    struct Case {
        std::vector<std::wstring> args;
        bool toolBar, statusBar;
        const wchar_t *title, *url, *height;
    };
    const Case cases[] = {
        {{L"T", L"U"}, false, false, L"T", L"U", L""},
        {{L"-ToolBar", L"-StatusBar", L"T", L"U", L"1", L"2", L"3", L"4"}, true, true, L"T", L"U", L"4"},
        {{L"-toolbar", L"T", L"U"}, true, false, L"T", L"U", L""},
        {{L"-STATUSBAR", L"T", L"U"}, false, true, L"T", L"U", L""},
        // the status-bar switch first makes a later -toolbar the title
        {{L"-statusbar", L"-toolbar", L"T", L"U"}, false, true, L"-toolbar", L"T", L""},
        // -ToolBar is only recognised first
        {{L"T", L"-ToolBar"}, false, false, L"T", L"-ToolBar", L""},
        {{L"-ToolBar", L"-ToolBar", L"U"}, true, false, L"-ToolBar", L"U", L""},
        {{L"-ToolBarX", L"U"}, false, false, L"-ToolBarX", L"U", L""},
        {{}, false, false, L"", L"", L""},
        {{L"-ToolBar", L"-StatusBar"}, true, true, L"", L"", L""},
    };
    for (const auto& c : cases) {
        const auto o = ReadLaunchOptions(c.args);
        // The iterator copy narrows each wchar_t to char, which keeps the text only because the
        // first arguments in the table are ASCII.
        SCOPED_TRACE(testing::Message() << "first: " << (c.args.empty() ? "" : std::string(c.args[0].begin(), c.args[0].end())));
        EXPECT_EQ(o.toolBar, c.toolBar);
        EXPECT_EQ(o.statusBar, c.statusBar);
        EXPECT_EQ(o.title, c.title);
        EXPECT_EQ(o.url, c.url);
        EXPECT_EQ(o.height, c.height);
    }
}

// The backslash before the closing quote has to stay part of the title; taken as an escape for the
// quote, it would pull the URL into the title. The splitter's result must leave out the program
// name, as ReadLaunchOptions expects the first switch at index 0.
TEST(LaunchOptions, ATitleEndingInABackslashKeepsItsURL) {
    const auto o = ReadLaunchOptions(
        command_line::Arguments(L"Navigate.exe -ToolBar \"C:\\Lessons\\\" http://school/x 10 20"));
    EXPECT_TRUE(o.toolBar);
    EXPECT_EQ(o.title, L"C:\\Lessons\\");
    EXPECT_EQ(o.url, L"http://school/x");
    EXPECT_EQ(o.x, L"10");
    EXPECT_EQ(o.y, L"20");
}

TEST(LaunchOptions, WholeNumbers) {
    // INT_MIN is written as -2147483647 - 1 because 2147483648 by itself does not fit an int.
    const std::pair<const wchar_t*, std::optional<int>> cases[] = {
        {L"10", 10}, {L"-5", -5}, {L"+7", 7}, {L"0", 0}, {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1}, {L"2147483648", std::nullopt}, {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt}, {L"-", std::nullopt}, {L"abc", std::nullopt}, {L"10px", std::nullopt},
        {L" 10", std::nullopt}, {L"1.5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseWholeNumber(text), expected);
}

// At 96 dpi the design size is 490 x 378, so on this desktop a centred window starts at (1024 -
// 490) / 2 = 267 and (768 - 378) / 2 = 195. The row with a lone x lands there too.
TEST(Geometry, StepsStopAtTheFirstMissingOrMalformedArgument) {
    const Placement design = DesignPlacement(96);
    ASSERT_EQ(design.bounds, (Bounds{0, 0, 490, 378}));
    const Bounds desktop{0, 0, 1024, 768};
    struct Case { std::vector<std::wstring> xywh; bool centred; Bounds onScreen; };
    const Case cases[] = {
        {{}, true, {267, 195, 490, 378}},
        {{L"10", L"20", L"300", L"200"}, false, {10, 20, 300, 200}},
        {{L"-5", L"-5", L"300", L"200"}, true, {362, 284, 300, 200}},
        {{L"-5", L"20", L"300", L"200"}, false, {-5, 20, 300, 200}},
        {{L"10"}, true, {267, 195, 490, 378}},
        {{L"10", L"abc", L"300", L"200"}, true, {267, 195, 490, 378}},
        {{L"10", L"20"}, false, {10, 20, 490, 378}},
        {{L"10", L"20", L"300"}, false, {10, 20, 300, 378}},
        {{L"10", L"20", L"x", L"200"}, false, {10, 20, 490, 378}},
    };
    for (const auto& c : cases) {
        LaunchOptions o;
        // The pointers follow command-line order, so a short row leaves the later fields empty,
        // which reads as missing. A row may hold at most four entries.
        std::wstring* fields[] = {&o.x, &o.y, &o.width, &o.height};
        for (std::size_t i = 0; i < c.xywh.size(); ++i) *fields[i] = c.xywh[i];
        const Placement p = ApplyGeometry(design, o, false);
        EXPECT_EQ(p.centred, c.centred) << c.xywh.size();
        EXPECT_EQ(ResolvePlacement(p, desktop), c.onScreen) << c.xywh.size();
    }
}

// The placement starts out centred and the arguments are valid, so the cleared flag and the
// unchanged bounds are due to foundPrevious alone.
TEST(Geometry, TakenOverBoundsIgnoreTheArguments) {
    Placement taken{{100, 120, 400, 300}, true};
    const LaunchOptions o = ReadLaunchOptions({L"T", L"U", L"1", L"2", L"3", L"4"});
    const Placement p = ApplyGeometry(taken, o, true);
    EXPECT_FALSE(p.centred);
    EXPECT_EQ(ResolvePlacement(p, {0, 0, 1024, 768}), (Bounds{100, 120, 400, 300}));
}

// At 144 dpi the height is 567.6 and rounds up to 568; at 192 dpi the width is 979.2 and rounds
// down to 979.
TEST(Geometry, DesignSizeFollowsTheScreenDensity) {
    EXPECT_EQ(DesignPlacement(120).bounds, (Bounds{0, 0, 612, 473}));
    EXPECT_EQ(DesignPlacement(144).bounds, (Bounds{0, 0, 734, 568}));
    EXPECT_EQ(DesignPlacement(192).bounds, (Bounds{0, 0, 979, 757}));
}

TEST(Handover, MinimisedOrMaximisedWindowsGiveTheirNormalRectangle) {
    using Step = Handover::Step;
    const Bounds normal{100, 120, 400, 300};
    const Bounds parked{-32000, -32000, 160, 24};
    const Bounds icon{0, 744, 160, 24};
    const Bounds workArea{0, 0, 1024, 768};
    struct Case {
        const char* name;
        EarlierWindowView view;
        Step step;
        Bounds bounds;
        bool maximised;
    };
    // The view initialisers depend on the member order of EarlierWindowView. The last row has a
    // usable normal rectangle and still ends as NotFound, because a window in the normal state is
    // judged by its window rectangle.
    const Case cases[] = {
        {"normal", {true, ShowState::Normal, false, normal, true, normal}, Step::Take, normal, false},
        {"normal, no placement", {false, ShowState::Normal, false, {}, true, normal}, Step::Take, normal, false},
        {"minimised, parked off-screen", {true, ShowState::Minimised, false, normal, true, parked}, Step::Take, normal, false},
        {"minimised from maximised", {true, ShowState::Minimised, true, normal, true, parked}, Step::Take, normal, true},
        {"maximised", {true, ShowState::Maximised, false, normal, true, workArea}, Step::Take, normal, true},
        // the placement repeats the current rectangle: the normal one is unknown from here
        {"minimised, normal is the icon", {true, ShowState::Minimised, false, icon, true, icon}, Step::RestoreAndLookAgain, {}, false},
        {"minimised off-screen, normal is the icon", {true, ShowState::Minimised, false, parked, true, parked}, Step::RestoreAndLookAgain, {}, false},
        {"maximised, normal is the work area", {true, ShowState::Maximised, false, workArea, true, workArea}, Step::RestoreAndLookAgain, {}, true},
        {"minimised, empty normal", {true, ShowState::Minimised, false, {}, true, parked}, Step::RestoreAndLookAgain, {}, false},
        {"minimised, no window rectangle", {true, ShowState::Minimised, false, normal, false, {}}, Step::Take, normal, false},
        {"nothing read", {false, ShowState::Normal, false, {}, false, {}}, Step::NotFound, {}, false},
        {"normal, no window rectangle", {true, ShowState::Normal, false, normal, false, {}}, Step::NotFound, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handover h = DecideHandover(c.view);
        EXPECT_EQ(h.step, c.step);
        EXPECT_EQ(h.maximised, c.maximised);
        // With the other steps the bounds stay at their default and carry no meaning.
        if (c.step == Step::Take) {
            EXPECT_EQ(h.bounds, c.bounds);
        }
    }
}

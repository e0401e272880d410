#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/split.h"

using Args = std::vector<std::wstring>;

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
    struct Case {
        const wchar_t* line;
        Args expected;
    };
    const Case cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"prog", {L"prog"}},
        {L"\"C:\\My Apps\\Waitscreen.exe\" pic.bmp Title", {L"C:\\My Apps\\Waitscreen.exe", L"pic.bmp", L"Title"}},
        {L"prog  a\tb \r\n c", {L"prog", L"a", L"b", L"c"}},
        {L"prog \"My Program\" x", {L"prog", L"My Program", L"x"}},
        // quotes may group part of an argument and are dropped wherever they stand
        {L"prog ab\"c d\"e", {L"prog", L"abc de"}},
        // an empty quoted argument is an argument
        {L"prog pic.bmp \"\" cmd", {L"prog", L"pic.bmp", L"", L"cmd"}},
        // a backslash is an ordinary character, also before a quote: a title ending in
        // one keeps it, and the URL after it stays an argument of its own
        {L"prog \"C:\\Some Dir\\\" next", {L"prog", L"C:\\Some Dir\\", L"next"}},
        {L"Navigate.exe \"C:\\Lessons\\\" http://school/x", {L"Navigate.exe", L"C:\\Lessons\\", L"http://school/x"}},
        {L"prog a\\\\\" b\"", {L"prog", L"a\\\\ b"}},
        // an unclosed quote runs to the end
        {L"prog \"a b", {L"prog", L"a b"}},
        {L"prog \"\x03B1\x03B2 \x03B3\"", {L"prog", L"\x03B1\x03B2 \x03B3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(command_line::Split(c.line), c.expected) << c.line;
}

TEST(SplitCommandLine, ArgumentsLeaveOutTheProgram) {
    EXPECT_EQ(command_line::Arguments(L""), Args{});
    EXPECT_EQ(command_line::Arguments(L"\"C:\\A B\\Glasscopy.exe\""), Args{});
    EXPECT_EQ(command_line::Arguments(L"Glasscopy.exe 0 0 \"99\" 49"), (Args{L"0", L"0", L"99", L"49"}));
}

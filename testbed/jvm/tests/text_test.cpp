// Texts crossing JNI: modified UTF-8 (Greek, non-BMP characters, U+0000) and
// UTF-16, both directions.
#include <gtest/gtest.h>

#include <cstring>

#include <testjvm/vm.h>

using namespace testjvm;

namespace {

// Checks that text survives conversion between UTF-16 and modified UTF-8, first with the
// conversion helpers alone and then through a Vm and its JNIEnv. The first test compares fixed
// byte sequences in both directions and then tries input that must be refused. The second makes a
// Java string, reads it out through the JNI string calls, builds new strings from what it got and
// compares them with the source text.
TEST(Text, ModifiedUtf8Forms) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string bytes;
    };
    // The text with U+0000 gets an explicit length of 3, since a constructor from a plain pointer
    // would stop at the zero. Its bytes are split before "b" because b is a hex digit and would
    // otherwise join the \x80 escape.
    const Case cases[] = {
        {"ASCII", u"Sheet1", "Sheet1"},
        {"Greek", u"\u03A6\u03CD\u03BB\u03BB\u03BF 1", "\xCE\xA6\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xBF 1"},
        {"U+0000 in two bytes", std::u16string(u"a\0b", 3), "a\xC0\x80" "b"},
        {"non-BMP as two three-byte surrogates", u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
        {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toModifiedUtf8(c.text), c.bytes);
        EXPECT_EQ(fromModifiedUtf8(c.bytes), c.text);
    }
    // Standard UTF-8 of a non-BMP character, a raw zero byte, a cut sequence and an overlong form are refused.
    for (std::string_view bad : {std::string_view("\xF0\x9F\x98\x80"), std::string_view("a\0b", 3),
                                 std::string_view("\xCE"), std::string_view("\xC1\x81")}) {
        // C1 81 would decode to 0x41, the letter A, which already has a one-byte form.
        EXPECT_FALSE(fromModifiedUtf8(bad));
    }
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80\xCE\xB1"), u"\U0001F600\u03B1");
    EXPECT_EQ(utf16ToUtf8(u"\U0001F600\u03B1"), "\xF0\x9F\x98\x80\xCE\xB1");
}

TEST(Text, StringsThroughJniKeepEveryCharacter) {
    VmOptions o;
    o.printViolations = false;
    Vm vm(o);
    const std::u16string text = u"\u0391\u03C1\u03C7\u03B5\u03AF\u03BF \U0001F4C8 x";
    jstring original = vm.newString(std::u16string_view(text));
    NativeCall call(vm);
    JNIEnv* env = call.env();

    // Length counts UTF-16 units, so the non-BMP character adds two and the total is 11.
    EXPECT_EQ(env->GetStringLength(original), static_cast<jsize>(text.size()));
    const char* utf = env->GetStringUTFChars(original, nullptr);
    // strlen can measure the text because modified UTF-8 has no zero byte inside it.
    EXPECT_EQ(env->GetStringUTFLength(original), static_cast<jsize>(std::strlen(utf)));
    jstring back = env->NewStringUTF(utf);
    env->ReleaseStringUTFChars(original, utf);
    EXPECT_EQ(vm.stringChars(back), text);

    jboolean isCopy = JNI_FALSE;
    const jchar* units = env->GetStringChars(original, &isCopy);
    EXPECT_TRUE(isCopy);
    jstring copy = env->NewString(units, env->GetStringLength(original));
    env->ReleaseStringChars(original, units);
    EXPECT_EQ(vm.stringChars(copy), text);

    jchar region[2] = {};
    env->GetStringRegion(original, 1, 2, region);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(region), 2), u"\u03C1\u03C7");
    EXPECT_EQ(vm.stringUtf8(env->NewStringUTF("")), "");
    EXPECT_EQ(env->NewStringUTF(nullptr), nullptr);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

}  // namespace

/*
 * Checks text conversion between UTF-8 and code pages chosen by locale name, by language number or
 * by page number, with the iconv command as an independent reference in some tests. "Wide" text is
 * held as UTF-8 in char buffers here, while its sizes count UTF-16 units. The last tests cover
 * number parsing, CSV splitting and text replacement.
 */
#include "common/foundation/string_conversion.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// What iconv makes of `utf8` in `charset`; nullopt when it refuses.
std::optional<std::string> Iconv(const std::string& utf8, const std::string& charset)
{
    // The text goes in on standard input and the converted bytes come back as the output.
    auto result = testsupport::RunCommand({"iconv", "-f", "UTF-8", "-t", charset}, utf8);
    if (result.exitCode != 0) return std::nullopt;
    return result.output;
}

// `text` is UTF-8, and `charset` is iconv's name for the code page the locale should lead to.
struct LocaleCase {
    const char* locale;
    const char* text;
    const char* charset;
};

TEST(LocaleConversion, RoundTripsThroughTheLocalesCodePageAsIconvEncodesIt)
{
    if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "iconv missing";
    // The Japanese row mixes full-width, half-width and kanji characters, and the last row shows
    // that the case of a locale name does not matter.
    const LocaleCase cases[] = {
        {"ja", "メディア名 ﾃｽﾄ 表", "CP932"},
        {"zh-cn", "介质名称 纸张", "CP936"},
        {"ko", "미디어 이름", "CP949"},
        {"ru", "Бумага матовая", "CP1251"},
        {"fr", "Papier glacé €", "CP1252"},
        {"JA", "大文字のロケール名", "CP932"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto expected = Iconv(c.text, c.charset);
        // An iconv that lacks the charset fails the test here; only a missing command skips it.
        ASSERT_TRUE(expected);
        std::string eightBit;
        ASSERT_TRUE(WStringToString(c.text, eightBit, c.locale));
        EXPECT_EQ(eightBit, *expected);
        std::string wide;
        ASSERT_TRUE(StringToWString(eightBit, wide, c.locale));
        EXPECT_EQ(wide, c.text);
    }
}

TEST(LocaleConversion, FailsLikeTheRuntimeAndLeavesTheOutputAlone)
{
    // The same marker goes through all the failing calls, so one check after them covers every
    // one.
    std::string out = "unchanged";
    // A character the locale's code page lacks.
    EXPECT_FALSE(WStringToString("한국어", out, "ja"));
    // A lead byte without its trail byte.
    EXPECT_FALSE(StringToWString("\x82", out, "ja"));
    // The default locale is UTF-8; broken UTF-8 does not convert.
    EXPECT_FALSE(StringToWString("ok\xC3", out));
    EXPECT_FALSE(WStringToString("ok\xC3", out, ""));
    EXPECT_FALSE(StringToWString("x", out, "xx-unknown"));
    EXPECT_FALSE(WStringToString(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, "unchanged");

    // A null locale means the default, UTF-8, so text with a character beyond 16 bits comes back
    // unchanged.
    ASSERT_TRUE(StringToWString("Grüße 😀", out, nullptr));
    EXPECT_EQ(out, "Grüße 😀");
}

TEST(LocaleConversion, ByLanguageOnlyJapaneseChineseAndKoreanUseTheirLocale)
{
    std::string out;
    // English (1) and Russian (6) convert in the user's default locale, not
    // in "en-us" (CP1252) or "ru" (CP1251).
    ASSERT_TRUE(WStringToStringByLanguage("é", out, 1));
    // The two bytes are the UTF-8 form; CP1252 would have given the single byte E9. Likewise
    // CP1251 would give one byte for the Russian letter below.
    EXPECT_EQ(out, "\xC3\xA9");
    ASSERT_TRUE(WStringToStringByLanguage("Б", out, 6));
    EXPECT_EQ(out, "\xD0\x91");
    ASSERT_TRUE(StringToWStringByLanguage("\xC3\xA9", out, 1));
    EXPECT_EQ(out, "é");

    // Languages 0, 7 and 8 use the Japanese, Chinese and Korean code pages, so each character
    // becomes two bytes instead of the three of UTF-8.
    ASSERT_TRUE(WStringToStringByLanguage("表", out, 0));
    EXPECT_EQ(out, "\x95\x5C");  // CP932, trail byte 0x5C
    ASSERT_TRUE(WStringToStringByLanguage("纸", out, 7));
    EXPECT_EQ(out, "\xD6\xBD");
    ASSERT_TRUE(WStringToStringByLanguage("한", out, 8));
    EXPECT_EQ(out, "\xC7\xD1");
    ASSERT_TRUE(StringToWStringByLanguage("\xC7\xD1", out, 8));
    EXPECT_EQ(out, "한");
}

TEST(LocaleConversion, WideBufferSizesCountUtf16UnitsWithTheTerminator)
{
    const char* text = "a😀é";  // 1 + 2 + 1 units
    size_t size = 0;
    // A null buffer only asks for the size: four units and the terminator make 5.
    ASSERT_TRUE(ParseStringToWCharArray(text, nullptr, &size));
    EXPECT_EQ(size, 5u);

    char small[4 * kWideCharBytes] = {};
    size = 4;
    // Four units leave no room for the terminator. The call fails and `size` keeps the caller's 4
    // rather than the 5 needed.
    EXPECT_FALSE(ParseStringToWCharArray(text, small, &size));
    EXPECT_EQ(size, 4u);

    char exact[5 * kWideCharBytes];
    size = 5;
    ASSERT_TRUE(ParseStringToWCharArray(text, exact, &size));
    EXPECT_STREQ(exact, text);
    EXPECT_EQ(size, 5u);

    EXPECT_FALSE(ParseStringToWCharArray(text, exact, nullptr));
    EXPECT_FALSE(ParseStringToWCharArray(nullptr, exact, &size));
}

TEST(AnsiConversion, Gb18030RuleIsStrictUnderTheChineseCodePagesOnly)
{
    if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "iconv missing";
    // U+1E3F is in GB18030 (four bytes) but not in GBK.
    const std::string text = "纸ḿ€";
    const auto expected = Iconv(text, "GB18030");
    ASSERT_TRUE(expected);
    for (unsigned page : {936u, 20936u}) {
        SCOPED_TRACE(page);
        std::string out;
        ASSERT_TRUE(WCharToAnsiString(text.c_str(), out, page));
        EXPECT_EQ(out, *expected);
        char wide[16 * kWideCharBytes];
        size_t size = 16;
        ASSERT_TRUE(AnsiStringToWCharArray(expected->c_str(), wide, &size, page));
        EXPECT_EQ(std::string(wide), text);
        // Three characters of one unit each, and the terminator.
        EXPECT_EQ(size, 4u);

        // Bytes that are no GB18030 character fail instead of becoming U+FFFD.
        size = 16;
        // 0x81 starts a longer character, but 0x20 cannot continue it. The bytes ED A0 80 in the
        // next call spell a lone surrogate, which is not valid UTF-8.
        EXPECT_FALSE(AnsiStringToWCharArray("a\x81\x20", wide, &size, page));
        EXPECT_FALSE(WCharToAnsiString("a\xED\xA0\x80", out, page));
    }

    // The plain ANSI form under 936 is GBK without flags: what GBK lacks
    // becomes "?".
    std::string out;
    ASSERT_TRUE(WCharToAcpString("ḿ", out, 936));
    EXPECT_EQ(out, "?");
    // Other code pages convert without flags under both forms.
    ASSERT_TRUE(WCharToAnsiString("日本 é", out, 1252));
    // 1252 has é as E9 but neither of the two Japanese characters, which become one "?" each.
    EXPECT_EQ(out, "?? \xE9");
    char wide[8 * kWideCharBytes];
    size_t size = 8;
    ASSERT_TRUE(AnsiStringToWCharArray("\x81", wide, &size, 1252));
    // 1252 assigns no character to 0x81, so it passes through as the control character U+0081,
    // written C2 81 in UTF-8.
    EXPECT_EQ(std::string(wide), "\xC2\x81");
    // A plain "x" is in the code page, so it is the page number 437 itself that is refused.
    EXPECT_FALSE(WCharToAcpString("x", out, 437));
}

TEST(AnsiConversion, TheSystemCodePageIsUtf8)
{
    EXPECT_EQ(AnsiCodePage(), 65001u);
    std::string out;
    ASSERT_TRUE(WCharToAnsiString("Grüße", out));
    EXPECT_EQ(out, "Grüße");
    size_t size = 0;
    ASSERT_TRUE(AcpStringToWCharArray("Grüße", nullptr, &size));
    // Counted in units, not bytes: five letters and the terminator, though the UTF-8 text takes
    // seven bytes.
    EXPECT_EQ(size, 6u);
    // This form returns its text directly and puts U+FFFD in place of the broken byte, where the
    // locale conversions fail.
    EXPECT_EQ(WStringToUtf8("ok\xC3"), "ok\xEF\xBF\xBD");
}

TEST(StringToNumber, AcceptsOnlyOneWholeNumberOfTheWindowsWidths)
{
    struct Case {
        const char* text;
        bool asUnsigned;
        bool ok;
        long long value;
    };
    // The pairs around 2147483647, -2147483648 and 4294967295 sit on each side of the 32-bit
    // limits. Blanks are allowed around the number but not inside it, and an unsigned number takes
    // no minus sign, not even on 0.
    const Case cases[] = {
        {"42", false, true, 42},
        {"  42\t\n", false, true, 42},
        {"-17", false, true, -17},
        {"+5", false, true, 5},
        {"42a", false, false, 0},
        {"", false, false, 0},
        {"   ", false, false, 0},
        {"- 42", false, false, 0},
        {"4 2", false, false, 0},
        {"2147483647", false, true, 2147483647},
        {"2147483648", false, false, 0},
        {"-2147483648", false, true, -2147483648LL},
        {"-2147483649", false, false, 0},
        {"4294967295", true, true, 4294967295LL},
        {"4294967296", true, false, 0},
        {"-1", true, false, 0},
        {" -0", true, false, 0},
        {"99999999999999999999999", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // 7 is in none of the cases, so finding it afterwards proves that nothing was stored.
        uint32_t u = 7;
        int32_t s = 7;
        // The unsigned pointer picks the mode: when it is given the number is read as unsigned,
        // even with a signed output beside it.
        const bool ok = c.asUnsigned ? StringToNumber(c.text, 10, &u, &s) : StringToNumber(c.text, 10, nullptr, &s);
        EXPECT_EQ(ok, c.ok);
        // Nothing is stored on failure, and the signed output never gets an
        // unsigned number.
        EXPECT_EQ(u, c.ok && c.asUnsigned ? static_cast<uint32_t>(c.value) : 7u);
        EXPECT_EQ(s, c.ok && !c.asUnsigned ? static_cast<int32_t>(c.value) : 7);
    }
    uint32_t u = 0;
    EXPECT_TRUE(StringToNumber("ff", 16, &u, nullptr));
    EXPECT_EQ(u, 255u);
    // A good number still fails when there is nowhere to store it.
    EXPECT_FALSE(StringToNumber("12", 10, nullptr, nullptr));
    EXPECT_FALSE(StringToNumber(nullptr, 10, &u, nullptr));
}

TEST(SplitCsvLine, SplitsAtCommasOutsideQuotesWithTheQuoteRulesOfTheProgram)
{
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // In ab"c,d the quote is character 2: it is dropped and opens a quoted part, so the comma
    // stays and the line is one field. In the last row the quote is character 1 but byte 3, so
    // counting bytes would have kept it.
    const Case cases[] = {
        {"a,\"b,c\",d", {"a", "b,c", "d"}},
        {"\"x\"\"y\"", {"x\"y"}},
        {"a,b,", {"a", "b", ""}},
        {"", {""}},
        {"ULVO,ESCPL2", {"ULVO", "ESCPL2"}},
        // A quote from character 3 on, away from commas, stays a character
        // and still opens a quoted part.
        {"abc\"d,e", {"abc\"d,e"}},
        // Characters 0 to 2 drop it, counted in characters, not bytes.
        {"ab\"c,d", {"abc,d"}},
        {"日\"x,y", {"日x,y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCsvLine(c.line.data(), c.line.size()), c.fields);
    }
    EXPECT_TRUE(SplitCsvLine(nullptr, 3).empty());
    // Only `count` bytes are looked at.
    EXPECT_EQ(SplitCsvLine("a,b,c", 3), (std::vector<std::string>{"a", "b"}));
}

TEST(ReplaceAll, DoesNotSearchInsertedText)
{
    EXPECT_EQ(ReplaceAll("Queue \"A\" 2", "\"", "\\\""), "Queue \\\"A\\\" 2");
    // Each "a" is replaced once, giving six letters; searching the inserted text again would never
    // end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

}  // namespace

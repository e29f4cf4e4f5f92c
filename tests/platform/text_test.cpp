/*
 * Compares the conversions between UTF-8, UTF-16 and the code pages with fixed literals, with
 * round trips and with iconv's output. Malformed UTF-8 and lone surrogates must turn into U+FFFD,
 * while the strict code page calls return an empty optional where the lenient ones substitute and
 * set a flag. The tests share no state and can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using platform::CodePage;

TEST(TextTest, Utf8AndUtf16RoundTrip)
{
    const std::string samples[] = {"", "plain", "Ünïcödé", "日本語のメディア", "𝄞 clef 😀", "\x7F\xC2\x80"};
    for (const auto& s : samples) EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(s)), s);
    // A round trip would pass if both directions shared one mistake, so the pair is spelled out:
    // 0x1F600 - 0x10000 = 0xF600, giving D800 + 0x3D and DC00 + 0x200.
    EXPECT_EQ(platform::Utf8ToUtf16("a😀"), std::u16string(u"a\xD83D\xDE00"));
}

TEST(TextTest, IllFormedInputBecomesReplacementCharacters)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    // E6 97 is a valid start of a longer sequence, so it yields one replacement. C0 can start
    // nothing and ED cannot be followed by A0, so there each byte is replaced by itself.
    const Case cases[] = {
        {"\x80", u"\xFFFD"},
        {"a\xC3", u"a\xFFFD"},                      // truncated at the end
        {"\xE6\x97", u"\xFFFD"},                    // one maximal subpart
        {"\xC0\xAF", u"\xFFFD\xFFFD"},              // overlong
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},    // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToUtf16(c.in), c.out);
    // The literals are split because a hex escape swallows every hex digit after it, and b is one.
    EXPECT_EQ(platform::Utf16ToUtf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(platform::IsValidUtf8("\xC3"));
    EXPECT_TRUE(platform::IsValidUtf8("ß😀"));
}

TEST(TextTest, CountsUtf16Units)
{
    EXPECT_EQ(platform::Utf16Length(""), 0u);
    EXPECT_EQ(platform::Utf16Length("abc"), 3u);
    EXPECT_EQ(platform::Utf16Length("日本"), 2u);
    EXPECT_EQ(platform::Utf16Length("😀😀"), 4u);
}

TEST(TextTest, PrefixByBytesNeverSplitsACharacter)
{
    const std::string text = "ab日本😀";  // 2 + 3 + 3 + 4 bytes
    // The index is the limit. Characters end at bytes 2, 5, 8 and 12, so limit 4 falls inside the
    // third character and gives 2; limit 13 gives the whole text.
    const size_t expect[] = {0, 1, 2, 2, 2, 5, 5, 5, 8, 8, 8, 8, 12, 12};
    for (size_t limit = 0; limit < std::size(expect); ++limit)
        EXPECT_EQ(platform::Utf8PrefixByBytes(text, limit).size(), expect[limit]) << limit;
}

TEST(TextTest, PrefixByUtf16UnitsNeverSplitsACharacter)
{
    const std::string text = "ab日😀c";  // 1 + 1 + 1 + 2 + 1 units
    // Limit 4 leaves one unit free after three characters, but the emoji needs two, so it first
    // appears at limit 5.
    const char* expect[] = {"", "a", "ab", "ab日", "ab日", "ab日😀", "ab日😀c", "ab日😀c"};
    for (size_t limit = 0; limit < std::size(expect); ++limit)
        EXPECT_EQ(platform::Utf8PrefixByUtf16Units(text, limit), expect[limit]) << limit;
}

// Each conversion is checked against iconv(1) on the same text.
TEST(TextTest, CodePagesAgreeWithIconv)
{
    if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "iconv not installed";
    struct Case {
        CodePage page;
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {CodePage::Cp932, "CP932", "写真用紙 光沢 ｶﾀｶﾅ ①"},
        {CodePage::Gb18030, "GB18030", "照片纸 光面 𠀀"},
        {CodePage::Cp949, "CP949", "사진 용지 광택"},
        {CodePage::Cp1251, "CP1251", "Фотобумага глянцевая"},
        {CodePage::Cp1252, "CP1252", "Papier photo brillant – € œ"},
    };
    for (const auto& c : cases) {
        auto bytes = platform::Utf8ToCodePageStrict(c.text, c.page);
        ASSERT_TRUE(bytes.has_value()) << c.name;
        auto oracle = testsupport::RunCommand({"iconv", "-f", "UTF-8", "-t", c.name}, c.text);
        ASSERT_EQ(oracle.exitCode, 0);
        EXPECT_EQ(*bytes, oracle.output) << c.name;
        EXPECT_EQ(platform::CodePageToUtf8Strict(*bytes, c.page), c.text) << c.name;
    }
}

TEST(TextTest, UnmappableCharactersBecomeQuestionMarks)
{
    bool lossy = false;
    EXPECT_EQ(platform::Utf8ToCodePage("a日b", CodePage::Cp1252, &lossy), "a?b");
    EXPECT_TRUE(lossy);
    // The emoji takes two UTF-16 units but must give one question mark.
    EXPECT_EQ(platform::Utf8ToCodePage("x😀y", CodePage::Cp932, &lossy), "x?y");
    EXPECT_TRUE(lossy);
    EXPECT_FALSE(platform::Utf8ToCodePageStrict("Ω", CodePage::Cp1252).has_value());
    // The flag is still true here, so the false below proves that a lossless call clears it.
    EXPECT_EQ(platform::Utf8ToCodePage("plain", CodePage::Cp949, &lossy), "plain");
    EXPECT_FALSE(lossy);
}

TEST(TextTest, WindowsOnlyBytesOfSingleByteCodePagesConvertBothWays)
{
    // iconv refuses these bytes; Windows maps each to the C1 control of the
    // same number.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        std::string byte(1, static_cast<char>(b));
        auto utf8 = platform::CodePageToUtf8Strict(byte, CodePage::Cp1252);
        ASSERT_TRUE(utf8.has_value()) << int(b);
        EXPECT_EQ(platform::Utf8ToUtf16(*utf8), std::u16string(1, char16_t(b)));
        EXPECT_EQ(platform::Utf8ToCodePageStrict(*utf8, CodePage::Cp1252), byte);
    }
    // 0x98 is the one byte CP1251 itself leaves undefined.
    auto cyrillic = platform::CodePageToUtf8Strict("\x98", CodePage::Cp1251);
    ASSERT_TRUE(cyrillic.has_value());
    EXPECT_EQ(platform::Utf8ToUtf16(*cyrillic), std::u16string(u"\x0098"));
    // All 256 bytes of each single-byte page survive a round trip.
    for (CodePage page : {CodePage::Cp1251, CodePage::Cp1252}) {
        std::string all;
        // The text starts with a zero byte, so the conversion has to go by length.
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
        auto utf8 = platform::CodePageToUtf8Strict(all, page);
        ASSERT_TRUE(utf8.has_value());
        EXPECT_EQ(platform::Utf8ToCodePageStrict(*utf8, page), all);
    }
}

TEST(TextTest, InvalidMultibyteInputIsReported)
{
    bool lossy = false;
    std::string out = platform::CodePageToUtf8("a\x81", CodePage::Cp932, &lossy);  // lead byte cut off
    EXPECT_TRUE(lossy);
    EXPECT_EQ(out, "a\xEF\xBF\xBD");
    EXPECT_FALSE(platform::CodePageToUtf8Strict("\xFF\xFF", CodePage::Cp949).has_value());
    EXPECT_EQ(platform::CodePageToUtf8("ok", CodePage::Utf8, &lossy), "ok");
    EXPECT_FALSE(lossy);
}

}  // namespace

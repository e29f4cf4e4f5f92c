// The names of a new custom media: the copy-name search against a scripted
// name check, shortening by whole characters of the UI language's 8-bit
// encoding (iconv encodes the expected names), and the trims against the
// printer's length limits.
#include <gtest/gtest.h>

#include "common/custom_media/custom_media.h"
#include "tests/support/ui_language_names.h"

namespace {

using testsupport::Repeat;
using UiLanguage = testsupport::UiLanguageScope;
const auto Encode = &testsupport::EncodeName;
const auto Decode = &testsupport::DecodeName;

// A name check that answers from a script and records what it was asked.
struct ScriptedCheck {
    std::function<uint32_t(const std::string&)> answer;
    std::vector<std::string> asked;
    MediaNameCheck Check()
    {
        return [this](const std::string& candidate) {
            asked.push_back(candidate);
            return answer(candidate);
        };
    }
};

class CopyNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "no iconv";
    }
};

TEST_F(CopyNames, NumbersUpToNinetyEightAndNoFurther)
{
    struct Case {
        int taken;  // candidates already registered, in order
        bool found;
        std::string name;
    };
    const Case cases[] = {
        {0, true, "(Copy)Glossy"},
        {1, true, "(Copy2)Glossy"},
        {9, true, "(Copy10)Glossy"},
        {97, true, "(Copy98)Glossy"},
        {98, false, "Oxlen Glossy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        ScriptedCheck check;
        check.answer = [&](const std::string&) {
            return static_cast<int>(check.asked.size()) <= c.taken ? 28u : 0u;
        };
        std::string name = "Oxlen Glossy";
        EXPECT_EQ(MakeCopyName(check.Check(), name), c.found);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(check.asked.size(), static_cast<size_t>(std::min(c.taken + 1, 98)));
        EXPECT_EQ(check.asked.front(), "(Copy)Glossy") << "the maker prefix goes, no space is added";
    }
}

TEST_F(CopyNames, AnyOtherRefusalTriesTheNextNumber)
{
    ScriptedCheck check;
    check.answer = [&](const std::string& candidate) { return candidate == "(Copy3)Oxlen" ? 0u : 54u; };
    std::string name = "Oxlen";  // no maker prefix without its space
    EXPECT_TRUE(MakeCopyName(check.Check(), name));
    EXPECT_EQ(name, "(Copy3)Oxlen");
    EXPECT_EQ(check.asked, (std::vector<std::string>{"(Copy)Oxlen", "(Copy2)Oxlen", "(Copy3)Oxlen"}));
}

TEST_F(CopyNames, TooLongOrProhibitedCandidatesLoseWholeCharactersFromTheEnd)
{
    struct Case {
        int32_t ui;
        std::string name;  // UTF-8
        uint32_t refusal;
        size_t maxBytes;   // the check accepts at most this many bytes
        int takenNumbers;  // the first numbers are registered
        std::string expected;
    };
    const Case cases[] = {
        {LANGUAGE_EN, "Premium Glossy 250", 30, 20, 0, "(Copy)Premium Glossy"},
        {LANGUAGE_EN, "Premium Glossy 250", 29, 20, 0, "(Copy)Premium Glossy"},
        {LANGUAGE_EN, "Premium Glossy 250", 30, 20, 1, "(Copy2)Premium Gloss"},
        // Two-byte characters: 11 bytes leave room for two of them after "(Copy)".
        {LANGUAGE_JP, "光沢紙プレミアム", 30, 11, 0, "(Copy)光沢"},
        {LANGUAGE_JP, "ｱｲｳｴｵ", 30, 9, 0, "(Copy)ｱｲｳ"},  // half-width katakana are one byte
        {LANGUAGE_KO, "광택지", 30, 9, 0, "(Copy)광"},
        {LANGUAGE_SC, "光面相纸", 30, 13, 0, "(Copy)光面相"},
        {LANGUAGE_EN, "Papier glacé", 30, 18, 0, "(Copy)Papier glac"},  // é is two bytes in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiLanguage ui(c.ui);
        ScriptedCheck check;
        check.answer = [&](const std::string& candidate) {
            if (candidate.size() > c.maxBytes) return c.refusal;
            const bool taken = candidate.rfind("(Copy)", 0) == 0 && c.takenNumbers >= 1;
            return taken ? 28u : 0u;
        };
        std::string name = Encode(c.name, c.ui);
        ASSERT_TRUE(MakeCopyName(check.Check(), name));
        EXPECT_EQ(Decode(name, c.ui), c.expected);
        for (const std::string& asked : check.asked) Decode(asked, c.ui);  // every candidate is whole characters
    }
}

TEST_F(CopyNames, ACandidateThatCannotBeShortenedEndsTheSearch)
{
    ScriptedCheck check;
    check.answer = [](const std::string&) { return 30u; };
    std::string name = "Glossy";
    EXPECT_FALSE(MakeCopyName(check.Check(), name));
    EXPECT_EQ(name, "Glossy");
    // Shortened character by character down to nothing, then given up.
    ASSERT_GE(check.asked.size(), 2u);
    EXPECT_EQ(check.asked[check.asked.size() - 2], "(");
    EXPECT_EQ(check.asked.back(), "");
    EXPECT_EQ(check.asked.size(), std::string("(Copy)Glossy").size() + 1);
}

TEST_F(CopyNames, TruncationKeepsWholeCharacters)
{
    struct Case {
        int32_t ui;
        std::string name;  // UTF-8
        size_t maxBytes;
        bool truncated;
        std::string expected;
    };
    const Case cases[] = {
        {LANGUAGE_EN, "ABCDE", 5, false, ""},  // already within the limit
        {LANGUAGE_EN, "ABCDE", 4, true, "ABCD"},
        {LANGUAGE_EN, "ABCDE", 0, true, ""},
        {LANGUAGE_JP, "漢字かな", 8, false, ""},
        {LANGUAGE_JP, "漢字かな", 7, true, "漢字か"},
        {LANGUAGE_JP, "漢字かな", 1, true, ""},
        {LANGUAGE_JP, "Aｱ漢", 3, true, "Aｱ"},
        {LANGUAGE_EN, "漢字", 5, true, "漢"},  // three bytes each in UTF-8
        {LANGUAGE_KO, "한국어", 5, true, "한국"},
        {LANGUAGE_RU, "Бумага", 5, true, "Бу"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " to " + std::to_string(c.maxBytes));
        UiLanguage ui(c.ui);
        std::string out = "unchanged";
        EXPECT_EQ(TruncateToByteLength(Encode(c.name, c.ui), c.maxBytes, out), c.truncated);
        EXPECT_EQ(out, c.truncated ? Encode(c.expected, c.ui) : "unchanged");
    }
    // A name that does not convert in the UI language is not cut.
    UiLanguage ui(LANGUAGE_JP);
    std::string out = "unchanged";
    EXPECT_FALSE(TruncateToByteLength("\x82", 0, out));
    EXPECT_EQ(out, "unchanged");
}

TEST_F(CopyNames, TrimsMeetThePrintersLimits)
{
    struct Case {
        int32_t ui;
        int kind;
        std::string name;  // UTF-8
        bool fits;
        std::string expected;
    };
    const Case cases[] = {
        {LANGUAGE_EN, kMediaNamePanel, Repeat("A", 21), true, Repeat("A", 20)},
        {LANGUAGE_EN, kMediaNamePanel, Repeat("A", 20), true, Repeat("A", 20)},
        {LANGUAGE_JP, kMediaNamePanel, Repeat("漢", 11), true, Repeat("漢", 10)},
        {LANGUAGE_JP, kMediaNamePanel, Repeat("漢", 10) + "ｱ", true, Repeat("漢", 10)},
        {LANGUAGE_EN, kMediaNameDriver, Repeat("A", 33), true, Repeat("A", 32)},
        // 27 characters of three bytes are 81 bytes: one goes.
        {LANGUAGE_EN, kMediaNameDriver, Repeat("漢", 27), true, Repeat("漢", 26)},
        {LANGUAGE_JP, kMediaNameDriver, Repeat("漢", 33), true, Repeat("漢", 32)},
        {LANGUAGE_EN, kMediaNamePanel, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiLanguage ui(c.ui);
        std::string out = "unchanged";
        const std::string name = Encode(c.name, c.ui);
        const bool trimmed = c.kind == kMediaNamePanel ? TrimPanelNameToLength(name, &out)
                                                       : TrimDriverNameToLength(name, &out);
        EXPECT_EQ(trimmed, c.fits);
        EXPECT_EQ(out, c.fits ? Encode(c.expected, c.ui) : "unchanged");
    }
    EXPECT_FALSE(TrimMediaNameToLength("A", kMediaNamePanel, nullptr));
}

}  // namespace

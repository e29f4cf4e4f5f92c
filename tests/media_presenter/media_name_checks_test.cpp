// The name checks: display width and byte length at every limit (iconv
// encodes the names and counts their bytes), the characters each language
// and mode refuses, and the order of the three refusals.
#include <gtest/gtest.h>

#include <set>

#include "common/foundation/ui_language.h"
#include "platform/text.h"
#include "tests/media_presenter/presenter_fixture.h"
#include "tests/support/ui_language_names.h"

namespace {

using presentertest::Key;
using presentertest::PresenterTest;

// The 8-bit form of a name in a language.
const auto Encode = &testsupport::EncodeName;
using testsupport::Repeat;
using UiLanguage = testsupport::UiLanguageScope;

// Counts 2 on the panel; it takes three bytes in UTF-8 and two in CP932, which is what the byte
// limit cases turn on.
const std::string kKanji = "漢";
// Counts 1 on the panel although it is Japanese, and takes a single byte in CP932.
const std::string kHalfKatakana = "ｱ";

// Base of the tests whose names are encoded through iconv. Where the command is missing, the skip
// in SetUp keeps the test bodies from running, so they are reported as skipped and not as failed.
class NameChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::HaveCommand("iconv")) GTEST_SKIP() << "no iconv";
    }
};

TEST_F(NameChecks, LengthAtEveryLimit)
{
    struct Case {
        int32_t ui;
        int32_t mode;
        std::string name;  // UTF-8; given to the check in the UI language's 8-bit form
        uint32_t code;
    };
    // The panel allows a width of 20, where letters up to U+0237 and half-width katakana count 1
    // and the others 2: ten "ȸ" make 20 and pass, one more "A" makes 21 and gives 30. The driver
    // allows 32 characters and 80 bytes, whichever is reached first. Under the English UI 26 kanji
    // and "AB" are 78 + 2 = 80 bytes, while 27 kanji are 81. Under the Japanese UI 33 kanji are
    // only 66 bytes and fail on the character count.
    const Case cases[] = {
        {LANGUAGE_EN, kNameModePanel, Repeat("A", 20), 0},
        {LANGUAGE_EN, kNameModePanel, Repeat("A", 21), 30},
        {LANGUAGE_EN, kNameModePanel, Repeat("é", 20), 0},
        {LANGUAGE_EN, kNameModePanel, Repeat("Ж", 21), 30},
        {LANGUAGE_EN, kNameModePanel, Repeat("ȷ", 20), 0},     // U+0237, the last narrow letter
        {LANGUAGE_EN, kNameModePanel, Repeat("ȸ", 10), 0},     // U+0238 counts 2
        {LANGUAGE_EN, kNameModePanel, Repeat("ȸ", 10) + "A", 30},
        {LANGUAGE_JP, kNameModePanel, Repeat(kKanji, 10), 0},
        {LANGUAGE_JP, kNameModePanel, Repeat(kKanji, 11), 30},
        {LANGUAGE_JP, kNameModePanel, Repeat(kKanji, 10) + kHalfKatakana, 30},
        {LANGUAGE_JP, kNameModePanel, Repeat(kHalfKatakana, 20), 0},
        {LANGUAGE_JP, kNameModePanel, Repeat(kHalfKatakana, 21), 30},
        {LANGUAGE_EN, kNameModeDriver, Repeat("A", 32), 0},
        {LANGUAGE_EN, kNameModeDriver, Repeat("A", 33), 30},
        // 28 characters: 80 bytes pass, 81 do not.
        {LANGUAGE_EN, kNameModeDriver, Repeat(kKanji, 26) + "AB", 0},
        {LANGUAGE_EN, kNameModeDriver, Repeat(kKanji, 27), 30},
        {LANGUAGE_EN, kNameModeDriver, Repeat("é", 32), 0},
        {LANGUAGE_JP, kNameModeDriver, Repeat(kKanji, 32), 0},
        {LANGUAGE_JP, kNameModeDriver, Repeat(kKanji, 33), 30},
        {LANGUAGE_JP, kNameModeDriver, Repeat(kHalfKatakana, 33), 30},
        {LANGUAGE_KO, kNameModeDriver, Repeat("한", 32), 0},
        {LANGUAGE_SC, kNameModePanel, Repeat("中", 10), 0},
        {LANGUAGE_SC, kNameModePanel, Repeat("中", 11), 30},
        // Any mode but the driver's is the panel's.
        {LANGUAGE_EN, 7, Repeat("A", 21), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ui " << c.ui << " mode " << c.mode << " " << c.name);
        // CheckMediaNameLength takes no language and measures by the UI language. This has to be
        // set before the call, and the name has to be encoded for the same language, or the bytes
        // would be read as other characters.
        UiLanguage ui(c.ui);
        const std::string name = Encode(c.name, c.ui);
        if (c.mode == kNameModeDriver) {
            // The table's answer agrees with the characters and iconv's bytes.
            const size_t characters = platform::Utf16Length(c.name);
            // Guards the table itself: the expected code is worked out again from the two driver
            // limits, so a wrong row fails here and not only in the check below. For 27 kanji that
            // is 27 characters but 81 bytes, hence 30.
            EXPECT_EQ(c.code, characters <= 32 && name.size() <= 80 ? 0u : 30u) << name.size() << " bytes";
        }
        EXPECT_EQ(CheckMediaNameLength(name, c.mode), c.code);
    }
}

TEST_F(NameChecks, LengthOfNamesThatCannotBeMeasured)
{
    // The 8-bit form under the English UI is UTF-8, in which the byte 0xFF never occurs, so it
    // cannot be decoded at any position.
    UiLanguage ui(LANGUAGE_EN);
    EXPECT_EQ(CheckMediaNameLength("", kNameModePanel), kMediaResultEmptyPath);
    EXPECT_EQ(CheckMediaNameLength("", kNameModeDriver), kMediaResultEmptyPath);
    // No character at the start, or a broken one later.
    EXPECT_EQ(CheckMediaNameLength("\xFF" "A", kNameModePanel), kMediaResultOther);
    // A valid first character changes the answer: the broken byte after it gives the same result
    // as an empty name, in both modes, and not kMediaResultOther.
    EXPECT_EQ(CheckMediaNameLength("A\xFF", kNameModePanel), kMediaResultEmptyPath);
    EXPECT_EQ(CheckMediaNameLength("A\xFF", kNameModeDriver), kMediaResultEmptyPath);
}

TEST_F(NameChecks, EveryAsciiCharacterInEveryLanguage)
{
    // The allowed set is built independently of the check. The characters listed here are the ones
    // outside the three ranges that follow.
    std::set<char> allowed{' ', '%', '(', ')', '[', ']', '_'};
    // The range from '+' to '9' takes in the comma, hyphen, full stop and slash along with the
    // digits. Its neighbours '*' and ':' stay refused.
    for (char c = '+'; c <= '9'; ++c) allowed.insert(c);
    for (char c = 'A'; c <= 'Z'; ++c) allowed.insert(c);
    for (char c = 'a'; c <= 'z'; ++c) allowed.insert(c);
    UiLanguage ui(LANGUAGE_EN);
    for (int32_t language = 0; language <= 10; ++language) {
        for (int32_t mode : {kNameModePanel, kNameModeDriver}) {
            // Starts at 1 to leave out the terminator and stops below 0x80, since a single byte
            // from there on is no character in UTF-8. The control characters are included and have
            // to be refused.
            for (int c = 1; c < 0x80; ++c) {
                // The two letters in front are allowed, so a refusal has to point at the third
                // character and not simply return the first one or the whole name.
                const std::string name = std::string("Ab") + static_cast<char>(c);
                std::string offending = "none";
                const uint32_t code = CheckProhibitedCharacters(name, mode, language, &offending);
                if (allowed.count(static_cast<char>(c))) {
                    EXPECT_EQ(code, 0u) << "language " << language << " mode " << mode << " char " << c;
                    // The text set beforehand is still there: an accepted name leaves the output
                    // alone.
                    EXPECT_EQ(offending, "none");
                } else {
                    EXPECT_EQ(code, 2u) << "language " << language << " mode " << mode << " char " << c;
                    EXPECT_EQ(offending, std::string(1, static_cast<char>(c)));
                }
            }
        }
    }
}

TEST_F(NameChecks, CharactersByLanguageAndMode)
{
    struct Case {
        int32_t language;
        std::string character;  // UTF-8
        bool panel;             // allowed on the panel
        bool driver;            // allowed in the driver
    };
    // Neither mode is a subset of the other: half-width katakana pass only on the panel, U+0193 in
    // German only in the driver. Many rows come in pairs on both sides of a range's edge, such as
    // U+0400 and U+0401, U+0491 and U+0492 for Russian on the panel, or U+4EDD and U+4EDE for
    // Japanese. When a range is changed, its pair is what notices.
    const Case cases[] = {
        {LANGUAGE_EN, "é", true, false},
        {LANGUAGE_FR, "é", true, true},
        {LANGUAGE_EN, "\u00A0", true, false},
        {LANGUAGE_EN, "\u009F", false, false},
        {LANGUAGE_DE, "\u0192", true, true},
        {LANGUAGE_DE, "\u0193", false, true},
        {LANGUAGE_RU, "\u0400", false, true},
        {LANGUAGE_RU, "\u0401", true, true},
        {LANGUAGE_RU, "\u0491", true, true},
        {LANGUAGE_RU, "\u0492", false, true},
        {LANGUAGE_PT_BR, "ç", true, true},
        {LANGUAGE_JP, kHalfKatakana, true, false},
        {LANGUAGE_JP, "ﾟ", true, false},      // U+FF9F
        {LANGUAGE_JP, "\u3000", true, true},
        {LANGUAGE_JP, "ぁ", true, true},      // U+3041
        {LANGUAGE_JP, "ん", true, true},      // U+3093
        {LANGUAGE_JP, "ヶ", true, true},      // U+30F6
        {LANGUAGE_JP, "・", false, false},    // U+30FB
        {LANGUAGE_JP, "ー", true, true},      // U+30FC
        {LANGUAGE_JP, "\u4EDD", false, false},
        {LANGUAGE_JP, "\u4EDE", true, true},
        {LANGUAGE_JP, "！", false, false},    // U+FF01
        {LANGUAGE_JP, "α", false, false},
        {LANGUAGE_SC, "中", true, true},
        {LANGUAGE_SC, "\uFA0C", true, true},
        {LANGUAGE_SC, "é", false, false},
        {LANGUAGE_KO, "한", true, true},
        {LANGUAGE_KO, "ㄱ", true, true},      // U+3131
        {LANGUAGE_KO, "\uD7A3", true, true},
        {LANGUAGE_KO, "漢", false, false},
        {LANGUAGE_ALL, "é", true, true},
        {LANGUAGE_ALL, "Ж漢", true, true},
    };
    // The name is in the 8-bit form of the row's language, but the refused character comes back in
    // that of the UI language. With English that is UTF-8, so it can be compared with the table's
    // text directly.
    UiLanguage ui(LANGUAGE_EN);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " " << c.character);
        // Allowed characters on both sides make sure that exactly the middle one is reported.
        const std::string name = Encode("Ab " + c.character + " x", c.language);
        std::string offending;
        EXPECT_EQ(CheckProhibitedCharacters(name, kNameModePanel, c.language, &offending), c.panel ? 0u : 2u);
        EXPECT_EQ(offending, c.panel ? "" : c.character);
        // The panel check may have left a character here, and an accepted name would not remove it
        // before the driver's comparison.
        offending.clear();
        EXPECT_EQ(CheckProhibitedCharacters(name, kNameModeDriver, c.language, &offending), c.driver ? 0u : 2u);
        EXPECT_EQ(offending, c.driver ? "" : c.character);
    }
}

TEST_F(NameChecks, OffendingCharacterInTheUiLanguageAndBufferLimit)
{
    // With a Japanese UI the refused character comes back as two CP932 bytes instead of UTF-8.
    UiLanguage ui(LANGUAGE_JP);
    std::string offending;
    EXPECT_EQ(CheckProhibitedCharacters(Encode("写真！", LANGUAGE_JP), kNameModePanel, LANGUAGE_JP, &offending), 2u);
    EXPECT_EQ(offending, "\x81\x49");  // U+FF01 in CP932
    EXPECT_EQ(CheckProhibitedCharacters(Encode("写真！", LANGUAGE_JP), kNameModePanel, LANGUAGE_JP, nullptr), 2u);

    // The name goes into 64 wide characters, terminator included.
    EXPECT_EQ(CheckProhibitedCharacters(Repeat("A", 63), kNameModeDriver, LANGUAGE_EN, nullptr), 0u);
    EXPECT_EQ(CheckProhibitedCharacters(Repeat("A", 64), kNameModeDriver, LANGUAGE_EN, nullptr), 2u);
    // A name that is no text of its language.
    EXPECT_EQ(CheckProhibitedCharacters("\x82", kNameModePanel, LANGUAGE_JP, nullptr), 2u);
}

class MemberNameChecks : public PresenterTest {
protected:
    void SetUp() override
    {
        // The panel name of B has 24 characters, over the panel's limit of 20. Fill stores it all
        // the same, and a test needs such a name to show that "taken" is found before "too long".
        Fill({{.guid = "A", .panelNames = {{LANGUAGE_EN, "Alpha"}}, .driverNames = {{LANGUAGE_EN, "Alpha Driver"}}},
              {.guid = "B",
               .panelNames = {{LANGUAGE_EN, "Beta Beta Beta Beta Beta"}},
               .driverNames = {{LANGUAGE_EN, "Beta Driver"}}}});
    }
    // A member and not a local, so that the English UI language holds for SetUp and the whole test
    // body.
    UiLanguage ui{LANGUAGE_EN};
};

TEST_F(MemberNameChecks, TakenBeforeLengthBeforeCharacters)
{
    // The field check selects the method to call, and edited is the key of the media being
    // renamed, whose own names are left out of the comparison.
    struct Case {
        const char* check;
        std::string edited;
        std::string name;
        uint32_t code;
        std::string offending;
    };
    // 28 means taken, 30 a bad length and 29 a refused character. The first reason found wins: 21
    // times "!" is both too long and refused, and gives 30 with no character reported. An empty
    // name counts as a bad length.
    const Case cases[] = {
        // Taken by another media, even when too long as well.
        {"panel", Key("A"), "Beta Beta Beta Beta Beta", 28, ""},
        // Its own name is no obstacle.
        {"panel", Key("A"), "Alpha", 0, ""},
        // The panel check compares panel names only; the English one both.
        {"panel", Key("B"), "Alpha Driver", 0, ""},
        {"panelEn", Key("B"), "Alpha Driver", 28, ""},
        {"panelEn", Key("B"), "Alpha", 28, ""},
        {"driver", Key("B"), "Alpha Driver", 28, ""},
        {"driver", Key("B"), "Alpha", 0, ""},
        {"panel", Key("A"), "Gamma!", 29, "!"},
        {"driver", Key("A"), "Gamma & Delta", 29, "&"},
        {"driver", Key("A"), "Gammé", 29, "é"},
        {"panel", Key("A"), "Gammé", 0, ""},
        // Too long is found before the refused character.
        {"panel", Key("A"), Repeat("!", 21), 30, ""},
        {"panel", Key("A"), "", 30, ""},
        {"driver", Key("A"), "", 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.check << " " << c.name);
        std::string offending;
        uint32_t code = 0;
        if (std::string(c.check) == "panel") code = presenter.CheckPanelMediaName(c.edited, c.name, LANGUAGE_EN, &offending);
        if (std::string(c.check) == "driver") code = presenter.CheckDriverMediaName(c.edited, c.name, LANGUAGE_EN, &offending);
        // The English panel check takes no language argument. It is the one that also looks
        // through the driver names, so "Alpha Driver" is taken for B here but free in the plain
        // panel check.
        if (std::string(c.check) == "panelEn") code = presenter.CheckPanelEnMediaName(c.edited, c.name, &offending);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(offending, c.offending);
    }
}

TEST_F(MemberNameChecks, AListedMediaMissingFromTheMapFailsTheCheck)
{
    // This is a copy, so the added key reaches the presenter only through SetHeader. Afterwards
    // the header lists a key that has no entry in the media map.
    CPopHeader header = presenter.GetMediaDataStore().GetPopHeader();
    header.AddMediaKey(Key("ghost"));
    presenter.SetHeader(header);
    // No media is called "Gamma", so the refusal comes from the listed key alone: a name cannot be
    // declared free while one of the listed media cannot be compared.
    EXPECT_EQ(presenter.CheckPanelMediaName(Key("A"), "Gamma", LANGUAGE_EN, nullptr), kMediaResultEditRefused);
    // Editing the missing media itself skips it.
    EXPECT_EQ(presenter.CheckDriverMediaName(Key("ghost"), "Gamma", LANGUAGE_EN, nullptr), kMediaResultOk);
}

}  // namespace

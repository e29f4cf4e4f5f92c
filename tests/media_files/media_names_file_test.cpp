// ReadMediaNames and ModifyMediaNames against the media library: which
// names a language id takes from which file entries, and what a change
// writes, read back with xmllint.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_parser.h"
#include "tests/media_files/media_files_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using Names = std::map<int32_t, std::string>;

class MediaNamesTest : public mediafiles::MediaFilesTest {
protected:
    // An HMN file with one name item per (code, name).
    std::string NameFile(const std::vector<std::pair<std::string, std::string>>& items,
                         const std::string& name = "HMN.xml")
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<medianame>\n"
                           "  <format_version>1.00</format_version>\n";
        for (const auto& [code, value] : items)
            text += "  <medianame_item language=\"" + code + "\">" + value + "</medianame_item>\n";
        text += "</medianame>\n";
        testsupport::WriteFile(dir / name, text);
        return (dir / name).string();
    }

    static std::string NameIn(const std::string& file, const std::string& code)
    {
        return xmltest::Xmllint(file, "string(//medianame_item[@language=\"" + code + "\"])");
    }
};

std::string Eight(const char* utf8, int32_t language)
{
    std::string text;
    EXPECT_TRUE(WStringToStringByLanguage(utf8, text, language));
    return text;
}

TEST_F(MediaNamesTest, LanguageAndFileEntriesGiveTheNames)
{
    const std::string file = NameFile({{"JP", "光沢紙"}, {"EN", "Glossy"}, {"FR", "Brillant"}, {"KO", "광택"},
                                       {"PT_BR", "not this"}, {"PT", "Brilhante"}, {"NL", "Glanzend"},
                                       {"FR", "Brillant 2"}});
    // The media held these before; each read keeps what it does not take.
    const Names before{{LANGUAGE_EN, "old"}, {LANGUAGE_DE, "alt"}};
    struct Case {
        int32_t language;
        Names names;
    };
    const Case cases[] = {
        {LANGUAGE_EN, {{LANGUAGE_EN, "Glossy"}, {LANGUAGE_DE, "alt"}}},
        // A later entry of a code replaces an earlier one.
        {LANGUAGE_FR, {{LANGUAGE_EN, "Glossy"}, {LANGUAGE_FR, "Brillant 2"}, {LANGUAGE_DE, "alt"}}},
        // The file has no German entry.
        {LANGUAGE_DE, {{LANGUAGE_EN, "Glossy"}, {LANGUAGE_DE, "alt"}}},
        // Language 9 is "PT" in media-name files, never "PT_BR".
        {LANGUAGE_PT_BR, {{LANGUAGE_EN, "Glossy"}, {LANGUAGE_DE, "alt"}, {LANGUAGE_PT_BR, "Brilhante"}}},
        {LANGUAGE_JP, {{LANGUAGE_JP, Eight("光沢紙", LANGUAGE_JP)}, {LANGUAGE_EN, "Glossy"}, {LANGUAGE_DE, "alt"}}},
        {LANGUAGE_ALL,
         {{LANGUAGE_JP, Eight("光沢紙", LANGUAGE_JP)},
          {LANGUAGE_EN, "Glossy"},
          {LANGUAGE_FR, "Brillant 2"},
          {LANGUAGE_DE, "alt"},
          {LANGUAGE_KO, Eight("광택", LANGUAGE_KO)},
          {LANGUAGE_PT_BR, "Brilhante"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        CMiniPOP media;
        for (const auto& [id, name] : before) media.GetHmiData().SetMediaName(id, name);
        ASSERT_EQ(ReadMediaNames(media, file, c.language), PARSE_SUCCESS);
        EXPECT_EQ(media.GetHmiData().GetMediaNames().GetNames(), c.names);
    }
}

TEST_F(MediaNamesTest, ANameTheLanguageCannotHoldFailsTheRead)
{
    // Japanese through the Japanese code page: a Hangul name does not fit.
    const std::string file = NameFile({{"JP", "광택"}, {"EN", "Glossy"}});
    CMiniPOP media;
    media.GetHmiData().SetMediaName(LANGUAGE_EN, "old");
    EXPECT_EQ(ReadMediaNames(media, file, LANGUAGE_JP), PARSE_ERR_READ_MEDIA_NAMES);
    EXPECT_EQ(media.GetHmiData().GetMediaName(LANGUAGE_EN), "old");
    EXPECT_EQ(ReadMediaNames(media, file, LANGUAGE_EN), PARSE_SUCCESS);
    EXPECT_EQ(ReadMediaNames(media, "", LANGUAGE_EN), PARSE_ERR_READ_MEDIA_NAMES);
    EXPECT_EQ(ReadMediaNames(media, (dir / "missing.xml").string(), LANGUAGE_EN), PARSE_ERR_READ_MEDIA_NAMES);
}

TEST_F(MediaNamesTest, ModifyWritesTheLanguagesAsked)
{
    const std::string file = NameFile({{"JP", "光沢紙"}, {"EN", "Glossy"}, {"FR", "Brillant"}, {"NL", "Glanzend"}});
    CMiniPOP media;
    media.GetHmiData().SetMediaName(LANGUAGE_JP, Eight("写真用紙", LANGUAGE_JP));
    media.GetHmiData().SetMediaName(LANGUAGE_EN, "Photo");

    ASSERT_EQ(ModifyMediaNames(media, file, LANGUAGE_JP), PARSE_SUCCESS);
    EXPECT_EQ(NameIn(file, "JP"), "写真用紙");
    EXPECT_EQ(NameIn(file, "EN"), "Glossy");

    // All languages: the French name the media lacks becomes empty, the
    // entry of no language of the ten takes the English name.
    ASSERT_EQ(ModifyMediaNames(media, file, LANGUAGE_ALL), PARSE_SUCCESS);
    EXPECT_EQ(NameIn(file, "EN"), "Photo");
    EXPECT_EQ(NameIn(file, "FR"), "");
    EXPECT_EQ(NameIn(file, "NL"), "Photo");

    // A language the file has no entry of writes nothing.
    const std::string before = testsupport::ReadFile(file);
    media.GetHmiData().SetMediaName(LANGUAGE_IT, "Lucida");
    EXPECT_EQ(ModifyMediaNames(media, file, LANGUAGE_IT), PARSE_ERR_WRITE_MEDIA_NAMES);
    EXPECT_EQ(testsupport::ReadFile(file), before);
    EXPECT_EQ(ModifyMediaNames(media, "", LANGUAGE_EN), PARSE_ERR_WRITE_MEDIA_NAMES);
    // A name longer than an entry's 127 characters.
    media.GetHmiData().SetMediaName(LANGUAGE_EN, std::string(128, 'n'));
    EXPECT_EQ(ModifyMediaNames(media, file, LANGUAGE_EN), PARSE_ERR_WRITE_MEDIA_NAMES);
    EXPECT_EQ(testsupport::ReadFile(file), before);
}

TEST(LanguageCodes, MitAndHmnTables)
{
    const char* const mit[] = {"JP", "EN", "FR", "IT", "DE", "ES", "RU", "SC", "KO", "PT_BR"};
    for (int32_t id = 0; id <= 9; ++id) {
        std::string code;
        ASSERT_TRUE(GetMitLanguageCode(id, code));
        EXPECT_EQ(code, mit[id]);
        ASSERT_TRUE(GetHmnLanguageCode(id, code));
        EXPECT_EQ(code, id == LANGUAGE_PT_BR ? "PT" : mit[id]);
    }
    std::string code = "kept";
    EXPECT_FALSE(GetMitLanguageCode(LANGUAGE_ALL, code));
    EXPECT_FALSE(GetHmnLanguageCode(-1, code));
    EXPECT_EQ(code, "kept");
}

}  // namespace

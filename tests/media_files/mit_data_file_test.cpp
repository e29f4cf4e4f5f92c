// ReadMitData and WriteMitData against the media library on MIT tables made
// by the builder: unedited round trips that keep every byte, every
// parameter edited and read back, the media names per language, the steps
// of the extended models and the copy items, and the failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/mit_param_table.h"
#include "tests/media_files/media_files_support.h"

namespace {

using mediafiles::kReadMask;
using mediafiles::kWriteMask;
using mediafiles::LittleEndian;
using mediafiles::MitPair;
using mediafiles::With;
using mediafiles::Without;
using mitfixture::Integer;
using mitfixture::MitBuilder;
using mitfixture::Utf16;
using Id = CMitData::MitParamId;

// The model that Read and Write below use by default. It is not an extended model, so parameter
// 60, the scan delay, stays empty after a read.
constexpr const char* kModel = "9B01";
// An extended model: the same calls also read and write the scan delay item, and a table without
// that item cannot be read.
constexpr const char* kExtendedModel = "9B08";

// The builder's full medium as a printer keeps it: drop mode 2 (so that
// the drop ranks are read), and 32-bit values with the top bit set where
// the program reads them signed and where it reads them unsigned.
MitBuilder PrinterMedium()
{
    MitBuilder builder = mitfixture::FullMediaTable();
    builder = With(builder, Integer("MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", "long", 2));
    // Read signed, 0x80000001 is -2147483647, the text expected of parameter 17.
    builder = With(builder, Integer("MIT_MECHA_DUTY_PRINT_USER", "long", 0x80000001u));
    // Read unsigned, 0xFFFFFFFE is 4294967294, the text expected of parameter 43. A signed read
    // would give -2.
    builder = With(builder, Integer("MIT_MECHA_NEW_MEPPROS_REF_SPE", "long", 0xFFFFFFFEu));
    // In 16 bits 0xFFFD is -3. Widened without its sign it would come out as 65533.
    builder = With(builder, Integer("MIT_MECHA_SLANT_LEVEL", "short", 0xFFFD));
    // 0xFFFFFF83 is -125 and parameter 46 counts in tenths, so its text is "-12.5".
    builder = With(builder, Integer("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", "long", 0xFFFFFF83u));
    return builder;
}

// The cast lets the tests name parameters by number, also where the numbers come from a map or a
// table of cases.
std::string Param(const CMiniPOP& media, int32_t id)
{
    return media.GetMitData().GetStringParam(Id(id));
}

class MitDataTest : public mediafiles::MediaFilesTest {
protected:
    // The defaults read the names of all languages with the read mask. A test passes just the
    // argument it is about.
    int32_t Read(CMiniPOP& media, const MitPair& files, int32_t language = LANGUAGE_ALL,
                 const std::string& model = kModel, const MitItemMask& mask = kReadMask)
    {
        return ReadMitData(media, files.map, files.mit, model, mask, language);
    }
    // Writing has a mask of its own, so a test that widens the items must pass a mask to both Read
    // and Write.
    int32_t Write(const CMiniPOP& media, const MitPair& files, int32_t language = LANGUAGE_ALL,
                  const std::string& model = kModel, const MitItemMask& mask = kWriteMask)
    {
        return WriteMitData(media, files.map, files.mit, model, mask, language);
    }
};

TEST_F(MitDataTest, AnUnchangedMediaWritesBackEveryByte)
{
    const MitPair files(dir, PrinterMedium());
    // The snapshot is taken before the first call, so a change made by the read would be noticed
    // as well as one made by the write.
    const std::vector<uint8_t> before = files.Bytes();
    CMiniPOP media;
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    EXPECT_EQ(media.GetMediaKey(), "custom-media-type-oxlen-GUID-0001");
    // These four texts are the top-bit values set in PrinterMedium. They are checked before the
    // write because a wrong sign can still write the same bits back, which the byte comparison
    // would not show.
    EXPECT_EQ(Param(media, 17), "-2147483647");
    EXPECT_EQ(Param(media, 43), "4294967294");
    EXPECT_EQ(Param(media, 30), "-3");
    EXPECT_EQ(Param(media, 46), "-12.5");

    ASSERT_EQ(Write(media, files), PARSE_SUCCESS);
    EXPECT_EQ(files.Bytes(), before);
    // A fresh object is used so that nothing left over from the first read can make the
    // comparisons pass.
    CMiniPOP again;
    ASSERT_EQ(Read(again, files), PARSE_SUCCESS);
    EXPECT_EQ(again.GetMitData().GetParams(), media.GetMitData().GetParams());
    EXPECT_EQ(again.GetMitData().GetBinaryParams(), media.GetMitData().GetBinaryParams());
    EXPECT_EQ(again.GetMitData().GetMediaNames().GetNames(), media.GetMitData().GetMediaNames().GetNames());
}

// A new text for every parameter of the record, of the field's width and
// signedness.
std::map<int32_t, std::string> EditedTexts()
{
    std::map<int32_t, std::string> texts;
    for (const MitParamRule& rule : MitParamRules()) {
        std::string text;
        // The case is the alternative held by the rule's field. The numbers are chosen to expose a
        // wrong width or sign: 200 is above the signed 8-bit maximum of 127, 40000 above 32767 and
        // 3000000000 above 2147483647, while -100000 does not fit 16 bits. 200 plus the id fits a
        // byte up to id 55, so a larger id in that case would need a text of its own, like those
        // set after the loop.
        switch (rule.field.index()) {
        case 0: text = "TEXT-" + std::to_string(rule.id); break;
        case 1: text = std::to_string(200 + rule.id); break;
        case 2: text = std::to_string(40000 + rule.id); break;
        default: text = rule.isSigned ? std::to_string(-100000 - rule.id) : std::to_string(3000000000u + rule.id);
        }
        texts[rule.id] = text;
    }
    // The media key is a fixed prefix followed by this text, so the test expects
    // "custom-media-type-oxlen-GUID-0002" after the read.
    texts[0] = "GUID-0002";
    texts[30] = "-7";  // the slant level item holds 16 bits
    // This parameter's text has one decimal place: 33.3 stands for 333 tenths, as -12.5 stood for
    // -125.
    texts[46] = "33.3";
    texts[490] = "2";
    return texts;
}

TEST_F(MitDataTest, EveryParameterEditedReadsBack)
{
    const MitPair files(dir, PrinterMedium());
    CMiniPOP media;
    // The media is filled from the file first, so what the edits below do not replace still has a
    // value to write.
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    const std::map<int32_t, std::string> edited = EditedTexts();
    for (const auto& [id, text] : edited) media.GetMitData().SetStringParam(Id(id), text);
    std::string japanese;
    // Media names are kept as bytes in their language's encoding, so the wide text is converted
    // first and the result is compared in that same form later.
    ASSERT_TRUE(WStringToStringByLanguage("新しい名前", japanese, LANGUAGE_JP));
    media.GetMitData().SetMediaName(LANGUAGE_JP, japanese);
    media.GetMitData().SetMediaName(LANGUAGE_EN, "New Paper");
    // The whole area has 360 bytes, but the builder's LF block holds 40. Those get 0xA0 to 0xC7
    // and the rest stay zero, which is also what the read must return behind the block for the
    // areas to be equal.
    std::vector<uint8_t> area(360, 0);
    for (size_t i = 0; i < 40; ++i) area[i] = static_cast<uint8_t>(0xA0 + i);
    media.GetMitData().SetBinaryParam(area);

    // Every group-A item of the record is written.
    const MitItemMask everything{0xFFFFFFFFFC00001Full, kWriteMask.groupB};
    ASSERT_EQ(Write(media, files, LANGUAGE_ALL, kModel, everything), PARSE_SUCCESS);
    CMiniPOP back;
    // The read takes the same widened group-A mask as the write. With the default mask, an edited
    // parameter outside it would not be read back and would look lost.
    ASSERT_EQ(Read(back, files, LANGUAGE_ALL, kModel, {everything.groupA, kReadMask.groupB}), PARSE_SUCCESS);
    // The loop runs over the edited texts, so a parameter that the read leaves empty fails here
    // under its own number.
    for (const auto& [id, text] : edited) EXPECT_EQ(Param(back, id), text) << "parameter " << id;
    EXPECT_EQ(back.GetMediaKey(), "custom-media-type-oxlen-GUID-0002");
    EXPECT_EQ(back.GetMitData().GetMediaNames().GetName(LANGUAGE_JP), japanese);
    EXPECT_EQ(back.GetMitData().GetMediaNames().GetName(LANGUAGE_EN), "New Paper");
    EXPECT_EQ(back.GetMitData().GetBinaryParams().at(CMitData::FEED_ADJUST_ALL), area);
}

// A table with names in the languages given, plus an "NL" entry.
MitBuilder NamedMedium(const std::vector<std::pair<std::string, std::string>>& names)
{
    // The medium is a named object so that what Items() returns stays valid through the loop, even
    // if it is a reference.
    const MitBuilder medium = PrinterMedium();
    MitBuilder builder;
    for (const mitfixture::Item& item : medium.Items()) {
        // rfind with position 0 can match at the start alone, so this drops the items whose id
        // begins with the prefix and keeps the others in their order.
        if (item.id.rfind("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_", 0) != 0) builder.Add(item);
    }
    // An entry is 64 bytes, room for 32 UTF-16 units, and its id ends in the language code. The
    // entries are just those passed in, so a test that needs "NL" lists it.
    for (const auto& [code, name] : names) builder.Add(Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_" + code, name, 64));
    return builder;
}

// The maker's own media have no base media: their base items are empty in
// a byte encoding, which the library cannot write. A rename must still
// reach the file, and the base items stay empty; emptying a base media the
// file holds is still refused.
TEST_F(MitDataTest, EmptyBaseMediaItemsOfAMakersMedia)
{
    // Both base items are emptied, and they differ in encoding and size: ascii in 40 bytes and
    // utf-8 in 16. Parameters 2 and 3 read them.
    MitBuilder maker = With(PrinterMedium(), mitfixture::Text("MIT_TVL_PARENT_GUID", "ascii", "", 40));
    maker = With(maker, mitfixture::Text("MIT_TVL_PARENT_CATEGORY", "utf-8", "", 16));
    struct Case {
        const char* name;
        MitBuilder table;
        const char* parent;
        int32_t result;
    };
    // Both cases write an empty parent. What decides the result is the file: in the first its item
    // is already empty, in the second it holds a base media that would be lost.
    const Case cases[] = {
        {"maker", maker, "", PARSE_SUCCESS},
        {"custom_emptied", PrinterMedium(), "", PARSE_ERR_WRITE_MIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name goes into the file names, so the second table does not overwrite the
        // first.
        const MitPair files(dir, c.table, c.name);
        const std::vector<uint8_t> before = files.Bytes();
        CMiniPOP media;
        ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
        // For the maker's table this sets the value it already has. The rename below is then the
        // one real change, and it must not be held up by the base items.
        media.GetMitData().SetStringParam(Id(2), c.parent);
        media.GetMitData().SetMediaName(LANGUAGE_EN, "Renamed");
        ASSERT_EQ(Write(media, files), c.result);
        // A refused write leaves no new name to look for, so the case ends here.
        if (c.result != PARSE_SUCCESS) continue;
        CMiniPOP back;
        ASSERT_EQ(Read(back, files), PARSE_SUCCESS);
        EXPECT_EQ(back.GetMitData().GetMediaNames().GetName(LANGUAGE_EN), "Renamed");
        EXPECT_EQ(Param(back, 2), "");
        EXPECT_EQ(Param(back, 3), "");
    }
}

TEST_F(MitDataTest, NamesOfTheLanguageAskedAndAlwaysEnglish)
{
    // "PT" is there to catch a lookup that takes it for "PT_BR", and "NL" has no language constant
    // in the expected maps. Neither name may turn up in the media.
    const MitPair files(dir, NamedMedium({{"JP", "写真用紙"}, {"EN", "Photo"}, {"FR", "Photo FR"},
                                          {"PT_BR", "Foto"}, {"PT", "not Brazilian"}, {"NL", "Foto NL"}}));
    std::string japanese;
    ASSERT_TRUE(WStringToStringByLanguage("写真用紙", japanese, LANGUAGE_JP));
    struct Case {
        int32_t language;
        std::map<int32_t, std::string> names;
    };
    // The media held English "old" and Italian "vecchio" before.
    const Case cases[] = {
        {LANGUAGE_IT, {{LANGUAGE_EN, "Photo"}, {LANGUAGE_IT, "vecchio"}}},
        {LANGUAGE_FR, {{LANGUAGE_EN, "Photo"}, {LANGUAGE_FR, "Photo FR"}, {LANGUAGE_IT, "vecchio"}}},
        {LANGUAGE_JP, {{LANGUAGE_JP, japanese}, {LANGUAGE_EN, "Photo"}, {LANGUAGE_IT, "vecchio"}}},
        {LANGUAGE_PT_BR, {{LANGUAGE_EN, "Photo"}, {LANGUAGE_IT, "vecchio"}, {LANGUAGE_PT_BR, "Foto"}}},
        {LANGUAGE_ALL,
         {{LANGUAGE_JP, japanese}, {LANGUAGE_EN, "Photo"}, {LANGUAGE_FR, "Photo FR"}, {LANGUAGE_IT, "vecchio"},
          {LANGUAGE_PT_BR, "Foto"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each case starts from a new media with the same two names, since a read merges into the
        // names already held and would carry them on to the next case.
        CMiniPOP media;
        media.GetMitData().SetMediaName(LANGUAGE_EN, "old");
        media.GetMitData().SetMediaName(LANGUAGE_IT, "vecchio");
        ASSERT_EQ(Read(media, files, c.language), PARSE_SUCCESS);
        // The whole map is compared, so a name too many fails just like a missing one.
        EXPECT_EQ(media.GetMitData().GetMediaNames().GetNames(), c.names);
    }

    // English is read along with the language asked for but is not required: without its entry the
    // read succeeds and the old English name stays.
    const MitPair noEnglish(dir, NamedMedium({{"FR", "Photo FR"}}), "no_english");
    CMiniPOP media;
    media.GetMitData().SetMediaName(LANGUAGE_EN, "old");
    ASSERT_EQ(Read(media, noEnglish, LANGUAGE_FR), PARSE_SUCCESS);
    EXPECT_EQ(media.GetMitData().GetMediaNames().GetName(LANGUAGE_EN), "old");
    EXPECT_EQ(media.GetMitData().GetMediaNames().GetName(LANGUAGE_FR), "Photo FR");
}

TEST_F(MitDataTest, NamesWrittenPerLanguage)
{
    const MitBuilder builder = NamedMedium({{"EN", "Photo"}, {"ES", "Foto ES"}, {"FR", "Photo FR"}, {"NL", "Foto NL"}});
    const MitPair files(dir, builder);
    CMiniPOP media;
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    // All three names are changed before the first write. If a write for one language touched
    // another entry, the new text would show there.
    media.GetMitData().SetMediaName(LANGUAGE_EN, "Paper");
    media.GetMitData().SetMediaName(LANGUAGE_ES, "Papel");
    media.GetMitData().SetMediaName(LANGUAGE_FR, "Papier");
    // The bytes are taken from the file at the time of the call, so the same lambda serves before
    // and after a write.
    const auto name = [&](const std::string& code) {
        return files.ItemBytes(builder, "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_" + code);
    };
    // A name must fill its entry: "Papel" is 10 bytes and 54 zeros follow. A shorter name that
    // left the old one's tail behind, as "Papier" over "Photo FR", would fail the comparison.
    const auto utf16 = [](const std::string& text) {
        std::string bytes = mitfixture::Utf16Le(text);
        bytes.resize(64, '\0');
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };

    // One language: only its entry changes.
    ASSERT_EQ(Write(media, files, LANGUAGE_ES), PARSE_SUCCESS);
    EXPECT_EQ(name("ES"), utf16("Papel"));
    EXPECT_EQ(name("EN"), utf16("Photo"));
    EXPECT_EQ(name("FR"), utf16("Photo FR"));
    // All languages: an entry of no language of the ten takes the English name.
    ASSERT_EQ(Write(media, files, LANGUAGE_ALL), PARSE_SUCCESS);
    EXPECT_EQ(name("EN"), utf16("Paper"));
    EXPECT_EQ(name("FR"), utf16("Papier"));
    // "NL" held "Foto NL" and now has the English text, so a write for all languages also replaces
    // names in languages that the media cannot hold.
    EXPECT_EQ(name("NL"), utf16("Paper"));
    // A language the file has no entry of cannot be written.
    const std::vector<uint8_t> before = files.Bytes();
    // The file is compared afterwards because the missing entry must be noticed before anything is
    // written.
    EXPECT_EQ(Write(media, files, LANGUAGE_DE), PARSE_ERR_WRITE_MIT);
    EXPECT_EQ(files.Bytes(), before);
}

TEST_F(MitDataTest, ReadFailuresLeaveTheMediaAsItWas)
{
    // The media already has a key and a parameter, so a read that fills in part of its result
    // before failing would be caught.
    CMiniPOP original("archive.tar", "custom-media-type-oxlen-OLD");
    original.GetMitData().SetStringParam(Id(17), "5");
    struct Case {
        const char* what;
        MitBuilder builder;
        MitItemMask mask;
    };
    // The second mask clears the lowest group-A bit and all of group B. The read still fails
    // without the GUID, so the GUID is needed whatever the mask asks for.
    const Case cases[] = {
        // The library reads the file but lacks an item asked for.
        {"group-A item missing", Without(PrinterMedium(), "MIT_TVL_BAN_HIDDEN"), kReadMask},
        {"no GUID", Without(PrinterMedium(), "MIT_MEDIA_GUID_GUID"), {kReadMask.groupA & ~uint64_t{1}, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MitPair files(dir, c.builder, "failing");
        // Each case works on its own copy, so one case's damage cannot hide in the next.
        CMiniPOP media = original;
        EXPECT_EQ(Read(media, files, LANGUAGE_ALL, kModel, c.mask), PARSE_ERR_READ_MIT);
        // Key and parameters must both be the old ones: a read has to collect its values first and
        // change the media once nothing can fail.
        EXPECT_EQ(media.GetMediaKey(), original.GetMediaKey());
        EXPECT_EQ(media.GetMitData().GetParams(), original.GetMitData().GetParams());
    }
    const MitPair files(dir, PrinterMedium());
    CMiniPOP media = original;
    // An empty map path and a missing MIT file give the same error as a missing item, so a caller
    // cannot tell them apart by the code.
    EXPECT_EQ(ReadMitData(media, "", files.mit, kModel, kReadMask, LANGUAGE_ALL), PARSE_ERR_READ_MIT);
    EXPECT_EQ(ReadMitData(media, files.map, (dir / "missing.bin").string(), kModel, kReadMask, LANGUAGE_ALL),
              PARSE_ERR_READ_MIT);
    // With the library out of reach both directions fail, each with its own code. This comes last
    // because everything above needs the library.
    SetProgramLibraryFolderForTesting(dir.Path());
    EXPECT_EQ(Read(media, files), PARSE_ERR_READ_MIT);
    EXPECT_EQ(Write(media, files), PARSE_ERR_WRITE_MIT);
    EXPECT_EQ(media.GetMediaKey(), original.GetMediaKey());
}

TEST_F(MitDataTest, WriteFailuresWriteNothing)
{
    const MitPair files(dir, PrinterMedium());
    CMiniPOP read;
    ASSERT_EQ(Read(read, files), PARSE_SUCCESS);
    // One snapshot serves all cases, since none of them may change the file.
    const std::vector<uint8_t> before = files.Bytes();
    struct Case {
        const char* what;
        int32_t id;
        std::string text;
    };
    // The texts fail in different ways: empty where a number is required, with words behind the
    // number, with a sign on an unsigned value, or too long for its item. A single bad parameter
    // must stop the write before its first byte.
    const Case cases[] = {
        {"32-bit number missing", 17, ""},
        {"media length missing", 1045, ""},
        {"not a number", 28, "12 mm"},
        {"unsigned with a sign", 44, "-1"},
        {"dry band, read from the file", 27, "x"},
        {"GUID too long", 0, std::string(300, 'g')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy keeps the other parameters valid, so the failure can come from nothing but the
        // text set here.
        CMiniPOP media = read;
        media.GetMitData().SetStringParam(Id(c.id), c.text);
        EXPECT_EQ(Write(media, files), PARSE_ERR_WRITE_MIT);
        EXPECT_EQ(files.Bytes(), before);
    }
    EXPECT_EQ(WriteMitData(read, files.map, "", kModel, kWriteMask, LANGUAGE_ALL), PARSE_ERR_WRITE_MIT);
}

// The copy items and, for the extended models, the scan delay and the LF
// data behind the length word.
MitBuilder WithCopyItems(MitBuilder builder)
{
    // The item's 300 is what an extended model reads as parameter 60.
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_SCANDELEY", "short", 300));
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_COPY_PAGEDELEY", "short", 0));
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_COPY_TVLDROPRANK_CAD", "char", 0));
    // 0xEEEE is neither 0 nor the scan delay of 300, so a copy item that the write skipped can be
    // told from one it filled.
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_COPY_SCANDELEY", "short", 0xEEEE));
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_COPY_REGI", "char", 0));
    return builder;
}

TEST_F(MitDataTest, CopyItemsTakeTheirItemsValues)
{
    const MitBuilder builder = WithCopyItems(PrinterMedium());
    const MitPair files(dir, builder);
    CMiniPOP media;
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    EXPECT_EQ(Param(media, 60), "");  // read for the extended models only
    // Parameters 25, 8 and 24 feed three copy items. Setting the parameter is enough: the write
    // puts its value into the copy item too.
    media.GetMitData().SetStringParam(Id(25), "777");
    media.GetMitData().SetStringParam(Id(8), "5");
    media.GetMitData().SetStringParam(Id(24), "9");
    ASSERT_EQ(Write(media, files), PARSE_SUCCESS);
    // 777 is 0x0309, so the two bytes in the file are 09 03.
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_COPY_PAGEDELEY"), LittleEndian(777, 2));
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_COPY_TVLDROPRANK_CAD"), LittleEndian(5, 1));
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_COPY_REGI"), LittleEndian(9, 1));
    // Other models have no scan delay to copy.
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_COPY_SCANDELEY"), LittleEndian(0, 2));
    // The scan delay item itself keeps its 300 while its copy becomes 0, so a model without a scan
    // delay clears the copy and leaves the source alone.
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_SCANDELEY"), LittleEndian(300, 2));
}

TEST_F(MitDataTest, ExtendedModelsScanDelayAndLineFeedData)
{
    const MitBuilder builder = WithCopyItems(PrinterMedium());
    const MitPair files(dir, builder);
    CMiniPOP media;
    ASSERT_EQ(Read(media, files, LANGUAGE_ALL, kExtendedModel), PARSE_SUCCESS);
    EXPECT_EQ(Param(media, 60), "300");
    const std::vector<uint8_t>& area = media.GetMitData().GetBinaryParams().at(CMitData::FEED_ADJUST_ALL);
    // The area refers to data kept in the media, so it is compared here, before SetBinaryParam
    // replaces that data. Its first 40 bytes are the LF block; the block's size comes from the
    // table, not from the area.
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 40), files.ItemBytes(builder, "MIT_MECHA_DEF_LF_BLOCK"));

    media.GetMitData().SetStringParam(Id(60), "301");
    std::vector<uint8_t> changed(360, 0);
    // The values run from 200 to 239, all within a byte.
    for (size_t i = 0; i < 40; ++i) changed[i] = static_cast<uint8_t>(200 + i);
    media.GetMitData().SetBinaryParam(changed);
    ASSERT_EQ(Write(media, files, LANGUAGE_ALL, kExtendedModel), PARSE_SUCCESS);
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_SCANDELEY"), LittleEndian(301, 2));
    // One parameter reaches two items: 301 is 0x012D, stored as 2D 01 in the scan delay and in its
    // copy.
    EXPECT_EQ(files.ItemBytes(builder, "MIT_PROCESS_PRINT_MODE_COPY_SCANDELEY"), LittleEndian(301, 2));
    // The area has 360 bytes and the item 40, so the write takes the front part.
    EXPECT_EQ(files.ItemBytes(builder, "MIT_MECHA_DEF_LF_BLOCK"), std::vector<uint8_t>(changed.begin(), changed.begin() + 40));

    // Without the scan delay item the extended read cannot be done.
    const MitPair noScanDelay(dir, PrinterMedium(), "no_scan_delay");
    CMiniPOP other;
    EXPECT_EQ(Read(other, noScanDelay, LANGUAGE_ALL, kExtendedModel), PARSE_ERR_READ_MIT);
}

TEST_F(MitDataTest, ItemsOfTheMapOnly)
{
    MitBuilder builder = PrinterMedium();
    mitfixture::Item preCut = Integer("MIT_MECHA_PRE_CUT", "long", static_cast<uint32_t>(-5));
    // The typed read serves a 32-bit integer just when the map calls it signed. Without this line
    // the same item would fail the read, as the last pair of this test shows.
    preCut.elementSigned = "signed";
    builder.Add(preCut);
    builder.Add(Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM2", "char", 4));
    const MitPair files(dir, builder);
    CMiniPOP media;
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    EXPECT_EQ(Param(media, 61), "-5");
    EXPECT_EQ(Param(media, 62), "4");

    const MitPair without(dir, PrinterMedium(), "without");
    // The media is reused on purpose. The stale text shows that a map without the item empties the
    // parameter instead of leaving the value of the file read before.
    media.GetMitData().SetStringParam(Id(61), "stale");
    ASSERT_EQ(Read(media, without), PARSE_SUCCESS);
    EXPECT_EQ(Param(media, 61), "");
    EXPECT_EQ(Param(media, 62), "");

    // An item the typed read does not serve fails the read.
    const MitPair unsignedPreCut(dir, With(PrinterMedium(), Integer("MIT_MECHA_PRE_CUT", "long", 5)), "unsigned");
    EXPECT_EQ(Read(media, unsignedPreCut), PARSE_ERR_READ_MIT);
}

TEST_F(MitDataTest, AFailedCopyItemDeletesTheFile)
{
    // A copy item of a kind the program does not write.
    MitBuilder builder = PrinterMedium();
    // The copy item is a char in WithCopyItems and a long here. The read does not mind it, so the
    // problem first appears during the write.
    builder.Add(Integer("MIT_PROCESS_PRINT_MODE_COPY_REGI", "long", 0));
    const MitPair files(dir, builder);
    CMiniPOP media;
    ASSERT_EQ(Read(media, files), PARSE_SUCCESS);
    EXPECT_EQ(Write(media, files), PARSE_ERR_WRITE_MIT);
    // Unlike the refused parameters in WriteFailuresWriteNothing, a failure at a copy item costs
    // the file: no MIT is left at the path, so a caller that needs the old table must have its own
    // copy.
    EXPECT_FALSE(std::filesystem::exists(files.mit));
}

}  // namespace

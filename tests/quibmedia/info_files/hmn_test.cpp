// The HMN media-name file through the exports: the three readers, the
// writer and the name change with its short name, checked against xmllint
// and, for the 80-byte cut, against python3's UTF-8 codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using mediatest::Edit;
using mediatest::Fixture;
using mediatest::Variant;
using testsupport::ReadFile;

// No record is kept here, so each test releases what it reads, with the release function that
// belongs to the reader it used.
class HmnTest : public ::testing::Test {
protected:
    mediatest::MediaLibrary media;
    testsupport::TempDir dir;
};

// A file of media-name items, one per (code, name).
std::filesystem::path NameFile(const testsupport::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& items,
                               const std::string& name = "names.xml", bool version = true)
{
    // Codes and names go into the text as they are. A caller has to escape what XML reserves, as
    // with &quot; in a code that contains a double quote.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<medianame>\n";
    // With version false the element is missing altogether, not empty, which the readers report as
    // null or as "" depending on the record type.
    if (version) text += "  <format_version>3.00</format_version>\n";
    for (const auto& [code, value] : items)
        text += "  <medianame_item language=\"" + code + "\">" + value + "</medianame_item>\n";
    text += "</medianame>\n";
    testsupport::WriteFile(dir / name, text);
    return dir / name;
}

std::string NameOf(const std::filesystem::path& file, const std::string& element, const std::string& code)
{
    // The code stands between double quotes in the expression, so it must not contain one. XPath
    // turns a missing element into an empty string, so where absence matters the tests count
    // elements.
    return xmltest::Xmllint(file, "string(//" + element + "[@language=\"" + code + "\"])");
}

// The language's slot of HMN_DATA; the slots are not in the order of the
// language bits.
const std::vector<std::pair<const char*, char* HMN_DATA::*>> kSlots = {
    {"JP", &HMN_DATA::name_jp}, {"EN", &HMN_DATA::name_en}, {"FR", &HMN_DATA::name_fr}, {"DE", &HMN_DATA::name_de},
    {"IT", &HMN_DATA::name_it}, {"ES", &HMN_DATA::name_es}, {"PT", &HMN_DATA::name_pt}, {"NL", &HMN_DATA::name_nl},
    {"DA", &HMN_DATA::name_da}, {"NO", &HMN_DATA::name_no}, {"SV", &HMN_DATA::name_sv}, {"FI", &HMN_DATA::name_fi},
    {"PL", &HMN_DATA::name_pl}, {"CS", &HMN_DATA::name_cs}, {"RU", &HMN_DATA::name_ru}, {"TR", &HMN_DATA::name_tr},
    {"AR", &HMN_DATA::name_ar}, {"SC", &HMN_DATA::name_sc}, {"TC", &HMN_DATA::name_tc}, {"KO", &HMN_DATA::name_ko},
    {"TH", &HMN_DATA::name_th}, {"ID", &HMN_DATA::name_id},
};

TEST_F(HmnTest, ReadsEachLanguageIntoItsSlot)
{
    const auto file = Fixture("hmn/HMN_all_languages.xml");
    HMN_DATA* data = nullptr;
    ASSERT_EQ(media.ReadHmnFile(file.c_str(), &data), 0u);
    EXPECT_STREQ(data->format_version, "2.00");
    // Each slot is reached through a member pointer, so a name that lands in the wrong language's
    // field is noticed, with the code in the message.
    for (const auto& [code, slot] : kSlots) {
        // The check is fatal because the next line compares the pointer with a std::string, which
        // needs a string that is not null.
        ASSERT_NE(data->*slot, nullptr) << code;
        EXPECT_EQ(data->*slot, NameOf(file, "medianame_item", code)) << code;
    }
    EXPECT_EQ(media.ReleaseHmnData(data), 0u);

    ASSERT_EQ(media.ReadHmnFile(Fixture("hmn/HMN.xml").c_str(), &data), 0u);
    // The reader returns the decoded text, since "<" and "&" can stand in the XML only in escaped
    // form.
    EXPECT_STREQ(data->name_fr, "Papier photo glacé <premium> & brillant");
    EXPECT_EQ(data->name_pt, nullptr);  // "PT_BR" is no language of the table
    EXPECT_EQ(data->name_it, nullptr);
    EXPECT_EQ(media.ReleaseHmnData(data), 0u);
}

TEST_F(HmnTest, ReadersOnSmallFiles)
{
    struct Case {
        const char* name;
        std::filesystem::path file;
        uint32_t hmn, hmn2, names;  // results of the three readers
    };
    // The files are made while the table is built, so each needs a name of its own. Without items
    // two readers give 8 and pmdReadMediaNames gives 0. A code of 8 characters is refused by the
    // two readers that keep codes as text, while 7 characters pass, and ReadHmnFile takes both.
    const Case cases[] = {
        {"codes in any case", NameFile(dir, {{"jp", "J"}, {"Pt", "P"}, {"PT_BR", "B"}}, "case.xml"), 0, 0, 0},
        {"no items", NameFile(dir, {}, "none.xml"), 8, 8, 0},
        {"no format version", NameFile(dir, {{"EN", "E"}}, "noversion.xml", false), 0, 0, 0},
        {"a code of 8 characters", NameFile(dir, {{"ABCDEFGH", "x"}}, "long.xml"), 0, 8, 8},
        {"a code of 7 characters", NameFile(dir, {{"ABCDEFG", "x"}}, "seven.xml"), 0, 0, 0},
        {"an item without language",
         Variant(dir, "hmn/HMN.xml", {{"<medianame_item language=\"DE\">", "<medianame_item>"}}, "nolang.xml"), 0, 0, 0},
        {"not well-formed", Variant(dir, "hmn/HMN.xml", {{"</medianame>", ""}}, "broken.xml"), 8, 8, 8},
        {"no such file", dir / "absent.xml", 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMN_DATA* hmn = nullptr;
        EXPECT_EQ(media.ReadHmnFile(c.file.c_str(), &hmn), c.hmn);
        // The pointer must be set exactly when the reader reports success, so a failed read leaves
        // the caller nothing to release.
        EXPECT_EQ(hmn != nullptr, c.hmn == 0);
        if (hmn != nullptr) {
            EXPECT_EQ(media.ReleaseHmnData(hmn), 0u);
        }
        HMN_DATA2* hmn2 = nullptr;
        EXPECT_EQ(media.ReadHmnFile2(c.file.c_str(), &hmn2), c.hmn2);
        // For this reader the test makes no claim about the pointer after a failure. It releases
        // the record whenever there is one.
        if (hmn2 != nullptr) {
            EXPECT_EQ(media.ReleaseHmnData2(hmn2), 0u);
        }
        MEDIA_NAMES* names = nullptr;
        EXPECT_EQ(media.pmdReadMediaNames(c.file.c_str(), &names), c.names);
        EXPECT_EQ(names != nullptr, c.names == 0);
        // This runs after failed reads too, so the release function has to accept null.
        media.pmdReleaseMediaNames(names);
    }

    // The loop checked results and released its records, so the contents are read again here. The
    // numbers in cases[...] are positions in the table, and reordering it means changing them too.
    HMN_DATA* hmn = nullptr;
    ASSERT_EQ(media.ReadHmnFile(cases[0].file.c_str(), &hmn), 0u);
    EXPECT_STREQ(hmn->name_jp, "J");
    // "Pt" matches the language PT in spite of its case, and the PT_BR item that follows must not
    // overwrite its name.
    EXPECT_STREQ(hmn->name_pt, "P");
    media.ReleaseHmnData(hmn);
    ASSERT_EQ(media.ReadHmnFile(cases[2].file.c_str(), &hmn), 0u);
    // HMN_DATA reports a missing version as null, while the two item records below hold an empty
    // string.
    EXPECT_EQ(hmn->format_version, nullptr);
    media.ReleaseHmnData(hmn);
    HMN_DATA2* hmn2 = nullptr;
    ASSERT_EQ(media.ReadHmnFile2(cases[2].file.c_str(), &hmn2), 0u);
    EXPECT_STREQ(hmn2->format_version, "");
    media.ReleaseHmnData2(hmn2);
    MEDIA_NAMES* names = nullptr;
    ASSERT_EQ(media.pmdReadMediaNames(cases[2].file.c_str(), &names), 0u);
    EXPECT_STREQ(names->format_version, "");
    media.pmdReleaseMediaNames(names);
    ASSERT_EQ(media.pmdReadMediaNames(cases[1].file.c_str(), &names), 0u);  // no items
    // An empty list counts as success for this reader, and the record still has to be released.
    EXPECT_EQ(names->count, 0u);
    EXPECT_EQ(names->items, nullptr);
    media.pmdReleaseMediaNames(names);
}

TEST_F(HmnTest, TheItemReadersKeepCodesAsTextInDocumentOrder)
{
    const auto file = Fixture("hmn/HMN.xml");
    HMN_DATA2* data2 = nullptr;
    ASSERT_EQ(media.ReadHmnFile2(file.c_str(), &data2), 0u);
    MEDIA_NAMES* names = nullptr;
    ASSERT_EQ(media.pmdReadMediaNames(file.c_str(), &names), 0u);

    // The number of items comes from xmllint, so a reader that skips or doubles an item cannot
    // confirm itself.
    const int count = xmltest::XmllintCount(file, "//medianame_item");
    ASSERT_EQ(data2->count, static_cast<uint32_t>(count));
    ASSERT_EQ(names->count, static_cast<uint32_t>(count));
    EXPECT_STREQ(data2->format_version, "1.00");
    EXPECT_STREQ(names->format_version, "1.00");
    for (int i = 0; i < count; ++i) {
        // The parentheses matter: (//medianame_item)[n] is the nth item of the whole document,
        // while without them n would count within each parent. Index 0 is item 1.
        const std::string at = "(//medianame_item)[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(data2->items[i].language, xmltest::Xmllint(file, "string(" + at + "/@language)"));
        EXPECT_EQ(data2->items[i].name, xmltest::Xmllint(file, "string(" + at + ")"));
        EXPECT_STREQ(names->items[i].language, data2->items[i].language);
        EXPECT_STREQ(names->items[i].name, data2->items[i].name);
    }
    // PT_BR has no slot in HMN_DATA and is left out there, but the item readers keep it as plain
    // text.
    EXPECT_STREQ(names->items[count - 1].language, "PT_BR");
    // Counting the zeros catches both a shorter array and a field that was not cleared, since
    // either brings the count below 76.
    EXPECT_EQ(std::count(std::begin(names->reserved), std::end(names->reserved), 0), 76);
    media.pmdReleaseMediaNames(names);
    EXPECT_EQ(media.ReleaseHmnData2(data2), 0u);

    // At most 32 items; the rest are left out.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 40; ++i) many.emplace_back("L" + std::to_string(i), "name " + std::to_string(i));
    auto manyFile = NameFile(dir, many);
    ASSERT_EQ(media.ReadHmnFile2(manyFile.c_str(), &data2), 0u);
    // The limit belongs to ReadHmnFile2 alone. Of the items 0 to 39 it keeps 0 to 31, so the last
    // name is "name 31", while pmdReadMediaNames returns all 40.
    EXPECT_EQ(data2->count, 32u);
    EXPECT_STREQ(data2->items[31].name, "name 31");
    EXPECT_EQ(media.ReleaseHmnData2(data2), 0u);
    ASSERT_EQ(media.pmdReadMediaNames(manyFile.c_str(), &names), 0u);
    EXPECT_EQ(names->count, 40u);
    media.pmdReleaseMediaNames(names);

    // Null arguments give 6 from the functions that return a result. The release of MEDIA_NAMES
    // returns none, so it only has to come back.
    EXPECT_EQ(media.ReleaseHmnData(nullptr), 6u);
    EXPECT_EQ(media.ReleaseHmnData2(nullptr), 6u);
    media.pmdReleaseMediaNames(nullptr);
    EXPECT_EQ(media.ReadHmnFile(nullptr, nullptr), 6u);
    EXPECT_EQ(media.ReadHmnFile2(file.c_str(), nullptr), 6u);
    EXPECT_EQ(media.pmdReadMediaNames(nullptr, &names), 6u);
}

TEST_F(HmnTest, WritesTheWantedLanguagesAndDropsTheirOldShortNames)
{
    auto file = mediatest::Copy(dir, "hmn/HMN.xml");
    // Zeroing the record leaves the other names null, which the DE case at the end relies on.
    HMN_DATA record{};
    char jp[] = "新しい名前";
    char en[] = "New Glossy";
    char fr[] = "Nouveau";
    record.name_jp = jp;
    record.name_en = en;
    record.name_fr = fr;
    // Each language is one bit: JP is 1, EN is 2, FR is 4 and DE is 8, so 3 asks for JP and EN.
    // The call also writes to this variable, which afterwards holds the languages that were really
    // written.
    uint32_t languages = 3;  // JP, EN
    ASSERT_EQ(media.WriteHmnFile(file.c_str(), &record, &languages), 0u);
    EXPECT_EQ(languages, 3u);
    EXPECT_TRUE(xmltest::IsWellFormed(file));
    EXPECT_EQ(NameOf(file, "medianame_item", "JP"), jp);
    EXPECT_EQ(NameOf(file, "medianame_item", "EN"), en);
    // The record does carry a French name, but bit 4 was not set, so the file keeps its own.
    EXPECT_EQ(NameOf(file, "medianame_item", "FR"), "Papier photo glacé <premium> & brillant");
    // A written name loses its old short name, while DE, which was not asked for, keeps its one.
    EXPECT_EQ(xmltest::XmllintCount(file, "//medianame_item_short[@language='JP' or @language='EN']"), 0);
    EXPECT_EQ(NameOf(file, "medianame_item_short", "DE"), "Premium Glanz");

    // A wanted language the file lacks: saved unchanged, nothing written.
    auto noFrench = NameFile(dir, {{"EN", "E"}}, "nofrench.xml");
    languages = 4;
    ASSERT_EQ(media.WriteHmnFile(noFrench.c_str(), &record, &languages), 0u);
    // The result is success, so the caller learns only from the cleared bits that no name was
    // written.
    EXPECT_EQ(languages, 0u);
    EXPECT_EQ(NameOf(noFrench, "medianame_item", "EN"), "E");

    // A wanted language without a name in the record stays as it is.
    languages = 8;  // DE
    // The bit for DE is set but name_de is null, and null means leave the name alone, not empty
    // it.
    ASSERT_EQ(media.WriteHmnFile(file.c_str(), &record, &languages), 0u);
    EXPECT_EQ(languages, 0u);
    EXPECT_EQ(NameOf(file, "medianame_item", "DE"), "Premium-Glanzfotopapier");
}

TEST_F(HmnTest, AWriteThatFailsSavesNothing)
{
    faketransport::CapturedLog log;
    HMN_DATA record{};
    char en[] = "fine";
    // The literal is split because "a" is a hexadecimal digit. Written in one piece, \x02a would
    // be read as the single character 0x2A, an asterisk, which XML allows, and the write would not
    // fail.
    char bad[] = "not\x02" "allowed";
    record.name_jp = bad;  // after JP has been emptied, its name cannot be set
    record.name_en = en;
    struct Case {
        const char* name;
        std::filesystem::path file;
        uint32_t languages;
    };
    const Case cases[] = {
        {"a name XML cannot hold", mediatest::Copy(dir, "hmn/HMN.xml", "bad.xml"), 3},
        {"no items", NameFile(dir, {}, "none.xml"), 3},
        {"not well-formed", Variant(dir, "hmn/HMN.xml", {{"</medianame>", ""}}, "broken.xml"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadFile(c.file);
        // The call clears the variable on failure, so each case starts from its own copy.
        uint32_t languages = c.languages;
        EXPECT_EQ(media.WriteHmnFile(c.file.c_str(), &record, &languages), 3003u);
        EXPECT_EQ(languages, 0u);
        // In the first case the English name is valid and also asked for, yet it is not saved
        // either, because one bad name stops the whole write.
        EXPECT_EQ(ReadFile(c.file), before);
    }
    // Three cases, one message each. The count is taken before the write to the absent file below,
    // which fails with the same result.
    EXPECT_EQ(log.Count("fail write hmn"), 3);
    uint32_t languages = 1;
    auto absent = dir / "absent.xml";
    EXPECT_EQ(media.WriteHmnFile(absent.c_str(), &record, &languages), 3003u);
    EXPECT_FALSE(std::filesystem::exists(absent));
    // This path gave 3003 just above. With a null language pointer it gives 6, so the arguments
    // are checked first.
    EXPECT_EQ(media.WriteHmnFile(absent.c_str(), &record, nullptr), 6u);
}

// The expected short names: for each name the longest prefix of at most 80
// bytes that python3's UTF-8 codec decodes (names and answers separated by
// NUL, one python3 run for all).
std::vector<std::string> PythonShortNames(const std::vector<std::string>& names)
{
    std::string input;
    // The separator is added as a char, because the literal "\0" would count as an empty string
    // and add nothing. A name cannot contain NUL itself, as XML does not allow it.
    for (const std::string& name : names) input += name + '\0';
    // cut tries 80 bytes and drops one at a time until the rest decodes. For 30 three-byte
    // characters 80 and 79 end inside a character and 78, which is 26 whole ones, decodes. The
    // [:-1] removes the empty piece after the last separator.
    auto result = testsupport::RunCommand(
        {"python3", "-c",
         "import sys\n"
         "def cut(b):\n"
         "    n = 80\n"
         "    while True:\n"
         "        try: return b[:n].decode('utf-8', 'strict').encode()\n"
         "        except UnicodeDecodeError: n -= 1\n"
         "names = sys.stdin.buffer.read().split(b'\\0')[:-1]\n"
         "sys.stdout.buffer.write(b''.join(cut(b) + b'\\0' for b in names))\n"},
        input);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> cuts;
    size_t start = 0;
    // Each answer ends with NUL, so an empty answer still yields an entry and the list keeps the
    // order and length of the input.
    for (size_t end; (end = result.output.find('\0', start)) != std::string::npos; start = end + 1)
        cuts.push_back(result.output.substr(start, end - start));
    return cuts;
}

MEDIA_NAME_ELEMENT Item(const char* code, char* name)
{
    // The item starts zeroed and at most one byte less than the field is copied, so the code is
    // always terminated and a longer one is cut. The name is not copied: the caller's buffer has
    // to outlive the item.
    MEDIA_NAME_ELEMENT item{};
    std::strncpy(item.language, code, sizeof item.language - 1);
    item.name = name;
    return item;
}

TEST_F(HmnTest, ChangesANameAndCutsItsShortNameAt80Bytes)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 is missing";
    auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        size_t shortBytes;
    };
    // The sizes can be worked out by hand, which also checks the Python answer. 79 bytes plus a
    // two-byte character make 81, and the cut at 80 would split it, so 79 remain. After 78 bytes a
    // four-byte character does not fit either, so 78 remain.
    const Case cases[] = {
        {"90 ASCII characters", repeat("a", 90), 80},
        {"30 three-byte characters", repeat("日", 30), 78},
        {"exactly 80 bytes", repeat("b", 80), 80},
        {"a two-byte character across the cut", repeat("c", 79) + "é" + "d", 79},
        {"a four-byte character across the cut", repeat("e", 78) + "😀" + "f", 78},
        {"short", "Short", 5},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back(c.text);
    const std::vector<std::string> expected = PythonShortNames(texts);
    // expected[i] is paired with cases[i] by position, so a missing answer has to stop the test
    // before the loop reads past the end.
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto file = mediatest::Copy(dir, "hmn/HMN.xml");
        // The table is const and the item needs a writable buffer, so the text is copied into a
        // string that lives through the call.
        std::string name = c.text;
        MEDIA_NAME_ELEMENT item = Item("EN", name.data());
        MEDIA_NAMES names{};
        names.count = 1;
        names.items = &item;
        ASSERT_EQ(media.pmdModifyMediaNames(file.c_str(), &names), 0u);
        // Only the short name is cut. The full name is stored whole, also when it is longer than
        // 80 bytes.
        EXPECT_EQ(NameOf(file, "medianame_item", "EN"), c.text);
        const std::string shortName = NameOf(file, "medianame_item_short", "EN");
        EXPECT_EQ(shortName, expected[i]);
        // size() counts bytes, not characters, which is what the limit is about.
        EXPECT_EQ(shortName.size(), c.shortBytes);
        EXPECT_EQ(NameOf(file, "medianame_item_short", "JP"), "光沢紙");
    }
}

TEST_F(HmnTest, ModifyMatchesTheLanguageCodeExactlyAndChangesAllOrNothing)
{
    char name[] = "Changed";
    char other[] = "Other";
    struct Case {
        const char* name;
        std::vector<MEDIA_NAME_ELEMENT> items;
        std::vector<Edit> edits;
        uint32_t result;
    };
    // The readers accept codes in any case, but here "en" does not find "EN". In the case of the
    // later item DE exists and IT does not, so the valid change to DE must be dropped as well. A
    // missing short name is no failure, while a missing item is.
    const Case cases[] = {
        {"no short name of the language", {Item("EN", name)},
         {{"<medianame_item_short language=\"EN\">Prem Glossy</medianame_item_short>", ""}}, 0},
        {"no item of the language", {Item("EN", name)},
         {{"<medianame_item language=\"EN\">Premium Glossy Photo Paper</medianame_item>", ""}}, 3003},
        {"the code in another case", {Item("en", name)}, {}, 3003},
        {"a code that would change a built query", {Item("x\" or \"a\"=\"a", name)}, {}, 3003},
        {"a later item fails", {Item("DE", other), Item("IT", name)}, {}, 3003},
        {"no items at all", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Variant(dir, "hmn/HMN.xml", c.edits);
        const std::string before = ReadFile(file);
        // names.items needs writable elements, so the const list is copied. The copies still point
        // to the name arrays declared at the top of the test.
        std::vector<MEDIA_NAME_ELEMENT> items = c.items;
        MEDIA_NAMES names{};
        names.count = static_cast<uint32_t>(items.size());
        // What data() returns for an empty vector is not fixed by the standard, so null is passed
        // explicitly together with the count of 0.
        names.items = items.empty() ? nullptr : items.data();
        EXPECT_EQ(media.pmdModifyMediaNames(file.c_str(), &names), c.result);
        if (c.result != 0) {
            EXPECT_EQ(ReadFile(file), before);
        } else if (!items.empty()) {
            // Only the first case gets here. A new case that succeeds would have to rename EN to
            // "Changed" in a file without an English short name, or bring checks of its own.
            EXPECT_EQ(NameOf(file, "medianame_item", "EN"), "Changed");
            // Changing the name must not create a short name that the file did not have before.
            EXPECT_EQ(xmltest::XmllintCount(file, "//medianame_item_short[@language='EN']"), 0);
        }
    }
    MEDIA_NAMES names{};
    EXPECT_EQ(media.pmdModifyMediaNames(nullptr, &names), 6u);
    EXPECT_EQ(media.pmdModifyMediaNames(Fixture("hmn/HMN.xml").c_str(), nullptr), 6u);
}

TEST_F(HmnTest, ACodeReadFromTheFileFindsItsOwnElement)
{
    // A code with both quote characters: no quoted XPath literal could hold it.
    auto file = NameFile(dir, {{"a'b&quot;c", "odd"}, {"EN", "E"}});
    MEDIA_NAMES* names = nullptr;
    ASSERT_EQ(media.pmdReadMediaNames(file.c_str(), &names), 0u);
    ASSERT_EQ(names->count, 2u);
    // The &quot; of the file arrives decoded, so the code in the record contains a real double
    // quote next to the apostrophe.
    EXPECT_STREQ(names->items[0].language, "a'b\"c");
    char changed[] = "renamed";
    MEDIA_NAME_ELEMENT item{};
    // The whole field is copied byte for byte, so the item carries exactly the code the reader
    // gave and the writer has to find the element by it.
    std::memcpy(item.language, names->items[0].language, sizeof item.language);
    item.name = changed;
    MEDIA_NAMES one{};
    one.count = 1;
    one.items = &item;
    EXPECT_EQ(media.pmdModifyMediaNames(file.c_str(), &one), 0u);
    // The element is addressed by its position, because NameOf puts the code between double quotes
    // and cannot express this one.
    EXPECT_EQ(xmltest::Xmllint(file, "string((//medianame_item)[1])"), "renamed");
    EXPECT_EQ(NameOf(file, "medianame_item", "EN"), "E");
    media.pmdReleaseMediaNames(names);
}

}  // namespace

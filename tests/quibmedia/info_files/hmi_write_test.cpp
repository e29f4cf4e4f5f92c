// The HMI writer through the exports: round trips read back by our reader
// and by xmllint, the rebuilt colour-mode tree, and writes that fail leave
// the file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using mediatest::Copy;
using mediatest::Fixture;
using mediatest::Variant;
using testsupport::ReadFile;

// The record as one text, to compare whole records.
std::string Describe(const HMI_DATA& d)
{
    // A null string is printed as "(null)", so a null and an empty version or default bin give
    // different texts. The names in input_bins and each output_icc are joined without such a test
    // and must not be null.
    std::string s = std::string(d.format_version ? d.format_version : "(null)") + "|" +
                    std::to_string(d.medium_category) + "|";
    for (uint32_t i = 0; i < d.input_bin_count; ++i) s += std::string(d.input_bins[i]) + ",";
    s += "|" + std::string(d.default_input_bin ? d.default_input_bin : "(null)") + "|" +
         std::to_string(d.print_color_modes);
    // Each level is walked by its own count, while the mask beside the type is only printed. A
    // writer that changed a mask without its items, or the items without the mask, therefore gives
    // a different text.
    for (uint32_t m = 0; m < d.color_mode_count; ++m) {
        const auto& mode = d.color_mode_items[m];
        s += "\n M" + std::to_string(mode.type) + "/" + std::to_string(mode.borderless_modes);
        for (uint32_t b = 0; b < mode.count; ++b) {
            const auto& borderless = mode.items[b];
            s += "\n  B" + std::to_string(borderless.type) + "/" + std::to_string(borderless.print_purposes);
            for (uint32_t p = 0; p < borderless.count; ++p) {
                const auto& purpose = borderless.items[p];
                s += "\n   P" + std::to_string(purpose.type) + "/" + std::to_string(purpose.print_qualities);
                for (uint32_t q = 0; q < purpose.count; ++q) {
                    const auto& quality = purpose.items[q];
                    s += "\n    Q" + std::to_string(quality.type) + "/" + std::to_string(quality.resolutions) + "/" +
                         std::to_string(quality.default_resolution) + "/" + quality.output_icc;
                }
            }
        }
    }
    return s;
}

// Read keeps each record it gets in a list, and TearDown releases them. Tests can hold references
// deep inside a record until their end, and a fatal assertion that leaves the test body early
// leaks nothing.
class HmiWriteTest : public ::testing::Test {
protected:
    // The record of a file, released with the test.
    HMI_DATA* Read(const std::filesystem::path& file)
    {
        // The check is an EXPECT because the fatal assertions of googletest need a function that
        // returns void. The caller gets null after a failed read and has to stop there itself with
        // ASSERT_NE.
        HMI_DATA* data = nullptr;
        EXPECT_EQ(media.ReadHmiFile(file.c_str(), &data), 0u) << file;
        // A failed read may leave null, which stays out of the list because TearDown expects 0
        // from each release.
        if (data != nullptr) read.push_back(data);
        return data;
    }
    std::string ReadBack(const std::filesystem::path& file)
    {
        HMI_DATA* data = Read(file);
        // The text of a real record contains at least its separators, so the empty string returned
        // after a failed read cannot equal it.
        return data != nullptr ? Describe(*data) : std::string();
    }
    void TearDown() override
    {
        // A test that swaps pointers inside a record has to put the old ones back before this
        // runs, or the library would be handed buffers of the test to release.
        for (HMI_DATA* data : read) EXPECT_EQ(media.ReleaseHmiData(data), 0u);
    }

    mediatest::MediaLibrary media;
    testsupport::TempDir dir;
    // Filled by Read alone. A copy of a HMI_DATA made in a test shares its pointers with the
    // record listed here and must not be released as well.
    std::vector<HMI_DATA*> read;
};

TEST_F(HmiWriteTest, WritingBackUnchangedKeepsEveryValue)
{
    for (const char* fixture : {"hmi/HMI1.xml", "hmi/HMI2.xml"}) {
        SCOPED_TRACE(fixture);
        // The write replaces its target, so each fixture is copied into the temporary directory
        // first.
        auto file = Copy(dir, fixture);
        HMI_DATA* data = Read(file);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
        EXPECT_TRUE(xmltest::IsWellFormed(file));
        // The file is read a second time into a new record. The first one is still alive and
        // unchanged, so the two texts compare the values before and after the write.
        EXPECT_EQ(ReadBack(file), Describe(*data));
    }
}

// The record holds the category's low 8 bits. A file whose category is the
// record's whole number keeps its text; any other is written, also where
// only the low bytes agree (300 and 44), so a category the caller sets is
// the one the file holds (xmllint reads it back).
TEST_F(HmiWriteTest, TheCategoryIsComparedAsAWholeNumber)
{
    // inFile is the text put into the file, record the category given to the writer, and written
    // the text expected afterwards.
    const struct {
        const char* inFile;
        uint8_t record;
        const char* written;
    } cases[] = {
        {"300", 44, "44"},
        {"300", 45, "45"},
        {"07", 7, "07"},
        {"7", 7, "7"},
        {"07", 123, "123"},
    };
    // 300 is 256 + 44, so its low byte is 44 and a comparison of bytes would wrongly keep "300" in
    // the first case. The pair "07" and "7" with record 7 shows that an equal number leaves the
    // text alone, with or without the leading zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inFile) + " <- " + std::to_string(c.record));
        auto file = mediatest::Variant(dir, "hmi/HMI1.xml",
                                       {{"<medium_category>07<", std::string("<medium_category>") + c.inFile + "<"}});
        HMI_DATA* data = Read(file);
        ASSERT_NE(data, nullptr);
        // Only the outer struct is copied. The category changes in the copy, while data stays as
        // the reader made it and is the one that gets released.
        HMI_DATA changed = *data;
        changed.medium_category = c.record;
        ASSERT_EQ(media.WriteHmiFile(file.c_str(), &changed), 0u);
        EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/medium_category)"), c.written);
    }
}

TEST_F(HmiWriteTest, ChangedValuesLandWhereTheReadersFindThem)
{
    auto file = Copy(dir, "hmi/HMI1.xml");
    // Nothing below changes these values. They are evaluated before and after the write to show
    // that content beside the changed values survives.
    const std::vector<std::string> untouched = {
        "string(/medium/printarea)", "string(/medium/operationflag)", "string(/medium/bk_ink_type/@default)",
        "string(/medium/unsupported_papersize)",
        // inside copied elements too
        "string(//printcolormode[@type='color']/borderlessprint[1]/print_purpose[1]/availablecartridge)",
        "count(//printquality_cmyk_1DLUT)", "string(//printquality_rgb[@type='3']/bit)",
    };
    std::vector<std::string> before;
    // before[i] belongs to untouched[i], and it has to be taken now because the write goes to this
    // same file.
    for (const auto& expression : untouched) before.push_back(xmltest::Xmllint(file, expression));

    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    // The record's text fields are plain char pointers, so the new values live in writable arrays,
    // which must stay alive until the write is done.
    char version[] = "2.00";
    char bin1[] = "roll2";
    char bin2[] = "sheet";
    char* bins[] = {bin1, bin2};
    char icc[] = "New_Q2.icc";
    // The top-level fields set below belong to this copy alone, but the colour-mode arrays are
    // still shared with data. That is why the change made to q2 through data reaches the writer
    // through changed.
    HMI_DATA changed = *data;
    changed.format_version = version;
    changed.medium_category = 123;
    changed.input_bins = bins;
    changed.input_bin_count = 2;
    changed.default_input_bin = bin2;
    changed.print_color_modes = 1;
    // Indexes 0, 0, 0, 1 here are the elements 1, 1, 1, 2 of q2Path, since XPath counts from 1.
    HMI_PRINT_QUALITY& q2 = data->color_mode_items[0].items[0].items[0].items[1];
    q2.resolutions = 1;          // "300"
    q2.default_resolution = 1;   // lands on availableresolution's default
    char* oldIcc = q2.output_icc;
    q2.output_icc = icc;
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), &changed), 0u);
    // The library's own profile name goes back before any assertion can end the test, because icc
    // is a local array and data is released in TearDown.
    q2.output_icc = oldIcc;

    EXPECT_TRUE(xmltest::IsWellFormed(file));
    const std::string q2Path = "/medium/printcolormode[1]/borderlessprint[1]/print_purpose[1]/printquality_rgb[2]";
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/format_version)"), "2.00");
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/medium_category)"), "123");
    // The two bins come out as one list, joined by a comma without a space.
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/availableinputbinid)"), "roll2,sheet");
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/availableinputbinid/@default)"), "sheet");
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/availableprintcolormode)"), "color");
    EXPECT_EQ(xmltest::Xmllint(file, "string(" + q2Path + "/availableresolution)"), "300");
    EXPECT_EQ(xmltest::Xmllint(file, "string(" + q2Path + "/availableresolution/@default)"), "300");
    EXPECT_EQ(xmltest::Xmllint(file, "string(" + q2Path + "/output_icc)"), "New_Q2.icc");
    for (size_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(xmltest::Xmllint(file, untouched[i]), before[i]) << untouched[i];

    HMI_DATA* again = Read(file);
    ASSERT_NE(again, nullptr);
    // The same quality is also checked through our reader, so the writer and the reader must agree
    // on where a value lives, beyond what xmllint sees.
    const HMI_PRINT_QUALITY& back = again->color_mode_items[0].items[0].items[0].items[1];
    EXPECT_EQ(back.default_resolution, 1);
    EXPECT_STREQ(back.output_icc, "New_Q2.icc");

    // A small category keeps two digits.
    changed = *again;
    // The file holds 123 by now, so 7 is a different number and is written anew, padded to "07". A
    // file that already held "7" would keep its single digit.
    changed.medium_category = 7;
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), &changed), 0u);
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/medium_category)"), "07");
}

TEST_F(HmiWriteTest, RebuildsColourModesFromTheElementsOfTheirTypeOrAll)
{
    // The only colour mode is typed "all": a "monochrome" item copies it,
    // and each level below copies its "all" element the same way.
    auto file = Copy(dir, "hmi/HMI2.xml", "all.xml");
    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    // The numbers map to the type texts checked below: 2 is "monochrome" for a colour mode, 1 is
    // "OFF" for a borderless print and 4 is "cad" for a purpose. They are set in the record
    // itself, as nothing here needs the old values again.
    data->color_mode_items[0].type = 2;
    data->color_mode_items[0].items[0].type = 1;
    data->color_mode_items[0].items[0].items[0].type = 4;
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode"), 1);
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/printcolormode/@type)"), "monochrome");
    EXPECT_EQ(xmltest::Xmllint(file, "string(//borderlessprint/@type)"), "OFF");
    EXPECT_EQ(xmltest::Xmllint(file, "string(//print_purpose/@type)"), "cad");
    // The search covers the whole document, so neither an old template nor a nested copy may still
    // carry the type "all".
    EXPECT_EQ(xmltest::XmllintCount(file, "//*[@type='all']"), 0);
    EXPECT_EQ(xmltest::XmllintCount(file, "//print_purpose/printquality_index"), 1);  // the whole content came along

    // "color" copies the element typed color, "monochrome" the one typed
    // all; both old elements go.
    file = Variant(dir, "hmi/HMI1.xml", {{"<printcolormode type=\"monochrome\">", "<printcolormode type=\"all\">"}},
                   "color_all.xml");
    data = Read(file);
    ASSERT_NE(data, nullptr);
    // 0xFFFF is what the reader gives for the type "all". Checking it first makes sure the edit of
    // the fixture took hold before the item is turned into 2, "monochrome".
    ASSERT_EQ(data->color_mode_items[1].type, 0xFFFF);
    data->color_mode_items[1].type = 2;
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/printcolormode[1]/@type)"), "color");
    EXPECT_EQ(xmltest::Xmllint(file, "string(/medium/printcolormode[2]/@type)"), "monochrome");
    // The number of children shows which element each item was copied from: the one typed color
    // has two borderlessprint elements, the one typed all has one.
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode[1]/borderlessprint"), 2);
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode[2]/borderlessprint"), 1);
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode"), 2);
}

TEST_F(HmiWriteTest, TheRecordsCountsBoundEveryLevel)
{
    auto file = Copy(dir, "hmi/HMI1.xml");
    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    HMI_PRINT_COLOR_MODE& color = data->color_mode_items[0];
    // The test needs an element with two children, otherwise a count of 1 after the write would
    // prove nothing.
    ASSERT_EQ(color.count, 2u);

    // One borderless item in an array of exactly one, for a colour mode
    // whose element has two borderlessprint children: the writer must not
    // look at a second item.
    std::vector<HMI_BORDERLESS_PRINT> one(color.items, color.items + 1);
    // The record's own array is only set aside. It has to be back in place before TearDown
    // releases the record.
    HMI_BORDERLESS_PRINT* saved = color.items;
    color.items = one.data();
    color.count = 1;
    // Likewise one purpose item where the element has two.
    std::vector<HMI_PRINT_PURPOSE> purposes(one[0].items, one[0].items + 1);
    // one[0] is a copy, so its shortened purpose list leaves the record's own borderless item as
    // it was, and only color has to be restored afterwards.
    one[0].items = purposes.data();
    one[0].count = 1;
    // A failed write must not end the test here, because the next two lines still have to give the
    // record its own array back.
    EXPECT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    color.items = saved;
    color.count = 2;
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode[1]/borderlessprint"), 1);
    // This path counts purposes over all borderlessprint children of the first colour mode, so 1
    // means one child with one purpose.
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode[1]/borderlessprint/print_purpose"), 1);

    // No colour-mode items: every printcolormode element goes.
    HMI_DATA none = *data;
    // The items pointer stays set in the copy, so the count alone has to tell the writer that
    // there is nothing to write.
    none.color_mode_count = 0;
    EXPECT_EQ(media.WriteHmiFile(file.c_str(), &none), 0u);
    EXPECT_EQ(xmltest::XmllintCount(file, "/medium/printcolormode"), 0);
}

TEST_F(HmiWriteTest, APurposeWithoutQualitiesKeepsItsTemplatesQualities)
{
    auto file = Copy(dir, "hmi/HMI1.xml");
    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    HMI_PRINT_PURPOSE& photo = data->color_mode_items[0].items[0].items[0];
    // Only the mask is cleared, while count and items stay filled. A mask of 0 is enough to keep
    // the writer from touching the qualities.
    photo.print_qualities = 0;
    // One character is changed in place, so "Glossy_Q1.icc" becomes "Xlossy_Q1.icc" in the same
    // buffer and no pointer has to be restored.
    photo.items[0].output_icc[0] = 'X';  // would land if the qualities were written
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    const std::string purpose = "/medium/printcolormode[1]/borderlessprint[1]/print_purpose[1]";
    EXPECT_EQ(xmltest::Xmllint(file, "string(" + purpose + "/availableprintquality_rgb)"), "1,2,3");
    EXPECT_EQ(xmltest::XmllintCount(file, purpose + "/printquality_rgb"), 3);
    EXPECT_EQ(xmltest::Xmllint(file, "string(" + purpose + "/printquality_rgb[1]/output_icc)"), "Glossy_Q1.icc");
}

TEST_F(HmiWriteTest, AQualityWithoutProfileElementGetsNone)
{
    auto file = Variant(dir, "hmi/HMI1.xml", {{"<output_icc>Glossy_Q2.icc</output_icc>", ""}});
    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    // Seven qualities, six with a profile: the one that lost its output_icc is still there, and
    // the write did not give it a new element.
    EXPECT_EQ(xmltest::XmllintCount(file, "//printquality_rgb[output_icc]"), 6);
    EXPECT_EQ(xmltest::XmllintCount(file, "//printquality_rgb"), 7);
}

TEST_F(HmiWriteTest, AWriteThatFailsLeavesTheFileByteForByte)
{
    faketransport::CapturedLog log;
    // The fixture is only read, so it needs no copy. This one record serves all the cases, each of
    // which writes it to its own variant of the file.
    HMI_DATA* data = Read(Fixture("hmi/HMI1.xml"));
    ASSERT_NE(data, nullptr);
    HMI_PRINT_QUALITY& q1 = data->color_mode_items[0].items[0].items[0].items[0];
    char badIcc[] = "bad\x01name.icc";
    char* goodIcc = q1.output_icc;
    const uint32_t bins = data->input_bin_count;
    char* defaultBin = data->default_input_bin;

    // change damages the record before the write and undo repairs it afterwards. record is a text
    // the log must contain, or null where the log is not checked.
    struct Case {
        const char* name;
        std::vector<mediatest::Edit> edits;  // of the file
        std::function<void(HMI_DATA&)> change;
        std::function<void(HMI_DATA&)> undo;
        uint32_t result;
        const char* record;
    };
    auto none = [](HMI_DATA&) {};
    // The lambdas capture by reference, so q1 and the saved values above must outlive the loop.
    // "\x01" is a control character that XML 1.0 does not allow, which makes the write fail inside
    // the colour-mode tree. A wrong root gives 8, the other failures 1.
    const Case cases[] = {
        {"a profile name XML cannot hold", {}, [&](HMI_DATA&) { q1.output_icc = badIcc; },
         [&](HMI_DATA&) { q1.output_icc = goodIcc; }, 1, "WriteHmiFile end (result = 1)"},
        {"no input bins", {}, [&](HMI_DATA& d) { d.input_bin_count = 0; },
         [&](HMI_DATA& d) { d.input_bin_count = bins; }, 1, "fail parse availableinputbinid"},
        {"no default input bin", {}, [&](HMI_DATA& d) { d.default_input_bin = nullptr; },
         [&](HMI_DATA& d) { d.default_input_bin = defaultBin; }, 1,
         "fail SetAttributeValueByXPath availableinputbinid - default"},
        {"a quality type the file lacks", {}, [&](HMI_DATA&) { q1.type = 16; }, [&](HMI_DATA&) { q1.type = 1; }, 1,
         nullptr},
        {"colour modes without type",
         {{"<printcolormode type=\"color\">", "<printcolormode>"},
          {"<printcolormode type=\"monochrome\">", "<printcolormode>"}},
         none, none, 1, nullptr},
        {"no colour modes",
         {{"<printcolormode type=\"color\">", "<printcolormodes>"},
          {"</printcolormode>\n  <printcolormode type=\"monochrome\">", "</printcolormodes>\n  <printcolormodes>"},
          {"</printcolormode>\n</medium>", "</printcolormodes>\n</medium>"}},
         none, none, 1, nullptr},
        {"a root that is not medium", {{"<medium>", "<media>"}, {"</medium>", "</media>"}}, none, none, 8,
         "fail SelectNodes get count medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variants share one name, so the directory holds a single file in each round, which
        // the count of entries below relies on.
        auto file = Variant(dir, "hmi/HMI1.xml", c.edits, "target.xml");
        const std::string before = ReadFile(file);
        c.change(*data);
        EXPECT_EQ(media.WriteHmiFile(file.c_str(), data), c.result);
        // The repair comes straight after the write and before the checks, so the next case starts
        // from a good record and TearDown releases the library's own pointers.
        c.undo(*data);
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // nothing left beside it
        // One log spans the whole test, so the text of a case should be particular to that case.
        if (c.record != nullptr) {
            EXPECT_TRUE(log.Contains(c.record)) << c.record;
        }
    }

    auto absent = dir / "absent.xml";
    EXPECT_EQ(media.WriteHmiFile(absent.c_str(), data), 1u);
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_TRUE(log.Contains("fail xmlparser CreateDocByFile"));
    EXPECT_EQ(media.WriteHmiFile(nullptr, data), 6u);
    // The missing file gave 1 above, yet with a null record the same path gives 6, so the
    // arguments are checked before the file is opened.
    EXPECT_EQ(media.WriteHmiFile(absent.c_str(), nullptr), 6u);
}

TEST_F(HmiWriteTest, ASuccessfulWriteReplacesTheFileAsAWhole)
{
    auto file = Copy(dir, "hmi/HMI1.xml");
    auto link = dir / "link.xml";
    // The link is a second name for the same file on disk. Had the writer changed the file in
    // place, the new content would show up under link.xml too.
    std::filesystem::create_hard_link(file, link);
    const std::string before = ReadFile(file);
    HMI_DATA* data = Read(file);
    ASSERT_NE(data, nullptr);
    // The fixture holds 07, so 9 makes sure the new content differs from the old.
    data->medium_category = 9;
    ASSERT_EQ(media.WriteHmiFile(file.c_str(), data), 0u);
    // A new file took the name; the old one, still linked, is untouched.
    EXPECT_EQ(ReadFile(link), before);
    EXPECT_NE(ReadFile(file), before);
    struct stat fileStat {};
    ASSERT_EQ(::stat(file.c_str(), &fileStat), 0);
    // The old file had two names. A count of 1 shows that the path now leads to a different file,
    // which has no other name.
    EXPECT_EQ(fileStat.st_nlink, 1u);
}

}  // namespace

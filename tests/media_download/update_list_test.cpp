/*
 * Looks up entries of an XML update list in two ways and checks which entry is chosen and what bad
 * input leaves behind. ReadUpdateList hands back the fields as text in a CQuorInfo, while
 * CMifDownload::FindUpdateItem returns url, numeric size and version through pointers. The fixture
 * selects the XML library and writes the list to a temporary folder before a test body runs. The
 * library choice is process-wide, so it is undone after the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/media_download/mif_download.h"
#include "common/media_download/update_list.h"
#include "common/xml_access/xml_library.h"
#include "tests/support/test_support.h"

namespace {

// Two entries for one model, element names in other letter case, a
// "tvl_info" entry, an entry without url or size, and sizes of every kind.
constexpr const char* kUpdateList = R"(<?xml version="1.0" encoding="UTF-8"?>
<update_list>
  <update_data_item><model>TVL-7400</model><url>https://media.example/7400_first.am1x</url><size>1048576</size>
    <file_type>mif</file_type><version>1.2.3</version><history>first</history></update_data_item>
  <update_data_item><model>TVL-7400</model><url>https://media.example/7400_second.am1x</url><size>1</size>
    <file_type>mif</file_type><version>9.9.9</version><history>second</history></update_data_item>
  <Update_Data_Item><MODEL>TVL-5200</MODEL><URL>https://media.example/5200.am1x</URL><Size>2048</Size>
    <FILE_TYPE>mif</FILE_TYPE><Version>2.0</Version><History>upper</History></Update_Data_Item>
  <update_data_item><model>ANY</model><url>https://media.example/info.xml</url><size>10</size>
    <file_type>tvl_info</file_type><version>1</version><history>info</history></update_data_item>
  <update_data_item><model>TVL-NOURL</model><file_type>mif</file_type><version>1.0</version></update_data_item>
  <update_data_item><model>TVL-EMPTYSIZE</model><url>https://media.example/e.am1x</url><size></size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>TVL-LETTERS</model><url>https://media.example/l.am1x</url><size>  4096 bytes</size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>TVL-WORD</model><url>https://media.example/w.am1x</url><size>big</size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>TVL-HUGE</model><url>https://media.example/h.am1x</url><size>4294967296</size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>TVL-MAX</model><url>https://media.example/m.am1x</url><size>4294967295</size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>tvl-lower</model><url>https://media.example/lower.am1x</url><size>5</size>
    <file_type>mif</file_type><version>1.0</version><history/></update_data_item>
  <update_data_item><model>TVL-OTHER</model><url>https://media.example/o.am1x</url><size>5</size>
    <file_type>firmware</file_type><version>1.0</version><history/></update_data_item>
</update_list>
)";

// `dir` must stay declared before `list`, whose initializer uses it. Both exist before the
// constructor body writes the file.
class UpdateListTest : public ::testing::Test {
protected:
    UpdateListTest()
    {
        SetXmlLibraryFileForTesting(testsupport::BinaryFolder() / "libqunbclxmlpxd.so");
        testsupport::WriteFile(list, kUpdateList);
    }
    // Also clears the path to an absent library that one test sets, which would otherwise make
    // later lookups fail.
    ~UpdateListTest() override { SetXmlLibraryFileForTesting(std::nullopt); }

    testsupport::TempDir dir;
    std::filesystem::path list = dir / "pxml_tvl.xml";
};

// The first entry in document order wins, so TVL-7400 gives the "first" history and not "second".
// Element names match in any letter case, but the model and file type values must match exactly.
// For "tvl_info" the model is ignored: "whatever" finds the entry for ANY. An entry of type
// "firmware" is not found even though the list has one for that very model.
TEST_F(UpdateListTest, FindsTheFirstMatchingEntryWithAllSixFields)
{
    struct Case {
        const char* model;
        const char* fileType;
        int result;
        std::string url;
        std::string size;
        std::string history;
    };
    const Case cases[] = {
        {"TVL-7400", "mif", 0, "https://media.example/7400_first.am1x", "1048576", "first"},
        {"TVL-5200", "mif", 0, "https://media.example/5200.am1x", "2048", "upper"},
        {"whatever", "tvl_info", 0, "https://media.example/info.xml", "10", "info"},
        // A missing field is empty, never the entry before it.
        {"TVL-NOURL", "mif", 0, "", "", ""},
        {"TVL-LOWER", "mif", kReadUpdateListFailed, "", "", ""},
        {"TVL-7400", "MIF", kReadUpdateListFailed, "", "", ""},
        {"TVL-OTHER", "firmware", kReadUpdateListFailed, "", "", ""},
        {"TVL-9999", "mif", kReadUpdateListFailed, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.fileType);
        // A fresh object for each case, so fields from an earlier match cannot hide what a failed
        // lookup leaves behind.
        CQuorInfo info;
        ASSERT_EQ(ReadUpdateList(list.string(), c.model, c.fileType, info), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(info.GetValues().empty());
            continue;
        }
        // Six values are stored even for TVL-NOURL, whose entry has no url, size or history; those
        // are empty strings.
        EXPECT_EQ(info.GetValues().size(), 6u);
        EXPECT_EQ(info.GetValue(1), c.url);
        // The size stays the text of the list here; turning it into a number is left to
        // FindUpdateItem.
        EXPECT_EQ(info.GetValue(3), c.size);
        EXPECT_EQ(info.GetValue(5), c.history);
    }
}

TEST_F(UpdateListTest, ListsThatCannotBeReadFail)
{
    CQuorInfo info;
    EXPECT_EQ(ReadUpdateList((dir / "missing.xml").string(), "TVL-7400", "mif", info), kReadUpdateListFailed);
    // A path of 260 characters has to end in the ordinary failure code too.
    EXPECT_EQ(ReadUpdateList(std::string(260, 'p'), "TVL-7400", "mif", info), kReadUpdateListFailed);
    // Neither element is closed, so the text is not well-formed XML.
    testsupport::WriteFile(dir / "broken.xml", "<update_list><update_data_item>");
    EXPECT_EQ(ReadUpdateList((dir / "broken.xml").string(), "TVL-7400", "mif", info), kReadUpdateListFailed);
    // Downloaded content: an entity declaration is refused, not expanded.
    testsupport::WriteFile(dir / "entity.xml",
                           "<!DOCTYPE u [<!ENTITY e \"TVL-7400\">]><u><update_data_item><model>&e;</model>"
                           "<url>https://x/y</url><size>1</size><file_type>mif</file_type></update_data_item></u>");
    // Had the entity been expanded, the model would read TVL-7400 and the entry would match, so a
    // failure here shows it was not.
    EXPECT_EQ(ReadUpdateList((dir / "entity.xml").string(), "TVL-7400", "mif", info), kReadUpdateListFailed);
    // The list itself is the good one from the fixture; only the library is absent, so the failure
    // comes from loading it.
    SetXmlLibraryFileForTesting(dir / "no-library.so");
    EXPECT_EQ(ReadUpdateList(list.string(), "TVL-7400", "mif", info), kReadUpdateListFailed);
    // The same object went through all the failed reads and must have gained no fields from them.
    EXPECT_TRUE(info.GetValues().empty());
}

TEST_F(UpdateListTest, FindUpdateItemParsesTheSizeOrRefusesTheEntry)
{
    struct Case {
        const char* model;
        int result;
        uint32_t size;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 4096 bytes" gives 4096. 4294967295 is the largest value a uint32_t holds; 4294967296 is
    // refused rather than wrapped to 0. An empty, absent or wordy size gives kSizeUnusable, while
    // a model without an entry gives kListNotRead.
    const Case cases[] = {
        {"TVL-7400", CMifDownload::kFound, 1048576},
        {"TVL-LETTERS", CMifDownload::kFound, 4096},
        {"TVL-MAX", CMifDownload::kFound, 4294967295u},
        {"TVL-EMPTYSIZE", CMifDownload::kSizeUnusable, 0},
        {"TVL-NOURL", CMifDownload::kSizeUnusable, 0},
        {"TVL-WORD", CMifDownload::kSizeUnusable, 0},
        {"TVL-HUGE", CMifDownload::kSizeUnusable, 0},
        {"TVL-9999", CMifDownload::kListNotRead, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        CMifDownload lookup;
        std::string url = "untouched";
        std::string version = "untouched";
        // 7 is the size of no case, so a write to the output would show.
        uint32_t size = 7;
        ASSERT_EQ(lookup.FindUpdateItem(list.string(), c.model, &url, &size, &version), c.result);
        if (c.result == CMifDownload::kFound) {
            EXPECT_EQ(size, c.size);
            EXPECT_NE(url, "untouched");
        } else {
            // The outputs are set together or not at all. TVL-WORD has a usable url and version,
            // yet neither is handed over because its size cannot be read.
            EXPECT_EQ(size, 7u);
            EXPECT_EQ(url, "untouched");
            EXPECT_EQ(version, "untouched");
        }
    }

    CMifDownload lookup;
    std::string url;
    std::string version;
    uint32_t size = 0;
    // One argument is spoiled at a time, so each null pointer and each empty string is shown to be
    // refused by itself.
    EXPECT_EQ(lookup.FindUpdateItem(list.string(), "TVL-7400", nullptr, &size, &version), CMifDownload::kBadArgument);
    EXPECT_EQ(lookup.FindUpdateItem(list.string(), "TVL-7400", &url, nullptr, &version), CMifDownload::kBadArgument);
    EXPECT_EQ(lookup.FindUpdateItem(list.string(), "TVL-7400", &url, &size, nullptr), CMifDownload::kBadArgument);
    EXPECT_EQ(lookup.FindUpdateItem("", "TVL-7400", &url, &size, &version), CMifDownload::kBadArgument);
    EXPECT_EQ(lookup.FindUpdateItem(list.string(), "", &url, &size, &version), CMifDownload::kBadArgument);
    // The refused calls leave the object usable. The version must be 1.2.3 from the first TVL-7400
    // entry, not 9.9.9 from the second.
    ASSERT_EQ(lookup.FindUpdateItem(list.string(), "TVL-7400", &url, &size, &version), CMifDownload::kFound);
    EXPECT_EQ(url, "https://media.example/7400_first.am1x");
    EXPECT_EQ(version, "1.2.3");
}

}  // namespace

// Whether a model's unpacked package is still the one the update list
// offers: the list kept in the model folder against a newly downloaded one,
// read by the real XML library.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/mif_management/mif_store_fixture.h"

namespace {

using namespace mifstore;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Builds small update lists as text and runs two members of the store on them: UpdateAdminXml,
// which keeps a downloaded list in a model's folder, and CompareMifVersion, which holds a new list
// against that kept copy. List makes the text, NewList writes it to the download folder, and
// KeptList names the copy the tests prepare or read back. The result codes stand as bare numbers:
// 0, 2 and 40 for keeping a list, 49, 48 and 41 for comparing. The last test chains both calls.
constexpr const char* kModelName = "TVL-7400";
constexpr const char* kModelFolder = "9B0A";
constexpr const char* kListName = "pxml_tvl.xml";
constexpr const char* kUrlA = "https://media.example/tmrq/7400_a.am1x";
constexpr const char* kUrlB = "https://media.example/tmrq/7400_b.am1x";

// A list with the model's "mif" entry (none when `url` is null) after an
// entry of another model and a "tvl_info" entry.
std::string List(const char* url, const char* version = "1.0.0", const char* model = kModelName)
{
    // The TVL-5200 entry is a "mif" entry too and stands first. A search by file type alone would
    // find 5200.am1x in both lists of the "other address" case and give 49 where 48 is expected.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<update_list>
  <update_data_item><model>TVL-5200</model><url>https://media.example/tmrq/5200.am1x</url><size>10</size>
    <file_type>mif</file_type><version>3.0.0</version><history/></update_data_item>
  <update_data_item><model>ANY</model><url>https://media.example/info.xml</url><size>10</size>
    <file_type>tvl_info</file_type><version>1</version><history/></update_data_item>
)";
    // With a null url the two other entries stay, so the text is still well-formed XML and tests
    // an absent model, not a broken file.
    if (url != nullptr) {
        text += std::string("  <update_data_item><model>") + model + "</model><url>" + url +
                "</url><size>2048</size><file_type>mif</file_type><version>" + version +
                "</version><history/></update_data_item>\n";
    }
    return text + "</update_list>\n";
}

class PackageCurrencyTest : public MifStoreTest {
protected:
    void SetUp() override
    {
        MifStoreTest::SetUp();
        // The model folder has to exist before either call. The cases with "9B0B", a folder not
        // created here, expect 40 and 41.
        fs::create_directories(ModelFolder());
        fs::create_directories(dir / "download");
    }

    fs::path ModelFolder() const { return DataFolder() / kModelFolder; }
    fs::path KeptList() const { return ModelFolder() / kListName; }
    // Each call writes to the same path, so an earlier returned path then leads to the newer text.
    std::string NewList(const std::string& text)
    {
        const fs::path path = dir / "download" / kListName;
        WriteFile(path, text);
        return path.string();
    }

    CConnectIdentifierInfo store;
};

TEST_F(PackageCurrencyTest, UpdateAdminXmlKeepsTheListInTheModelFolder)
{
    // The byte 0xFF cannot occur in UTF-8, so this name has no conversion from it. It gives 40,
    // while an empty model name gives 2.
    const std::string invalidText = "TVL-\xff";
    struct Case {
        const char* name;
        std::string list;    // text of the downloaded list
        std::string path;    // empty: the downloaded list's path
        std::string model;
        std::string folder;  // relative to the data folder
        int32_t result;
    };
    const Case cases[] = {
        {"entry of the model", List(kUrlB), "", kModelName, kModelFolder, 0},
        {"only a tvl_info entry", List(nullptr), "", kModelName, kModelFolder, 40},
        {"entry of another model", List(kUrlB, "1.0.0", "TVL-9999"), "", kModelName, kModelFolder, 40},
        {"no list file", "", (dir / "download" / "missing.xml").string(), kModelName, kModelFolder, 40},
        {"no model folder", List(kUrlB), "", kModelName, "9B0B", 40},
        {"folder outside the data folder", List(kUrlB), "", kModelName, "../..", 40},
        {"unconvertible model", List(kUrlB), "", invalidText, kModelFolder, 40},
        {"empty model", List(kUrlB), "", "", kModelFolder, 2},
        {"empty folder", List(kUrlB), "", kModelName, "", 2},
        {"empty list path", List(kUrlB), "-", kModelName, kModelFolder, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier copy, which a failure must leave as it was.
        const std::string earlier = List(kUrlA);
        WriteFile(KeptList(), earlier);
        std::string path = NewList(c.list);
        // The "-" stands for an empty path argument, because an empty field already means the
        // downloaded list.
        if (c.path == "-") {
            path.clear();
        } else if (!c.path.empty()) {
            path = c.path;
        }
        EXPECT_EQ(store.UpdateAdminXml(path, c.model, c.folder), c.result);
        // The earlier copy holds address A and no case offers a list equal to it, so a copy
        // replaced during a failed call shows up here.
        EXPECT_EQ(ReadFile(KeptList()), c.result == 0 ? c.list : earlier);
    }
    EXPECT_FALSE(fs::exists(dir / "download" / "missing.xml"));
}

TEST_F(PackageCurrencyTest, CompareMifVersionComparesThePackageAddresses)
{
    struct Case {
        const char* name;
        std::optional<std::string> kept;  // nullopt: no kept copy
        std::string offered;
        int32_t result;
    };
    // A new list without a usable entry for the model gives 41 whether or not a copy is kept. Once
    // the new list is good, a kept copy that is absent, broken or lacks the model gives 48, the
    // same as a different address.
    const Case cases[] = {
        {"no kept copy", std::nullopt, List(kUrlA), 48},
        {"same address", List(kUrlA), List(kUrlA), 49},
        // The address identifies the package; its version text is not read.
        {"same address, other version", List(kUrlA, "1.0.0"), List(kUrlA, "2.5.1"), 49},
        {"other address, same version", List(kUrlA), List(kUrlB), 48},
        {"kept copy without the model", List(nullptr), List(kUrlA), 48},
        {"kept copy of another model only", List(kUrlA, "1.0.0", "TVL-9999"), List(kUrlA), 48},
        {"kept copy no XML", "not a list", List(kUrlA), 48},
        {"new list without the model", List(kUrlA), List(nullptr), 41},
        {"no kept copy, new list without the model", std::nullopt, List(nullptr), 41},
        {"new list no XML", List(kUrlA), "<update_list", 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a copy. Removing a file that is not there is no error for
        // fs::remove, which matters in the first round.
        fs::remove(KeptList());
        if (c.kept) WriteFile(KeptList(), *c.kept);
        EXPECT_EQ(store.CompareMifVersion(NewList(c.offered), kModelName, kModelFolder), c.result);
    }

    // A folder in the kept copy's place is no readable copy.
    fs::remove(KeptList());
    fs::create_directory(KeptList());
    EXPECT_EQ(store.CompareMifVersion(NewList(List(kUrlA)), kModelName, kModelFolder), 48);
}

TEST_F(PackageCurrencyTest, CompareMifVersionCannotCheckWithoutItsArguments)
{
    WriteFile(KeptList(), List(kUrlA));
    const std::string list = NewList(List(kUrlA));
    // The good call gives 49 first, so each 41 below comes from the one argument that was changed.
    EXPECT_EQ(store.CompareMifVersion(list, kModelName, kModelFolder), 49);
    EXPECT_EQ(store.CompareMifVersion("", kModelName, kModelFolder), 41);
    EXPECT_EQ(store.CompareMifVersion(list, "", kModelFolder), 41);
    EXPECT_EQ(store.CompareMifVersion(list, kModelName, ""), 41);
    EXPECT_EQ(store.CompareMifVersion(list, "TVL-\xff", kModelFolder), 41);
    EXPECT_EQ(store.CompareMifVersion(list, kModelName, "9B0B"), 41);
    EXPECT_EQ(store.CompareMifVersion(list, kModelName, "../.."), 41);
}

TEST_F(PackageCurrencyTest, TheListKeptByUpdateAdminXmlIsCurrentUntilTheAddressChanges)
{
    ASSERT_EQ(store.UpdateAdminXml(NewList(List(kUrlA, "1.0.0")), kModelName, kModelFolder), 0);
    EXPECT_EQ(store.CompareMifVersion(NewList(List(kUrlA, "1.0.0")), kModelName, kModelFolder), 49);
    // NewList has just overwritten the file the kept list came from. A mere link to the download
    // would now read address B on both sides and give 49, so 48 also shows that the model folder
    // has a copy of its own.
    EXPECT_EQ(store.CompareMifVersion(NewList(List(kUrlB, "1.0.1")), kModelName, kModelFolder), 48);
    ASSERT_EQ(store.UpdateAdminXml(NewList(List(kUrlB, "1.0.1")), kModelName, kModelFolder), 0);
    EXPECT_EQ(store.CompareMifVersion(NewList(List(kUrlB, "1.0.1")), kModelName, kModelFolder), 49);
}

}  // namespace

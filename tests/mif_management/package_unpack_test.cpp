// Unpacking a media-information package into its model folder: a good
// package with its reference set, the refusals, and a failure that must
// leave the model folder of the previous package as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model/file_name_substitution.h"
#include "tests/mif_management/mif_store_fixture.h"

namespace {

using namespace mifstore;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Reads packages built by the fixture with ReadOxlenMIF and checks the model folder that results.
// Package gathers the member files, adds a reference set on request and wraps them for product id
// 1A2B; Stored works out the substituted names under which parts of a reference set lie on disk.
// After a good read the content is checked directly and through GetOxlenMiniPopFileList and
// PrepareReferencePop, which report an error for a model without a folder. The refusal tests check
// what is on disk after the call, one of them against a Tree snapshot taken before it.
std::string Stored(const std::string& name)
{
    // One char more than the name leaves room for a terminator. The resize below cuts it off
    // again, as a null left at the end would become part of the path.
    std::string stored(name.size() + 1, '\0');
    SubstituteChars(name.size(), name.data(), stored.data());
    stored.resize(name.size());
    return stored;
}

class PackageUnpackTest : public MifStoreTest {
protected:
    fs::path Model(const std::string& id = "1A2B") const { return DataFolder() / id; }

    // The marker goes into the file name as well as the contents, so packages with different
    // markers lie side by side and one built again with the same marker takes the same path. The
    // calibration flag has an effect only together with the reference set.
    std::string Package(const std::string& marker = "v1", bool withReference = true, bool withCalibrationList = true)
    {
        auto files = PackageFiles(marker);
        if (withReference) files["refPOP.bin"] = ReferenceSet(withCalibrationList);
        return MakeContainer("package-" + marker + ".am1x", files, PackageTypeText("1A2B"));
    }

    CMifManagementLib lib;
};

TEST_F(PackageUnpackTest, AGoodPackageFillsTheModelFolder)
{
    ASSERT_EQ(lib.ReadOxlenMIF(Package(), MitMap(), "1A2B"), 0);
    EXPECT_EQ(lib.DataFolder(), DataFolder().string());
    EXPECT_EQ(ReadFile(Model() / kMitMapFileName), "<mit_map/>") << "the printer's map, not the package's";
    EXPECT_EQ(ReadFile(Model() / "miniPOP_AAAA.tar"), "media A v1");
    EXPECT_EQ(ReadFile(Model() / "data" / "miniPOP_BBBB.tar"), "media B v1");
    EXPECT_TRUE(WorkFolders().empty());

    // The reference set: ink sets and the calibration list under stored
    // names, other folders as they came.
    const fs::path reference = Model() / kReferencePopFolderName / "refset";
    const fs::path inkSet = reference / Stored("med_gr1_ink_MK_duty");
    EXPECT_EQ(ReadFile(inkSet / Stored("ink1.csv")), "ink one");
    EXPECT_EQ(ReadFile(reference / Stored("cal_pat_id.csv")), kCalibrationList);
    EXPECT_EQ(ReadFile(reference / "notes" / "readme.txt"), "kept as it is");

    std::vector<std::string> names;
    ASSERT_EQ(lib.GetOxlenMiniPopFileList("1A2B", &names), 0);
    // Sorted because the order of the list is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"miniPOP_AAAA.tar", "miniPOP_BBBB.tar"}));
    EXPECT_EQ(lib.GetOxlenMiniPopFileList("1A2C", &names), CMifManagementLib::kNoModelFolder);
    EXPECT_EQ(lib.GetOxlenMiniPopFileList("1A2B", nullptr), MIF_ERR_ARGUMENT);

    std::vector<std::string> files;
    std::string inkFile = "stale";
    // "1", "MK" and "_duty" lead to the folder med_gr1_ink_MK_duty, found under its substituted
    // name. The file in it is stored under a substituted name too, yet the returned path ends in
    // the plain ink1.csv. The ink file, preset to "stale", must come back empty.
    ASSERT_EQ(lib.PrepareReferencePop("1A2B", "1", "MK", "_duty", &files, &inkFile), 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(GetFileNameFromPath(files[0]), "ink1.csv");
    EXPECT_EQ(inkFile, "");
    EXPECT_EQ(lib.PrepareReferencePop("1A2B", "2", "MK", "_duty", &files, &inkFile), CMifManagementLib::kReference);
    EXPECT_EQ(lib.PrepareReferencePop("1A2C", "1", "MK", "_duty", &files, &inkFile), CMifManagementLib::kReference);

    // An ink level's set: its files, and the pattern id the list gives it
    // (the media's patch set), or 47 with the files when the list has none.
    ASSERT_EQ(lib.PrepareReferencePop("1A2B", "1", "duty2", "", &files, &inkFile), 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(GetFileNameFromPath(files[0]), "photo.lut");
    EXPECT_EQ(inkFile, "4102");
    // The call before left one entry. Without clearing, the size check below would hold even if
    // the call added nothing.
    files.clear();
    EXPECT_EQ(lib.PrepareReferencePop("1A2B", "1", "duty3", "", &files, &inkFile), CMifManagementLib::kNoInkFile);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(lib.PrepareReferencePop("1A2B", "1", "duty4", "", &files, &inkFile), CMifManagementLib::kReference)
        << "a level the set lacks";

    lib.ReleasePackagePathsAndName();
    EXPECT_EQ(lib.DataFolder(), "");
}

TEST_F(PackageUnpackTest, ReadingAgainReplacesTheFolderWhole)
{
    const std::string package = Package("v1");
    ASSERT_EQ(lib.ReadOxlenMIF(package, MitMap(), "1A2B"), 0);
    const auto first = Tree(Model());
    // The package has no such file. Unpacking over the old folder would leave it there and the two
    // trees would differ.
    WriteFile(Model() / "left-over.txt", "from before");
    ASSERT_EQ(lib.ReadOxlenMIF(package, MitMap(), "1A2B"), 0);
    EXPECT_EQ(Tree(Model()), first);
    for (const auto& entry : fs::directory_iterator(DataFolder()))
        EXPECT_EQ(entry.path().filename(), "1A2B") << "no staging or old folder left";
}

TEST_F(PackageUnpackTest, APackageWithoutReferenceSet)
{
    ASSERT_EQ(lib.ReadOxlenMIF(Package("v1", false), MitMap(), "1A2B"), 0);
    EXPECT_FALSE(fs::exists(Model() / kReferencePopFolderName));
    EXPECT_TRUE(fs::exists(Model() / kArchivedFileListName));
}

TEST_F(PackageUnpackTest, APackageWithoutMediaArchivesHasAnEmptyList)
{
    // With no miniPOP archive among the members the list file is still written, with its root
    // element empty. The comparison is by bytes, so the line ends count as well.
    const std::string package = MakeContainer("media-free.am1x", {{"readme.txt", "x"}}, PackageTypeText("1A2B"));
    ASSERT_EQ(lib.ReadOxlenMIF(package, MitMap(), "1A2B"), 0);
    EXPECT_EQ(ReadFile(Model() / kArchivedFileListName),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\r\n"
              "<mif_archived_file_name_list version=\"1.0.0\">\r\r\n"
              "</mif_archived_file_name_list>\r\r\n");
    std::vector<std::string> names{"stale"};
    // A list without names is reported as kListFile, and the caller's vector is emptied all the
    // same.
    EXPECT_EQ(lib.GetOxlenMiniPopFileList("1A2B", &names), CMifManagementLib::kListFile);
    EXPECT_TRUE(names.empty());
}

TEST_F(PackageUnpackTest, AFailedReadLeavesThePreviousPackage)
{
    ASSERT_EQ(lib.ReadOxlenMIF(Package("good"), MitMap(), "1A2B"), 0);
    const auto before = Tree(Model());

    const std::string damaged = (dir / "damaged.am1x").string();
    // The first 600 bytes of a good package give kPackageInfo, while a file of no bytes at all
    // gives kDecode.
    WriteFile(damaged, ReadFile(Package("bad")).substr(0, 600));
    WriteFile(dir / "empty.am1x", "");
    struct Case {
        const char* what;
        std::string package;
        std::string mitMap;
        std::string productId;
        int32_t result;
    };
    // Each row expects a result different from the others, so a refusal at the wrong step is
    // noticed. The rows run one after another on the same model folder and are held against the
    // one snapshot.
    const std::vector<Case> cases = {
        {"a backup", MakeContainer("backup.amb", {{"pop-header.xml", "<p/>"}}, BackupTypeText("1A2B", 3)), MitMap(),
         "1A2B", CMifManagementLib::kNotMediaPackage},
        {"a reference set without calibration list", Package("nocal", true, false), MitMap(), "1A2B",
         CMifManagementLib::kNoCalibrationList},
        {"a damaged package", damaged, MitMap(), "1A2B", CMifManagementLib::kPackageInfo},
        {"an empty file", (dir / "empty.am1x").string(), MitMap(), "1A2B", CMifManagementLib::kDecode},
        {"no MIT map", Package("v2"), (dir / "none.xml").string(), "1A2B", CMifManagementLib::kCopyMitMap},
        {"no package", (dir / "none.am1x").string(), MitMap(), "1A2B", CMifManagementLib::kCopyPackage},
        {"no path", "", MitMap(), "1A2B", MIF_ERR_ARGUMENT},
        {"a product id that is a path", Package("v2"), MitMap(), "../1A2B", CMifManagementLib::kConvert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib.ReadOxlenMIF(c.package, c.mitMap, c.productId), c.result);
        EXPECT_EQ(Tree(Model()), before);
        EXPECT_TRUE(WorkFolders().empty());
        EXPECT_EQ(std::distance(fs::directory_iterator(DataFolder()), fs::directory_iterator()), 1)
            << "no staging folder left";
    }
}

TEST_F(PackageUnpackTest, AnotherModelsPackageCreatesNoFolder)
{
    // The package carries product id 1A2B. No read came before, so a folder 1A2C could only come
    // from this refused call.
    EXPECT_EQ(lib.ReadOxlenMIF(Package(), MitMap(), "1A2C"), CMifManagementLib::kWrongModel);
    EXPECT_FALSE(fs::exists(Model("1A2C")));
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(PackageUnpackTest, AMemberLeavingTheFolderIsRefusedBeforeAnythingIsWritten)
{
    // The member "aa/evil.txt" renamed in its header, with the header
    // checksum made right again: "aa/evxl.txt" still reads, "../evil.txt"
    // must not.
    const fs::path source = dir / "hostile";
    fs::create_directories(source / "aa");
    WriteFile(source / "miniPOP_AAAA.tar", "media");
    WriteFile(source / "aa" / "evil.txt", "outside");
    // The archive is patched while still plain, because the name and checksum can be found as text
    // only then; the transformation for writing comes last. The position goes into the file name,
    // so the two variants do not overwrite each other.
    auto renamed = [&](size_t at, const std::string& text) {
        const fs::path package = dir / ("hostile-" + std::to_string(at) + ".am1x");
        EXPECT_EQ(ArchiveMiniPopFiles(source.string(), package.string(), PackageTypeText("1A2B"), false), 0);
        std::string bytes = ReadFile(package);
        const size_t name = bytes.find("aa/evil.txt");
        // Tar headers start at multiples of 512 and open with the member's name, so this shows
        // that the match is a header and not file data.
        EXPECT_EQ(name % 512, 0u) << "the name opens its header";
        const size_t checksum = name + 148;
        // The tar checksum is the sum of the header's bytes, written in octal at offset 148, so
        // adding the difference of each changed byte keeps it right. "x" for "i" at position 5
        // adds 120 - 105 = 15; ".." for "aa" at position 0 adds twice 46 - 97, which is -102.
        long sum = static_cast<long>(std::stoul(bytes.substr(checksum, 7), nullptr, 8));
        for (size_t i = 0; i < text.size(); ++i) sum += text[i] - bytes[name + at + i];
        bytes.replace(name + at, text.size(), text);
        char digits[8];
        // Seven octal digits and the terminator fill the buffer exactly. Only the digits are put
        // back, so the eighth byte of the field stays as it was.
        std::snprintf(digits, sizeof digits, "%07lo", sum);
        bytes.replace(checksum, 7, digits);
        WriteFile(package, bytes);
        EXPECT_EQ(TransformPackageForWriting(package.string()), PackageTransformOutcome::Done);
        return package.string();
    };

    // The harmless rename must read well first. It proves that the patched checksum is accepted,
    // so the refusal below is due to the name.
    ASSERT_EQ(lib.ReadOxlenMIF(renamed(5, "x"), MitMap(), "1A2B"), 0);
    EXPECT_EQ(ReadFile(Model() / "aa" / "evxl.txt"), "outside");
    // Removed so that the check for an absent model folder below speaks for the second read alone.
    fs::remove_all(Model());

    EXPECT_EQ(lib.ReadOxlenMIF(renamed(0, ".."), MitMap(), "1A2B"), CMifManagementLib::kPackageInfo);
    // One level up from a folder directly under tmp or under the data folder, "../evil.txt" would
    // land on one of these two paths.
    EXPECT_FALSE(fs::exists(dir / "tmp" / "evil.txt"));
    EXPECT_FALSE(fs::exists(DataFolder() / "evil.txt"));
    EXPECT_FALSE(fs::exists(Model()));
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(PackageUnpackTest, RenameWithSubstitutedName)
{
    WriteFile(dir / "cal_pat_id.csv", "x");
    ASSERT_EQ(RenameWithSubstitutedName((dir / "cal_pat_id.csv").string()), 0);
    EXPECT_EQ(ReadFile(dir / Stored("cal_pat_id.csv")), "x");
    // The plain name is free again after the first rename, so this file meets a target that
    // exists. A plain POSIX rename would replace that silently; the "x" read below shows it was
    // kept.
    WriteFile(dir / "cal_pat_id.csv", "y");
    EXPECT_EQ(RenameWithSubstitutedName((dir / "cal_pat_id.csv").string()), 15) << "never over an existing name";
    EXPECT_EQ(ReadFile(dir / Stored("cal_pat_id.csv")), "x");
    EXPECT_EQ(RenameWithSubstitutedName((dir / "missing").string()), 15);
    EXPECT_EQ(RenameWithSubstitutedName(""), 15);
}

}  // namespace

/*
 * Checks the character substitution used for stored file names, and the reader that takes a CSV
 * table of pattern ids together with a tree of ink folders. The fixture builds that tree in a
 * temporary folder and stores names through the same substitution the reader has to undo. A test
 * may rewrite the table first, then makes a reader, has it read the table, and queries ids and
 * file lists. That one read fills the ids before the ink folders, so a bad table leaves the
 * folders unread. The last tests build small trees of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/model/file_name_substitution.h"
#include "common/model/reference_pop.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The output is given its full size first, because substitution writes exactly as many bytes as it
// reads. An empty text would record a failure here, since a size of 0 makes SubstituteChars return
// 1.
std::string Stored(const std::string& plain) {
    std::string out(plain.size(), '\0');
    EXPECT_EQ(SubstituteChars(plain.size(), plain.data(), out.data()), 0);
    return out;
}

TEST(FileNameSubstitution, RoundTripsAndChangesAlphabetCharacters) {
    for (const std::string plain : {"cal_pat_id.csv", "med_gr1_ink_MK_cad", "Zz09-_", "ü.tar", "a b/c"}) {
        const std::string stored = Stored(plain);
        EXPECT_EQ(RestoreSubstitutedChars(stored), plain);
    }
    EXPECT_NE(Stored("med_gr1_ink_MK"), "med_gr1_ink_MK");
    EXPECT_EQ(Stored("./ ."), "./ .") << "bytes outside the alphabet pass";

    // A zero size, a null source and a null target are each refused with 1 rather than treated as
    // an empty success.
    char out[4] = {};
    EXPECT_EQ(SubstituteChars(0, "abc", out), 1);
    EXPECT_EQ(SubstituteChars(3, nullptr, out), 1);
    EXPECT_EQ(SubstituteChars(3, "abc", nullptr), 1);
}

// ReferencePop/
//   top/cal_pat_id.csv
//   top/<med_gr1_ink_MK>/<target.cal>, deeper/<inkspc.cal>
//   top/<med_gr1_ink_MK_cad>/<a.cal>
//   top/<med_gr2_ink_PK>/            (empty)
// with the folder and file names under top/ stored substituted.
class ReferencePopFolder : public ::testing::Test {
protected:
    // Group 1 yields MK 7 and PK 0, its LC cell being empty. Group 2 yields MK 007, while 00 and x
    // are dropped. That makes three ids in all. top_ has to be set before the helpers run, as they
    // build their paths from it.
    void SetUp() override {
        top_ = dir_.Path() / "ReferencePop" / "top";
        fs::create_directories(top_);
        WriteTable("group,MK,PK,LC\r\n1,7,0,\n2,007,00,x\n");
        AddFile("med_gr1_ink_MK", "target.cal");
        AddFile("med_gr1_ink_MK", "deeper/inkspc.cal");
        AddFile("med_gr1_ink_MK_cad", "a.cal");
        fs::create_directories(top_ / Stored("med_gr2_ink_PK"));
    }

    void WriteTable(const std::string& text) { testsupport::WriteFile(top_ / "cal_pat_id.csv", text); }

    void AddFile(const std::string& key, const std::string& relative) {
        fs::path path = top_ / Stored(key);
        for (const fs::path& part : fs::path(relative)) {
            // Only the part equal to the file name is substituted; folders between the key and the
            // file stay plain. For deeper/inkspc.cal this gives the stored key, then deeper, then
            // the stored form of inkspc.cal.
            path /= part == fs::path(relative).filename() ? Stored(part.string()) : part.string();
        }
        fs::create_directories(path.parent_path());
        testsupport::WriteFile(path, "x");
    }

    // The reader gets the folder above top, not top itself. It holds no ids or folders until
    // ReadCalibrationPatternIds is called, so tests can still change the table or the tree before
    // that.
    CReferencePOP Make() const {
        return CReferencePOP("/pkg/ReferencePop.tar", "", (dir_.Path() / "ReferencePop").string(), "9B01");
    }
    std::string Table() const { return (top_ / "cal_pat_id.csv").string(); }
    std::string Top() const { return top_.string(); }

    testsupport::TempDir dir_;
    fs::path top_;
};

TEST_F(ReferencePopFolder, ReadsPatternIdsAndInkFiles) {
    CReferencePOP ref = Make();
    ASSERT_TRUE(ref.ReadCalibrationPatternIds(Table()));
    EXPECT_EQ(ref.GetPatternIdFilePath(), Table());
    EXPECT_EQ(ref.GetPatternIds(), (std::map<std::string, std::string>{
                                       {"med_gr1_ink_MK", "7"}, {"med_gr1_ink_PK", "0"}, {"med_gr2_ink_MK", "007"}}));

    // A hit overwrites the output and a miss leaves it alone, which is why id still reads 0 after
    // the two failed lookups. Group 2 has no PK id because its cell is 00.
    std::string id = "unchanged";
    EXPECT_TRUE(ref.GetCalibrationPatternId("1", "PK", id));
    EXPECT_EQ(id, "0");
    EXPECT_FALSE(ref.GetCalibrationPatternId("1", "pk", id)) << "keys compare byte for byte";
    EXPECT_FALSE(ref.GetCalibrationPatternId("2", "PK", id));
    EXPECT_EQ(id, "0");

    // The empty ink folder is not kept.
    EXPECT_EQ(ref.GetInkFiles().size(), 2u);

    Texts files = {"unchanged"};
    // A successful call replaces the list instead of appending to it. The paths mix both forms:
    // the key folder keeps its stored name, while the file name comes back restored.
    ASSERT_TRUE(ref.GetInkFileList("1", "MK", "", files));
    const std::string mk = Top() + "/" + Stored("med_gr1_ink_MK");
    // Listed in the order of the stored names.
    EXPECT_EQ(files, (Texts{mk + "/target.cal", mk + "/deeper/inkspc.cal"}));
    ASSERT_TRUE(ref.GetInkFileList("1", "MK", "_cad", files));
    EXPECT_EQ(files, (Texts{Top() + "/" + Stored("med_gr1_ink_MK_cad") + "/a.cal"}));

    // An empty folder, a key in the wrong case and an unknown suffix all fail without touching the
    // list.
    files = {"unchanged"};
    EXPECT_FALSE(ref.GetInkFileList("2", "PK", "", files));
    EXPECT_FALSE(ref.GetInkFileList("1", "mk", "", files));
    EXPECT_FALSE(ref.GetInkFileList("1", "MK", "_fluorescence", files));
    EXPECT_EQ(files, (Texts{"unchanged"}));
}

// The cases fit one rule: a cell counts if it starts with a nonzero number or is exactly 0. So
// 5abc counts through its leading 5, while 00 and 0x have the value 0 without being the text 0.
TEST_F(ReferencePopFolder, PatternIdCellsThatCount) {
    struct Case {
        const char* cell;
        bool stored;
    } cases[] = {
        {"0", true}, {"7", true}, {"007", true}, {"-3", true}, {"5abc", true},
        {"00", false}, {"", false}, {"x", false}, {" 0", false}, {"0x", false},
    };
    std::string header = "group";
    std::string line = "1";
    for (size_t i = 0; i < std::size(cases); ++i) {
        header += ",ink" + std::to_string(i);
        line += std::string(",") + cases[i].cell;
    }
    // The two extra cells have no header column to name them, so they must neither fail the read
    // nor add an id.
    WriteTable(header + "\n" + line + ",surplus,cells\n");

    CReferencePOP ref = Make();
    ASSERT_TRUE(ref.ReadCalibrationPatternIds(Table()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string id;
        EXPECT_EQ(ref.GetCalibrationPatternId("1", "ink" + std::to_string(i), id), cases[i].stored)
            << "'" << cases[i].cell << "'";
        if (cases[i].stored) {
            // The id keeps the text of the cell, so 007 is not shortened to 7.
            EXPECT_EQ(id, cases[i].cell);
        }
    }
    EXPECT_EQ(ref.GetPatternIds().size(), 5u);
}

TEST_F(ReferencePopFolder, ADuplicatedGroupFailsAtItsFirstStoredInk) {
    WriteTable("group,MK,PK\n1,,5\n3,1,1\n1,9,9\n");
    CReferencePOP ref = Make();
    EXPECT_FALSE(ref.ReadCalibrationPatternIds(Table()));
    // MK of group 1 had no id, so the repeat stores it and fails at PK; what
    // came before stays and the ink folders are not read.
    EXPECT_EQ(ref.GetPatternIds(), (std::map<std::string, std::string>{{"med_gr1_ink_MK", "9"},
                                                                        {"med_gr1_ink_PK", "5"},
                                                                        {"med_gr3_ink_MK", "1"},
                                                                        {"med_gr3_ink_PK", "1"}}));
    EXPECT_TRUE(ref.GetInkFiles().empty());
}

TEST_F(ReferencePopFolder, ReadingTheFoldersTwiceFails) {
    CReferencePOP ref = Make();
    ASSERT_TRUE(ref.ReadCalibrationPatternIds(Table()));
    // With only a header left, no pattern id can repeat, so the failure must come from the folders
    // kept by the first read.
    WriteTable("group,MK\n");
    EXPECT_FALSE(ref.ReadCalibrationPatternIds(Table())) << "ink folder names repeat";
}

TEST(ReferencePop, WithoutSubfoldersOnlyThePatternIdsAreRead) {
    testsupport::TempDir dir;
    fs::create_directories(dir.Path() / "ReferencePop");
    testsupport::WriteFile(dir.Path() / "cal_pat_id.csv", "g,MK\n4,2\n");
    CReferencePOP ref("", "", (dir.Path() / "ReferencePop").string(), "");
    // The table may lie outside the folder given to the constructor. That folder has to exist here
    // but holds nothing.
    EXPECT_TRUE(ref.ReadCalibrationPatternIds((dir.Path() / "cal_pat_id.csv").string()));
    EXPECT_EQ(ref.GetPatternIds().size(), 1u);
    EXPECT_TRUE(ref.GetInkFiles().empty());
}

TEST(ReferencePop, MissingTableFails) {
    testsupport::TempDir dir;
    CReferencePOP ref("", "", dir.Path().string(), "");
    const std::string missing = (dir.Path() / "cal_pat_id.csv").string();
    EXPECT_FALSE(ref.ReadCalibrationPatternIds(missing));
    // The path is remembered even though the read failed.
    EXPECT_EQ(ref.GetPatternIdFilePath(), missing);
    EXPECT_FALSE(ref.ReadCalibrationPatternIds(dir.Path().string())) << "a folder is no table";
}

TEST(ReferencePop, ListingsAreInNameOrderAndNeverOfAnEmptyPath) {
    testsupport::TempDir dir;
    // Folders are made out of order so that sorting shows. ListSubfolders goes one level deep and
    // leaves out the plain file, while CollectFiles descends and lists files alone, so the empty
    // folder b adds nothing.
    for (const char* name : {"b", "a", "c/inner"}) {
        fs::create_directories(dir.Path() / name);
    }
    testsupport::WriteFile(dir.Path() / "file", "x");
    testsupport::WriteFile(dir.Path() / "c" / "inner" / "z", "x");
    testsupport::WriteFile(dir.Path() / "a" / "y", "x");
    const std::string root = dir.Path().string();
    EXPECT_EQ(ListSubfolders(root), (Texts{root + "/a", root + "/b", root + "/c"}));
    EXPECT_EQ(CReferencePOP().CollectFiles(root), (Texts{root + "/a/y", root + "/c/inner/z", root + "/file"}));
    EXPECT_TRUE(ListSubfolders("").empty());
    EXPECT_TRUE(CReferencePOP().CollectFiles("").empty());
    EXPECT_TRUE(ListSubfolders(root + "/missing").empty());
}

}  // namespace

// Archives from printers and downloaded packages are outside input: a
// hostile archive is refused before anything is written, and nothing is
// ever written outside the target folder.
#include <gtest/gtest.h>

#include "src/tarlib/tar_archive.h"
#include "tests/support/test_support.h"
#include "tests/tarlib/tar_test_support.h"

namespace {

namespace fs = std::filesystem;
using tartest::RawArchive;
using tartest::Member;

// sandbox/ holds target/ (where the archive expands) and outside/ (which
// must stay as it is).
class TarHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(target_);
        tartest::PutFile(outside_ / "keep.txt", "keep");
    }

    int Expand(const std::string& archive)
    {
        testsupport::WriteFile(tar_, archive);
        return tarlib::expandTarFile(tar_.string(), target_.string());
    }

    std::map<std::string, std::string> Sandbox() const { return tartest::Snapshot(sandbox_.Path()); }

    testsupport::TempDir sandbox_;
    fs::path target_ = sandbox_ / "target";
    fs::path outside_ = sandbox_ / "outside";
    fs::path tar_ = sandbox_.Path().parent_path() / (sandbox_.Path().filename().string() + ".tar");

public:
    ~TarHostileTest() override { fs::remove(tar_); }
};

TEST_F(TarHostileTest, RefusedBeforeAnythingIsWritten)
{
    const std::string data = "owned";
    const std::string absolute = (outside_ / "abs.txt").string();
    struct Case {
        const char* what;
        std::string archive;
        int result;
    } cases[] = {
        {"parent", RawArchive({Member("ok.txt", "x"), Member("../outside/evil.txt", data)}), 11},
        {"parent inside", RawArchive({Member("a/"), Member("a/../../outside/evil.txt", data)}), 11},
        {"parent folder", RawArchive({Member("../outside/new/")}), 11},
        {"absolute", RawArchive({Member(absolute, data)}), 11},
        {"backslash", RawArchive({Member("..\\outside\\evil.txt", data)}), 11},
        {"backslash inside", RawArchive({Member("a\\b.txt", data)}), 11},
        {"drive", RawArchive({Member("C:evil.txt", data)}), 11},
        {"symlink", RawArchive({Member("link").Type('2').Link(outside_.string()),
                                Member("link/evil.txt", data)}), 11},
        {"hard link", RawArchive({Member("hard").Type('1').Link(absolute)}), 11},
        {"device", RawArchive({Member("dev").Type('3')}), 11},
        {"fifo", RawArchive({Member("fifo").Type('6')}), 11},
        {"pax header", RawArchive({Member("PaxHeaders/x", "30 path=../outside/evil.txt\n").Type('x'),
                                   Member("x", data)}), 11},
        {"long name", RawArchive({Member("././@LongLink", "../outside/evil.txt").Type('L'),
                                  Member("x", data)}), 11},
        {"bad checksum", RawArchive({Member("ok.txt", "x"), Member("b.txt", data).BadChecksum()}), 10},
        {"truncated data", RawArchive({Member("ok.txt", "x"), Member("b.txt", std::string(2000, 'b'))}).substr(0, 1536), -1},
        {"truncated header", RawArchive({Member("ok.txt", "x")}).substr(0, 1300), -1},
        {"size past the end", RawArchive({Member("ok.txt", "x"), Member("b.txt", data).Size("77777777777")}), -1},
        {"size not octal", RawArchive({Member("b.txt", data).Size("9999")}), -1},
        {"bad time", RawArchive({Member("ok.txt", "x"), Member("b.txt", data).Mtime("later")}), -1},
        {"no zero blocks", RawArchive({Member("ok.txt", "x")}, false), -1},
        {"empty name", RawArchive({Member("", data)}), 11},
        {"dot file", RawArchive({Member(".", data)}), 11},
    };
    const auto before = Sandbox();
    for (const Case& c : cases) {
        EXPECT_EQ(Expand(c.archive), c.result) << c.what;
        EXPECT_EQ(Sandbox(), before) << c.what;
    }
}

TEST_F(TarHostileTest, LinksAlreadyInTheTargetAreNotFollowed)
{
    fs::create_directory_symlink(outside_, target_ / "dirlink");
    fs::create_symlink(outside_ / "keep.txt", target_ / "filelink");
    fs::create_hard_link(outside_ / "keep.txt", target_ / "hardlink");

    // Through a link to a folder: refused, nothing written outside.
    EXPECT_EQ(Expand(RawArchive({Member("dirlink/evil.txt", "owned")})), 11);
    EXPECT_EQ(Expand(RawArchive({Member("dirlink/sub/")})), 11);
    EXPECT_EQ(tartest::Snapshot(outside_), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));

    // A member named like a link or a second name of an outside file
    // replaces it and leaves the outside file alone.
    EXPECT_EQ(Expand(RawArchive({Member("filelink", "new1"), Member("hardlink", "new2")})), 0);
    EXPECT_EQ(tartest::Snapshot(outside_), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
    EXPECT_EQ(testsupport::ReadFile(target_ / "filelink"), "new1");
    EXPECT_FALSE(fs::is_symlink(target_ / "filelink"));
    EXPECT_EQ(testsupport::ReadFile(target_ / "hardlink"), "new2");

    // A folder member where a link to a folder lies is not a folder.
    EXPECT_EQ(Expand(RawArchive({Member("dirlink/")})), -1);
    EXPECT_TRUE(fs::is_symlink(target_ / "dirlink"));
}

TEST_F(TarHostileTest, MembersMustFollowTheirFolders)
{
    // A member whose folder is missing cannot be created (the folder member
    // must come first), and what came before stays.
    EXPECT_EQ(Expand(RawArchive({Member("a.txt", "a"), Member("missing/b.txt", "b")})), 11);
    EXPECT_EQ(tartest::Snapshot(target_), (std::map<std::string, std::string>{{"a.txt", "a"}}));
    EXPECT_EQ(Expand(RawArchive({Member("missing/deeper/")})), 11);
}

}  // namespace

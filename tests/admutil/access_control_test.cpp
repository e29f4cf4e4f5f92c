/*
 * Follows an access entry written as an SDDL string from its parsing to the access lists on disk.
 * parseSDDL turns the string into one AceToAdd or logs why it cannot, and auAddACE applies such an
 * entry to a file or folder, where getfacl shows the effect. The parser tests need no files; the
 * others work in a temporary folder and are skipped where getfacl or access list support is
 * absent. The last test also walks the object tree to check that symbolic links are not followed.
 */
#include "src/admutil/access_control.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/admutil/qunbcladmutil.h"
#include "tests/admutil/admutil_fixture.h"

namespace {

namespace fs = std::filesystem;
using admutil::TrusteeKind;

TEST(SddlTest, AcceptedEntries)
{
    // An SDDL string with the fields of the AceToAdd that it must give. The id matters only for a
    // numbered user or group and is 0 otherwise.
    struct Case {
        const char* sddl;
        uint32_t mask;
        uint8_t flags;
        TrusteeKind trustee;
        uint32_t id;
        uint16_t control;
    };
    // Flags add up: OICI is 1 + 2 = 0x03, CIIO is 2 + 8 = 0x0A. Control starts at 0x8004,
    // self-relative with a DACL; P adds 0x1000 and AIAR adds 0x0500, giving 0x8504. S:P adds
    // 0x2010 for a present and protected SACL, giving 0xA014. Rights may be letters, hexadecimal
    // or decimal: 2032127 is 0x1F01FF, the same as FA.
    const Case cases[] = {
        {"D:(A;OICI;GA;;;BU)", 0x10000000, 0x03, TrusteeKind::AllUsers, 0, 0x8004},
        {"D:P(A;;0x1200a9;;;S-1-22-1-1234)", 0x1200a9, 0, TrusteeKind::User, 1234, 0x9004},
        {"O:BAG:SYD:AIAR(A;CIIO;FRFW;;;CO)", 0x00120089 | 0x00120116, 0x0A, TrusteeKind::Owner, 0, 0x8504},
        {"D:(A;NP;GRGX;;;S-1-22-2-50)S:P", 0xA0000000, 0x04, TrusteeKind::Group, 50, 0xA014},
        {"D:(XA;;FA;;;WD;(Member_of {SID(BA)}))", 0x001F01FF, 0, TrusteeKind::AllUsers, 0, 0x8004},
        {"D:(ZA;;FA;;;AU;(x))", 0x001F01FF, 0, TrusteeKind::AllUsers, 0, 0x8004},
        {"D:(OA;;GA;00000000-0000-0000-0000-000000000001;;SY)", 0x10000000, 0, TrusteeKind::Administrators, 0,
         0x8004},
        {"D:(A;;2032127;;;CG)", 2032127, 0, TrusteeKind::OwningGroup, 0, 0x8004},
    };
    // One log for all rows, so the checks after the loop can find lines that single rows wrote.
    faketransport::CapturedLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl);
        admutil::AceToAdd ace;
        ASSERT_TRUE(admutil::parseSDDL(c.sddl, ace));
        EXPECT_EQ(ace.accessMask, c.mask);
        EXPECT_EQ(ace.aceFlags, c.flags);
        EXPECT_EQ(ace.trustee.kind, c.trustee);
        EXPECT_EQ(ace.trustee.id, c.id);
        EXPECT_EQ(ace.control, c.control);
    }
    EXPECT_TRUE(log.Contains("ACE type is ACCESS_ALLOWED_CALLBACK_ACE_TYPE."));
    EXPECT_TRUE(log.Contains("parseSDDL success: AccessMask 0x10000000 AceFlags 0x00000003 SdFlags 0x00008004 "));
}

TEST(SddlTest, RefusedEntries)
{
    struct Case {
        const char* sddl;
        const char* message;
    };
    // An empty "D:" is a list with 0 entries, while "O:BA" has no list at all, and the messages
    // differ. A well-formed SID without a local counterpart is "none mapped", a broken one such as
    // "S-1-" an invalid parameter. 0x100000000 is one more than 32 bits can hold.
    const Case cases[] = {
        {"D:(A;;GA;;;BU)(A;;GR;;;WD)", "ACL contains 2 ACEs, not supported."},
        {"D:", "ACL contains 0 ACEs, not supported."},
        {"O:BA", "No DACL present in Security Descriptor."},
        {"D:(D;;GA;;;BU)", "ACE is not an access allowed ACE, not supported."},
        {"D:(AU;SA;GA;;;BU)", "ACE is not an access allowed ACE, not supported."},
        {"D:(A;;GA;;;S-1-5-21-1-2-3-1001)", "none mapped."},
        {"D:(A;;GA;;;QQ)", "none mapped."},
        {"D:(A;XX;GA;;;BU)", "invalid parameter."},
        {"D:(A;;GA;;;BU", "invalid parameter."},
        {"D:(A;;GA;1;;BU)", "invalid parameter."},
        {"D:(A;;GA;;;S-1-)", "invalid parameter."},
        {"D:(A;;0x100000000;;;BU)", "invalid parameter."},
        {"D:(A;;GA;;;BU)D:(A;;GA;;;BU)", "invalid parameter."},
        {"garbage", "invalid parameter."},
        {nullptr, "invalid parameter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl != nullptr ? c.sddl : "(null)");
        // A new log for each row, so a message left by an earlier row cannot satisfy the check.
        faketransport::CapturedLog log;
        admutil::AceToAdd ace;
        EXPECT_FALSE(admutil::parseSDDL(c.sddl, ace));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(log.Contains("parseSDDL failed"));
    }
}

// Supplies a private folder and a captured log, and skips the test where access lists cannot be
// set or shown.
class AddAceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::HaveCommand("getfacl")) GTEST_SKIP() << "getfacl missing";
        // The folder has to exist before CanSetSecurity is asked about it. Its mode 0700 is the
        // starting point of the expected lists: all rights for the owner, none for group and
        // others.
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        if (!admutil::CFileNode(folder.string(), nullptr).CanSetSecurity())
            GTEST_SKIP() << "no access lists on " << folder;
    }

    // The access lists as getfacl shows them, without header and comments.
    static std::string Acl(const fs::path& path)
    {
        // Numeric ids keep the text the same on machines where 12345 has a name, and -E leaves out
        // the remarks on effective rights, so whole outputs can be compared.
        return testsupport::RunCommand({"getfacl", "-c", "-n", "-E", "-p", path.string()}).output;
    }

    // Declared before folder, whose initialiser uses it; members are initialised in the order of
    // declaration.
    testsupport::TempDir dir;
    fs::path folder = dir / "data";
    faketransport::CapturedLog log;
};

TEST_F(AddAceTest, GrantsShowInTheAccessLists)
{
    const fs::path file = folder / "file.txt";
    testsupport::WriteFile(file, "x");
    ::chmod(file.c_str(), 0600);
    struct Case {
        const char* name;
        const fs::path* path;
        const char* sddl;
        std::string acl;
    };
    // The rows build on each other and must keep their order. Read on a folder becomes r-x, as
    // entering it needs execute, but r-- on a file. Without OI and CI only the folder's own list
    // changes, so the default entry keeps rwx. The mask is the union of the named and group
    // entries: r-- and -w- give rw- in the last row.
    const Case cases[] = {
        {"named user, inherited", &folder, "D:(A;OICI;GA;;;S-1-22-1-12345)",
         "user::rwx\nuser:12345:rwx\ngroup::---\nmask::rwx\nother::---\n"
         "default:user::rwx\ndefault:user:12345:rwx\ndefault:group::---\ndefault:mask::rwx\ndefault:other::---\n\n"},
        {"the same trustee again replaces its entry", &folder, "D:(A;;FR;;;S-1-22-1-12345)",
         "user::rwx\nuser:12345:r-x\ngroup::---\nmask::r-x\nother::---\n"
         "default:user::rwx\ndefault:user:12345:rwx\ndefault:group::---\ndefault:mask::rwx\ndefault:other::---\n\n"},
        {"inherit only reaches the default list alone", &folder, "D:(A;OICIIO;GW;;;S-1-22-2-4321)",
         "user::rwx\nuser:12345:r-x\ngroup::---\nmask::r-x\nother::---\n"
         "default:user::rwx\ndefault:user:12345:rwx\ndefault:group::---\ndefault:group:4321:-w-\n"
         "default:mask::rwx\ndefault:other::---\n\n"},
        {"a file takes no default list and no execute", &file, "D:(A;OICI;GR;;;S-1-22-1-12345)",
         "user::rw-\nuser:12345:r--\ngroup::---\nmask::r--\nother::---\n\n"},
        {"administrators need no entry", &file, "D:(A;;GA;;;BA)",
         "user::rw-\nuser:12345:r--\ngroup::---\nmask::r--\nother::---\n\n"},
        {"the owning group only gains", &file, "D:(A;;GW;;;CG)",
         "user::rw-\nuser:12345:r--\ngroup::-w-\nmask::rw-\nother::---\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admutil::auAddACE(c.path->c_str(), c.sddl), AU_SUCCESS);
        EXPECT_EQ(Acl(*c.path), c.acl);
    }
    EXPECT_TRUE(log.Contains("set security for " + folder.string()));
}

TEST_F(AddAceTest, AllUsersNeverReachEveryone)
{
    // A private folder stays private: only the owner holds the rights.
    EXPECT_EQ(admutil::auAddACE(folder.c_str(), "D:(A;OICI;GA;;;BU)"), AU_SUCCESS);
    // Default entries appear, but group and others get nothing although the entry names all users.
    EXPECT_EQ(Acl(folder), "user::rwx\ngroup::---\nother::---\n"
                           "default:user::rwx\ndefault:group::---\ndefault:other::---\n\n");

    // A group-shared folder shares with its group, and still not with others.
    const fs::path shared = dir / "shared";
    // The folder is given mode 02720, so its group can already write. The grant fills the group's
    // rights up to rwx and leaves others with none.
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 02720);
    EXPECT_EQ(admutil::auAddACE(shared.c_str(), "D:(A;OICI;GA;;;WD)"), AU_SUCCESS);
    EXPECT_EQ(Acl(shared), "user::rwx\ngroup::rwx\nother::---\n"
                           "default:user::rwx\ndefault:group::rwx\ndefault:other::---\n\n");
    struct stat status {};
    ASSERT_EQ(::stat(shared.c_str(), &status), 0);
    // The change from 02720 to 02770 shows that the set-group-ID bit survives the new list.
    EXPECT_EQ(status.st_mode & 07777, 02770u);
}

TEST_F(AddAceTest, FailuresLeaveTheObjectAsItWas)
{
    const std::string before = Acl(folder);
    // Both entries are valid by themselves, but the string is refused as a whole, so not even the
    // first is applied.
    EXPECT_EQ(admutil::auAddACE(folder.c_str(), "D:(A;;GA;;;S-1-22-1-1)(A;;GA;;;S-1-22-1-2)"), AU_E_SECURITY);
    EXPECT_TRUE(log.Contains("ACL contains 2 ACEs, not supported."));
    EXPECT_EQ(Acl(folder), before);

    const fs::path missing = dir / "missing";
    EXPECT_EQ(admutil::auAddACE(missing.c_str(), "D:(A;;GA;;;BU)"), AU_E_SECURITY);
    EXPECT_TRUE(log.Contains("Can not create an object tree for " + missing.string() + ", type file."));
    EXPECT_EQ(admutil::auAddACE(nullptr, "D:(A;;GA;;;BU)"), AU_E_SECURITY);
}

TEST_F(AddAceTest, TreeBelowIsWalkedWithoutFollowingLinks)
{
    // Three levels with two traps: "loop" leads back to the top and would never end if followed,
    // "root" would lead out into the whole file system.
    fs::create_directories(folder / "a" / "b");
    testsupport::WriteFile(folder / "a" / "b" / "c.txt", "x");
    fs::create_directory_symlink(folder, folder / "a" / "loop");
    fs::create_directory_symlink("/", folder / "root");

    admutil::CRecursiveTree tree;
    // The trailing slash must be dropped from the node's path, and the type is accepted in
    // capitals. An unknown type such as "registry" is refused below.
    ASSERT_TRUE(tree.Create(folder.string() + "/", "FILE", 0));
    admutil::CNode* root = tree.Next();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Path(), folder.string());
    // Next hands out the top node once; everything below is reached through Children().
    EXPECT_EQ(tree.Next(), nullptr);
    size_t nodes = 0;
    // A std::function because the lambda calls itself by name, which a plain auto lambda cannot
    // do.
    std::function<void(const admutil::CNode&)> count = [&](const admutil::CNode& node) {
        ++nodes;
        for (const auto& child : node.Children()) count(*child);
    };
    count(*root);
    EXPECT_EQ(nodes, 6u);  // data, a, b, c.txt, loop, root

    // Without inheritance flags the grant stays on the named folder, so "a" below it must not
    // mention 777.
    EXPECT_EQ(admutil::auAddACE(folder.c_str(), "D:(A;;GR;;;S-1-22-1-777)"), AU_SUCCESS);
    EXPECT_NE(Acl(folder).find("user:777:r-x"), std::string::npos);
    EXPECT_EQ(Acl(folder / "a").find("777"), std::string::npos);
    EXPECT_FALSE(tree.Create(folder.string(), "registry", 0));
}

}  // namespace

// The XPath interface: reading, changing and saving through items the
// document owns; the saved file is read back with xmllint.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/atomic_file.h"
#include "tests/support/test_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using xmltest::Fixture;
using xmltest::IsWellFormed;
using xmltest::Xmllint;
using xmltest::XmllintCount;

// Gives each test an open document on its own copy of medium.xml, so that saving over the file
// never changes the fixture.
class XpathInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to exist before xpCreateDoc opens it. ASSERT stops the set-up on a failure,
        // and the test body is then not run with null handles.
        std::filesystem::copy_file(Fixture("medium.xml"), file);
        ASSERT_EQ(xpCreateDoc(&doc, &root, file.c_str(), 0, 0, 0), XD_OK);
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override
    {
        // A test that closes the document itself sets doc to null, so that it is not closed a
        // second time here.
        if (doc != nullptr) {
            EXPECT_EQ(xpCloseDoc(doc), XD_OK);
        }
        // The hook is cleared after every test because the failed-save test returns with its hook
        // still installed.
        platform::SetWriteFaultHookForTesting(nullptr);
    }

    // dir must stay declared before file: members are initialised in declaration order, and file's
    // path is built from dir.
    TempDir dir;
    std::filesystem::path file = dir / "HMI1.xml";
    XPHANDLE doc = nullptr;
    XPHANDLE root = nullptr;
};

TEST_F(XpathInterfaceTest, ReadsNodesAndAttributes)
{
    const XPNODE* record = nullptr;
    ASSERT_EQ(xpReadNode(xpXPathSelectNodes(root, ".//availableprint_purpose", nullptr), &record), XD_OK);
    EXPECT_STREQ(record->name, "availableprint_purpose");
    EXPECT_STREQ(record->value, "photo,cad");
    ASSERT_EQ(record->attributeCount, 1);
    EXPECT_STREQ(record->attributes[0].name, "default");
    EXPECT_STREQ(record->attributes[0].value, "photo");

    // An element without text reads as a null value, while the empty attribute further down reads
    // as "". Code that uses the value of an element therefore has to check for null first.
    ASSERT_EQ(xpReadNode(xpXPathSelectNodes(doc, "/medium/output_icc", nullptr), &record), XD_OK);
    EXPECT_EQ(record->value, nullptr);  // no text at all
    EXPECT_EQ(record->attributeCount, 0);

    XPHANDLE colour = xpXPathSelectNodes(root, ".//printcolormode[@type='color']", nullptr);
    XPHANDLE type = xpGetAttribute(colour, "type");
    ASSERT_EQ(xpReadNode(type, &record), XD_OK);
    EXPECT_STREQ(record->name, "type");
    EXPECT_STREQ(record->value, "color");
    EXPECT_EQ(xpGetAttribute(colour, "TYPE"), nullptr);  // exact names
    EXPECT_EQ(xpGetLastError(doc), XD_NOT_FOUND);
    ASSERT_EQ(xpReadNode(xpGetAttribute(colour, "note"), &record), XD_OK);
    EXPECT_STREQ(record->value, "");  // an empty attribute still has its text

    // The document handle can be selected from but is not a node with a record, so reading it is
    // refused in the same way as reading null.
    EXPECT_EQ(xpReadNode(doc, &record), XD_BAD_PARAMETER);
    EXPECT_EQ(xpReadNode(nullptr, &record), XD_BAD_PARAMETER);
}

TEST_F(XpathInterfaceTest, ChangesAreSavedAndReadBack)
{
    // Narrow a list and its default, as the quality edits do.
    XPHANDLE list = xpXPathSelectNodes(root, ".//printcolormode[@type='color']//availableprintquality_rgb", nullptr);
    XPNODE value{};
    value.value = "2";
    // XP_SET_VALUE takes only the text from the record, whose name and attributes are empty here.
    // On success the handle passed in comes back.
    EXPECT_EQ(xpModifyNode(list, &value, XP_SET_VALUE), list);
    EXPECT_NE(xpModifyNode(xpGetAttribute(list, "default"), &value, XP_SET_VALUE), nullptr);

    // Remove while walking the selection: the next item stays reachable.
    XPHANDLE quality = xpXPathSelectNodes(list, "../printquality_rgb", nullptr);
    // The handle of the first match also stands for the whole selection: it gives the count and is
    // where the walk starts.
    ASSERT_EQ(xpListGetCount(quality), 3);
    int removed = 0;
    for (XPHANDLE item = quality; item != nullptr;) {
        // The successor is fetched before the item may be removed, so the loop never asks a
        // removed item for its next one.
        XPHANDLE next = xpListGetNext(item);
        const XPNODE* record = nullptr;
        ASSERT_EQ(xpReadNode(xpGetAttribute(item, "type"), &record), XD_OK);
        if (std::string(record->value) == "1") {
            EXPECT_NE(xpModifyNode(item, nullptr, XP_REMOVE_NODE), nullptr);
            ++removed;
        }
        item = next;
    }
    EXPECT_EQ(removed, 1);

    // Add a child built from a record.
    XPATTRIBUTE height{"head_height", "3"};
    XPNODE child{};
    child.name = "head_height_name";
    // The ampersand and angle brackets must be escaped in the saved file. Further down xmllint has
    // to give back exactly this text, which shows that they were escaped once and not twice.
    child.value = "Tall & <wide>";
    child.attributeCount = 1;
    child.attributes = &height;
    XPHANDLE list2 = xpXPathSelectNodes(doc, "/medium/medianame_list", nullptr);
    XPHANDLE added = xpModifyNode(list2, &child, XP_ADD_CHILD);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(doc, "//head_height_name", nullptr)), 1);

    // Refused changes leave nothing behind.
    XPATTRIBUTE badPair{"bad name", "x"};
    // A space cannot stand in an XML name, so the whole child is refused and not just its
    // attribute. The count of one head_height_name after the save confirms that no part of it was
    // added.
    child.attributes = &badPair;
    EXPECT_EQ(xpModifyNode(list2, &child, XP_ADD_CHILD), nullptr);
    EXPECT_EQ(xpGetLastError(doc), XD_BAD_PARAMETER);
    EXPECT_EQ(xpModifyNode(list2, &child, 12345), nullptr);
    EXPECT_EQ(xpModifyNode(root, nullptr, XP_REMOVE_NODE), nullptr);  // the root element stays
    EXPECT_EQ(xpModifyNode(list, nullptr, XP_SET_VALUE), nullptr);

    // Saved over the file that was opened, so the checks below see what reached the disk rather
    // than the document in memory.
    ASSERT_EQ(xpSerializeDoc(doc, file.c_str(), 0, 0, 1), XD_OK);
    ASSERT_TRUE(IsWellFormed(file));
    std::string colour = "/medium/printcolormode[@type='color']/print_purpose/";
    EXPECT_EQ(Xmllint(file, "string(" + colour + "availableprintquality_rgb)"), "2");
    EXPECT_EQ(Xmllint(file, "string(" + colour + "availableprintquality_rgb/@default)"), "2");
    // Three quality elements were selected above and the one of type 1 was removed, which leaves
    // two.
    EXPECT_EQ(XmllintCount(file, colour + "printquality_rgb"), 2);
    EXPECT_EQ(XmllintCount(file, colour + "printquality_rgb[@type='1']"), 0);
    EXPECT_EQ(Xmllint(file, "string(/medium/medianame_list/head_height_name[@head_height='3'])"), "Tall & <wide>");
    EXPECT_EQ(XmllintCount(file, "//head_height_name"), 1);
}

TEST_F(XpathInterfaceTest, EitherHandleServesAsTheDocument)
{
    EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(doc, ".//print_purpose", nullptr)), 2);
    EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(root, ".//print_purpose", nullptr)), 2);
    EXPECT_EQ(xpListGetCount(xpXPathSelectNodes(root, "/medium", nullptr)), 1);
    EXPECT_EQ(xpSerializeDoc(root, (dir / "copy.xml").c_str(), 0, 0, 1), XD_OK);
    // Closing through the root handle closes the whole document, so doc is set to null to keep
    // TearDown from closing it again.
    EXPECT_EQ(xpCloseDoc(root), XD_OK);
    doc = nullptr;
}

TEST_F(XpathInterfaceTest, AFailedSaveKeepsThePreviousFile)
{
    XPNODE value{};
    value.value = "changed";
    xpModifyNode(xpXPathSelectNodes(doc, "/medium/format_version", nullptr), &value, XP_SET_VALUE);
    // Read after the change but before the save: the change is still only in memory, so this is
    // the content that has to survive.
    std::string before = ReadFile(file);
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return EACCES; });
    EXPECT_EQ(xpSerializeDoc(doc, file.c_str(), 0, 0, 1), XD_FILE_ERROR);
    EXPECT_EQ(xpGetLastError(doc), XD_FILE_ERROR);
    EXPECT_EQ(ReadFile(file), before);
}

TEST(XpathOpenTest, ReportsFilesThatCannotBeOpened)
{
    // Starting from values that are not null proves that a failed open sets both handles to null
    // itself.
    XPHANDLE doc = reinterpret_cast<XPHANDLE>(1);
    XPHANDLE root = reinterpret_cast<XPHANDLE>(1);
    EXPECT_EQ(xpCreateDoc(&doc, &root, "/nonexistent.xml", 0, 0, 0), XD_FILE_ERROR);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(root, nullptr);
    TempDir dir;
    // The file can be read but its tags do not match, which separates XD_NOT_WELL_FORMED from the
    // XD_FILE_ERROR of an absent file.
    testsupport::WriteFile(dir / "broken.xml", "<a><b></a>");
    EXPECT_EQ(xpCreateDoc(&doc, &root, (dir / "broken.xml").c_str(), 0, 0, 0), XD_NOT_WELL_FORMED);
}

}  // namespace

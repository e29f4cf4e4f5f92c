// Handles, edits and saving of the element interface, read back with xmllint.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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

// Calls the XML library's functions directly, edits a document through node handles, saves it and
// checks the saved file with xmllint, so the library's writer is not judged by its own reader
// alone. The fixture opens one input file per test, collects handles for release and closes the
// document at the end; a derived fixture swaps in an input with namespaces. Saving leaves the
// document open, so a test can save, edit and save again under another name. The last test needs
// no fixture and covers opening from memory and input that cannot be read.
const char* const kCommon = "http://ns.oxlen.example/ns/cmd/2008/07/common/";

class XmlEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int error = -1;
        // The file name is read here and not in the constructor, so a derived fixture can still
        // change it while it is being constructed.
        doc = CreateDocByFile(Fixture(fixture).c_str(), &error);
        ASSERT_EQ(error, XD_OK);
    }
    void TearDown() override
    {
        // Handles are released even when the test has already closed the document itself.
        for (PNODE node : handles) DeleteNode(node);
        // A test that closes the document sets the pointer to null, which prevents a second
        // DeleteDoc here.
        if (doc != nullptr) DeleteDoc(doc);
        // The hook is global. Clearing it here covers a test that stopped early with the hook
        // still set.
        platform::SetWriteFaultHookForTesting(nullptr);
    }

    // Offers room for a single handle and collects it for release. If nothing matches, the test is
    // marked as failed and null is returned, but the test goes on.
    PNODE One(const char* expression)
    {
        PNODE node = nullptr;
        unsigned int count = 0;
        EXPECT_EQ(SelectNodes(doc, expression, &node, 1, &count), XD_OK) << expression;
        if (node != nullptr) handles.push_back(node);
        return node;
    }

    // Takes over a handle returned by another call. Null, as returned by a refused call, passes
    // through without being collected.
    PNODE Keep(PNODE node)
    {
        if (node != nullptr) handles.push_back(node);
        return node;
    }

    // Writes the current state into the test's own folder. Each call within a test needs its own
    // name, or the earlier copy is replaced.
    std::filesystem::path SaveCopy(const std::string& name)
    {
        auto file = dir / name;
        EXPECT_EQ(Save(doc, file.c_str()), XD_OK);
        return file;
    }

    const char* fixture = "medium.xml";
    PXDDOC doc = nullptr;
    std::vector<PNODE> handles;
    TempDir dir;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Asks for the length first, then reads into a buffer with one extra byte for the NUL and drops
// that byte again. For "1200" the first call gives 4, the buffer has 5 bytes and the result 4.
std::string Value(PNODE node)
{
    int error = -1;
    std::string text(GetElementValue(node, nullptr, 0, &error) + 1, '\0');
    GetElementValue(node, text.data(), text.size(), &error);
    text.pop_back();
    return text;
}

TEST_F(XmlEditTest, ReleasingHandlesNeverChangesTheDocument)
{
    auto before = SaveCopy("before.xml");
    // Every kind of handle the library gives out, released in every order.
    std::vector<PNODE> taken;
    unsigned int count = 0;
    PNODE all[64] = {};
    ASSERT_EQ(SelectNodes(doc, "//* | //@*", all, 64, &count), XD_OK);
    // The count is used as the end of the array, so the input may hold at most 64 elements and
    // attributes together.
    taken.assign(all, all + count);
    int error = -1;
    PNODE root = GetDocumentElement(doc, &error);
    taken.push_back(root);
    PNODE children[16] = {};
    unsigned int written = 0;
    GetAllChildElements(root, children, 16, &written, &error);
    taken.insert(taken.end(), children, children + written);
    PNODE attributes[4] = {};
    // These attributes, the root and its children were already selected above, so several nodes
    // now have more than one handle, and releasing one must not disturb the others.
    GetAttributes(One("/medium/printcolormode[1]"), attributes, 4, &written, &error);
    taken.insert(taken.end(), attributes, attributes + written);
    taken.push_back(CloneElement(One("//print_purpose[1]"), 1, &error));  // a copy never appended
    // Released from the last taken to the first, starting with the copy that belongs to no tree.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) EXPECT_EQ(DeleteNode(*it), XD_OK);
    EXPECT_EQ(ReadFile(SaveCopy("after.xml")), ReadFile(before));
}

TEST_F(XmlEditTest, HandlesOfRemovedNodesStayUsableAndOutlivingTheDocumentIsSafe)
{
    // All three handles are taken before the removal, since an expression no longer finds the
    // nodes once they are out of the tree.
    PNODE purpose = One("//print_purpose[@type='photo']");
    PNODE quality = One("//print_purpose[@type='photo']/printquality_rgb[2]");
    PNODE resolution = One("//print_purpose[@type='photo']/printquality_rgb[2]/availableresolution/@default");
    EXPECT_EQ(RemoveElement(purpose), XD_OK);
    EXPECT_EQ(RemoveElement(purpose), XD_NOT_FOUND);  // already out
    EXPECT_EQ(Value(quality), "600,1200");
    // Setting a text replaces the children, among them the element whose attribute is held above;
    // that attribute must still read 1200 afterwards.
    EXPECT_EQ(SetElementValue(quality, "gone", 0), XD_OK);  // frees nothing a handle holds
    EXPECT_EQ(Value(resolution), "1200");
    EXPECT_EQ(XmllintCount(SaveCopy("out.xml"), "//print_purpose"), 1);

    DeleteDoc(doc);
    // Keeps TearDown from closing the document again; the collected handles are still released
    // there.
    doc = nullptr;
    int error = -1;
    EXPECT_EQ(GetElementValue(quality, nullptr, 0, &error), 0u);
    EXPECT_EQ(error, XD_DOCUMENT_CLOSED);
    EXPECT_EQ(RemoveElement(quality), XD_DOCUMENT_CLOSED);
}

TEST_F(XmlEditTest, TextsComeBackWholeOrCutAtACharacter)
{
    PNODE jp = One("//medianame_item[@language='JP']");  // 6 characters, 18 bytes
    int error = -1;
    // A null buffer of size 0 asks for the length in bytes, without the NUL.
    EXPECT_EQ(GetElementValue(jp, nullptr, 0, &error), 18u);
    EXPECT_EQ(error, XD_OK);
    char buffer[19];
    EXPECT_EQ(GetElementValue(jp, buffer, sizeof buffer, &error), 18u);
    EXPECT_EQ(error, XD_OK);
    EXPECT_STREQ(buffer, "光沢写真用紙");
    // 18 bytes leave 17 for text. Five characters take 15 and a sixth would need 18, so the text
    // stops after five, while the full length is still returned.
    EXPECT_EQ(GetElementValue(jp, buffer, 18, &error), 18u);  // no room for the NUL
    EXPECT_EQ(error, XD_BUFFER_TOO_SMALL);
    EXPECT_STREQ(buffer, "光沢写真用");
    // 5 bytes leave 4 for text, which holds one character of 3 bytes; the odd byte is not filled
    // with part of the next.
    EXPECT_EQ(GetElementValue(jp, buffer, 5, &error), 18u);
    EXPECT_STREQ(buffer, "光");

    EXPECT_EQ(GetElementValue(One("/medium/output_icc"), buffer, 1, &error), 0u);
    EXPECT_EQ(error, XD_OK);
    EXPECT_STREQ(buffer, "");
    PNODE note = One("/medium/printcolormode/@note");
    // An empty attribute is a plain success here; it is the parser's read by XPath that adds an
    // error record for it.
    EXPECT_EQ(GetAttributeValue(note, buffer, sizeof buffer, &error), 0u);
    EXPECT_EQ(error, XD_OK);
    // Element functions refuse attributes where only elements make sense.
    EXPECT_EQ(SetElementValue(note, "x", 0), XD_BAD_PARAMETER);
    GetAttributeName(jp, buffer, sizeof buffer, &error);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
}

TEST_F(XmlEditTest, ValuesAreStoredAsTextAndReadBackByXmllint)
{
    // Mixes markup characters, both kinds of quotes, the end mark of a CDATA section and a literal
    // &amp; that must come back as five characters and not as a single ampersand.
    const std::string tricky = "a <b> & \"c\" ]]> &amp; 日本 'd'";
    ASSERT_EQ(SetElementValue(One("//medianame_item[@language='EN']"), tricky.c_str(), 1), XD_OK);
    ASSERT_EQ(SetElementValue(One("/medium/printcolormode[1]"), "flat", 0), XD_OK);  // children replaced
    ASSERT_EQ(PutAttributeValue(One("/medium/availableinputbinid/@default"), tricky.c_str()), XD_OK);
    ASSERT_EQ(SetAttribute(One("/medium/format_version"), "state", "new & <x>"), XD_OK);
    ASSERT_EQ(SetAttribute(One("/medium/availableinputbinid"), "default", "roll2"), XD_OK);  // replaces

    // Texts that no XML file can hold are refused, and change nothing.
    PNODE version = One("/medium/format_version");
    EXPECT_EQ(SetElementValue(version, "bell\a", 0), XD_BAD_PARAMETER);
    // The first byte opens a two-byte UTF-8 sequence, but the second is a plain parenthesis, so
    // the text is not valid UTF-8.
    EXPECT_EQ(SetElementValue(version, "\xC3\x28", 0), XD_BAD_PARAMETER);
    EXPECT_EQ(SetElementValue(version, nullptr, 0), XD_BAD_PARAMETER);
    EXPECT_EQ(SetAttribute(version, "bad name", "x"), XD_BAD_PARAMETER);
    EXPECT_EQ(SetAttribute(version, "nope:x", "x"), XD_BAD_PARAMETER);  // unbound prefix
    // A namespace declaration cannot be made through the attribute call.
    EXPECT_EQ(SetAttribute(version, "xmlns:p", "urn:x"), XD_BAD_PARAMETER);

    auto file = SaveCopy("values.xml");
    ASSERT_TRUE(IsWellFormed(file));
    EXPECT_EQ(Xmllint(file, "string(//medianame_item[@language='EN'])"), tricky);
    EXPECT_EQ(Xmllint(file, "string(/medium/printcolormode[1])"), "flat");
    EXPECT_EQ(XmllintCount(file, "/medium/printcolormode[1]/*"), 0);
    EXPECT_EQ(Xmllint(file, "string(/medium/availableinputbinid/@default)"), "roll2");
    EXPECT_EQ(Xmllint(file, "string(/medium/format_version/@state)"), "new & <x>");
    // The original text has survived the three refused values above.
    EXPECT_EQ(Xmllint(file, "string(/medium/format_version)"), "1.20");
}

TEST_F(XmlEditTest, ClonesAndMovesKeepTheTreeWellFormed)
{
    PNODE list = One("/medium/medianame_list");
    PNODE purpose = One("//print_purpose[@type='photo']");
    int error = -1;
    // With 1 the whole subtree is copied, with 0 further down the element comes without its
    // children.
    PNODE deep = Keep(CloneElement(purpose, 1, &error));
    ASSERT_EQ(error, XD_OK);
    PNODE shallow = Keep(CloneElement(purpose, 0, &error));
    // Renames the type on the detached copy, so that it can be told from its original in the saved
    // file.
    ASSERT_EQ(SetAttribute(deep, "type", "cad2"), XD_OK);
    // Not in the tree until appended.
    EXPECT_EQ(XmllintCount(SaveCopy("unappended.xml"), "//print_purpose"), 2);

    PNODE colour = One("/medium/printcolormode[1]");
    // AppendChild returns a handle of its own, to be released in addition to the one passed in.
    Keep(AppendChild(colour, deep, &error));
    ASSERT_EQ(error, XD_OK);
    Keep(AppendChild(colour, shallow, &error));
    ASSERT_EQ(error, XD_OK);
    Keep(AppendChild(list, One("/medium/format_version"), &error));  // a move, not a copy
    ASSERT_EQ(error, XD_OK);

    // Refused: cycles, the root, other documents.
    EXPECT_EQ(AppendChild(deep, colour, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
    PNODE root = Keep(GetDocumentElement(doc, &error));
    EXPECT_EQ(AppendChild(list, root, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
    EXPECT_EQ(RemoveElement(root), XD_BAD_PARAMETER);
    PXDDOC other = CreateNewDoc("other", 0, 0, &error);
    PNODE otherRoot = GetDocumentElement(other, &error);
    EXPECT_EQ(AppendChild(otherRoot, list, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
    // These belong to the second document, which is closed here, so they are released by hand and
    // not left to the fixture.
    DeleteNode(otherRoot);
    DeleteDoc(other);

    auto file = SaveCopy("moved.xml");
    ASSERT_TRUE(IsWellFormed(file));
    // Two purposes were there already, and the deep and the shallow copy make four.
    EXPECT_EQ(XmllintCount(file, "/medium/printcolormode[1]/print_purpose"), 4);
    EXPECT_EQ(XmllintCount(file, "/medium/printcolormode[1]/print_purpose[@type='cad2']/printquality_rgb"), 3);
    // The shallow copy was appended after the deep one, so it is the last purpose, and it has no
    // children.
    EXPECT_EQ(XmllintCount(file, "/medium/printcolormode[1]/print_purpose[last()]/*"), 0);
    EXPECT_EQ(XmllintCount(file, "/medium/format_version"), 0);
    EXPECT_EQ(Xmllint(file, "string(/medium/medianame_list/*[last()])"), "1.20");
}

class XmlNamespaceEditTest : public XmlEditTest {
protected:
    // Runs after the base has set its default and before SetUp() opens the file.
    XmlNamespaceEditTest() { fixture = "capability.xml"; }
};

TEST_F(XmlNamespaceEditTest, NewElementsLandInTheirNamespace)
{
    PNODE set = One("/cmd/ulvo:contents/ulvo:param_set");
    int error = -1;
    // The prefix in scope is reused: no second declaration.
    Keep(CreateElementWithValue(set, "ulvo:product_id", "04D2", kCommon, 0, &error));
    ASSERT_EQ(error, XD_OK);
    PNODE list = Keep(CreateElement(set, "ulvo:papertype_info_list", kCommon, &error));
    ASSERT_EQ(error, XD_OK);
    PNODE info = Keep(CreateElement(list, "ulvo:papertype_info", kCommon, &error));
    Keep(CreateElementWithValue(info, "ulvo:visible", "ON", kCommon, 0, &error));
    // A prefix bound elsewhere is declared on the new element.
    Keep(CreateElementWithValue(set, "ulvo:foreign", "x", "urn:foreign", 0, &error));
    ASSERT_EQ(error, XD_OK);
    // Without a URI a name takes the namespace it has in that place.
    PNODE vendor = One("/cmd/*[local-name()='other']");
    // The name has no prefix and no URI is given, so it takes the default namespace in force at
    // the vendor element.
    Keep(CreateElementWithValue(vendor, "papertype_info", "vendor", nullptr, 0, &error));
    ASSERT_EQ(error, XD_OK);
    EXPECT_EQ(CreateElement(set, "nope:x", nullptr, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
    EXPECT_EQ(CreateElement(set, "1x", kCommon, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);

    // Selections see the new elements at once.
    unsigned int count = 0;
    EXPECT_EQ(SelectNodes(doc, "//*[local-name()='papertype_info' and namespace-uri()='http://ns.oxlen.example/"
                               "ns/cmd/2008/07/common/']",
                          nullptr, 0, &count),
              XD_OK);
    // Three such elements come from the file and one was added; the one added under the vendor
    // element lies in another namespace and is not counted.
    EXPECT_EQ(count, 4u);

    auto file = SaveCopy("ns.xml");
    ASSERT_TRUE(IsWellFormed(file));
    // XPath cannot use a prefix that was not bound for it, so the checks with xmllint compare
    // local name and namespace URI instead.
    std::string common = std::string("namespace-uri()='") + kCommon + "'";
    EXPECT_EQ(Xmllint(file, "string(//*[local-name()='product_id' and " + common + "])"), "04D2");
    EXPECT_EQ(XmllintCount(file, "//*[local-name()='papertype_info_list' and " + common + "]"), 2);
    EXPECT_EQ(XmllintCount(file, "//*[local-name()='papertype_info_list']/*[local-name()='papertype_info']/"
                                 "*[local-name()='visible' and " + common + "]"),
              3);
    EXPECT_EQ(XmllintCount(file, "//*[local-name()='foreign' and namespace-uri()='urn:foreign']"), 1);
    EXPECT_EQ(XmllintCount(file, "//*[local-name()='other']/*[local-name()='papertype_info' and "
                                 "namespace-uri()='http://ns.oxlen.example/ns/cmd/2008/07/vendor/']"),
              2);
    std::string text = ReadFile(file);
    // One declaration in the whole file shows that the elements added with this URI reuse the
    // outer one.
    EXPECT_EQ(Occurrences(text, std::string("xmlns:ulvo=\"") + kCommon + "\""), 1u);
    EXPECT_EQ(Occurrences(text, "xmlns:ulvo=\"urn:foreign\""), 1u);
}

TEST_F(XmlNamespaceEditTest, MovedNodesTakeTheirDeclarationsAlong)
{
    // The vendor element's namespace is declared on its parent, which is not
    // in scope where the element and a copy of it go.
    const std::string vendor = "namespace-uri()='http://ns.oxlen.example/ns/cmd/2008/07/vendor/'";
    std::string expression = "/cmd/*[local-name()='other']/*[local-name()='papertype_info']";
    PNODE info = One(expression.c_str());
    PNODE set = One("/cmd/ulvo:contents/ulvo:param_set");
    int error = -1;
    // Copied before the original moves, so that both an attached and a detached node are appended.
    PNODE copy = Keep(CloneElement(info, 1, &error));
    Keep(AppendChild(set, info, &error));
    ASSERT_EQ(error, XD_OK);
    Keep(AppendChild(set, copy, &error));
    ASSERT_EQ(error, XD_OK);
    auto file = SaveCopy("moved.xml");
    ASSERT_TRUE(IsWellFormed(file));
    EXPECT_EQ(XmllintCount(file, "/cmd/*[local-name()='contents']/*[local-name()='param_set']/"
                                 "*[local-name()='papertype_info' and " + vendor + "]"),
              2);
    // The vendor element itself, the moved element and its copy.
    EXPECT_EQ(XmllintCount(file, "//*[" + vendor + "]"), 3);
}

TEST_F(XmlEditTest, ChildAndAttributeListsComeInDocumentOrder)
{
    PNODE colour = One("/medium/printcolormode[1]");
    int error = -1;
    // A start value other than 0 shows that the call really writes the count.
    unsigned int written = 99;
    EXPECT_EQ(GetAttributes(colour, nullptr, 0, &written, &error), 3u);
    EXPECT_EQ(written, 0u);
    PNODE attributes[2] = {};
    // The return value stays the full number, 3, while the written count tells how many handles
    // the caller got and must release.
    EXPECT_EQ(GetAttributes(colour, attributes, 2, &written, &error), 3u);
    EXPECT_EQ(written, 2u);
    char name[16];
    GetAttributeName(attributes[1], name, sizeof name, &error);
    EXPECT_STREQ(name, "ID");
    for (PNODE node : attributes) DeleteNode(node);

    EXPECT_EQ(GetAllChildElements(colour, nullptr, 0, &written, &error), 3u);
    // An empty list gives 0 without an error, unlike SelectNodes, which reports that nothing was
    // found.
    EXPECT_EQ(GetAllChildElements(One("/medium/output_icc"), nullptr, 0, &written, &error), 0u);
    EXPECT_EQ(error, XD_OK);
    EXPECT_EQ(GetAttributes(One("/medium/output_icc"), nullptr, 0, &written, &error), 0u);
    EXPECT_EQ(error, XD_OK);
}

TEST_F(XmlEditTest, NewDocumentsAreBuiltAndSaved)
{
    int error = -1;
    PXDDOC store = CreateNewDoc("printer_connect_id_info", 0, 0, &error);
    ASSERT_EQ(error, XD_OK);
    PNODE root = GetDocumentElement(store, &error);
    ASSERT_EQ(SetAttribute(root, "value", "1.0.0"), XD_OK);
    // An empty URI puts the element in no namespace, which is why the plain path below finds it.
    PNODE items = CreateElement(root, "printer_connect_id_items", "", &error);
    PNODE serial = CreateElementWithValue(items, "serial_number", "SN<1>", "", 0, &error);
    // The element is already a child of the root, so this moves it within its parent and returns a
    // second handle to it.
    PNODE moved = AppendChild(root, items, &error);
    ASSERT_EQ(error, XD_OK);
    auto file = dir / "store.xml";
    ASSERT_EQ(Save(store, file.c_str()), XD_OK);
    // These handles are not in the fixture's list, and the two to the same element are both
    // released.
    for (PNODE node : {root, items, serial, moved}) DeleteNode(node);
    DeleteDoc(store);
    ASSERT_TRUE(IsWellFormed(file));
    EXPECT_EQ(Xmllint(file, "string(/printer_connect_id_info/@value)"), "1.0.0");
    EXPECT_EQ(Xmllint(file, "string(/printer_connect_id_info/printer_connect_id_items/serial_number)"), "SN<1>");
    EXPECT_EQ(CreateNewDoc("bad name", 0, 0, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
}

TEST_F(XmlEditTest, AFailedSaveKeepsThePreviousFile)
{
    auto file = dir / "medium.xml";
    testsupport::WriteFile(file, "old contents");
    // Makes writes fail as on a full disk, so the save breaks off after it has begun.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_EQ(Save(doc, file.c_str()), XD_FILE_ERROR);
    // Cleared so that the two saves at the end fail for their own reasons and not because of the
    // hook.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadFile(file), "old contents");
    // One entry in the folder means that only the old file is there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
    EXPECT_EQ(Save(doc, (dir / "missing" / "x.xml").c_str()), XD_FILE_ERROR);
    EXPECT_EQ(Save(doc, nullptr), XD_BAD_PARAMETER);
}

TEST(XmlDocumentTest, OpensFromMemoryAndReportsUnreadableInput)
{
    const std::string xml = "<a><b>1</b></a>";
    int error = -1;
    // The length is passed along, so the end of the input does not depend on a NUL.
    PXDDOC doc = CreateDocByBin(xml.data(), xml.size(), 0, &error);
    ASSERT_EQ(error, XD_OK);
    unsigned int count = 0;
    EXPECT_EQ(SelectNodes(doc, "/a/b", nullptr, 0, &count), XD_OK);
    DeleteDoc(doc);

    struct Case {
        std::string bytes;
        int error;
    };
    // Broken markup, plain text, an undeclared entity and an unbound prefix share one code, while
    // empty input is refused as a bad parameter.
    const Case cases[] = {
        {"<a><b></a>", XD_NOT_WELL_FORMED},
        {"just text", XD_NOT_WELL_FORMED},
        {"<a>&undeclared;</a>", XD_NOT_WELL_FORMED},
        {"<p:a/>", XD_NOT_WELL_FORMED},  // unbound prefix
        {"", XD_BAD_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateDocByBin(c.bytes.data(), c.bytes.size(), 0, &error), nullptr) << c.bytes;
        EXPECT_EQ(error, c.error) << c.bytes;
    }
    EXPECT_EQ(CreateDocByFile("/nonexistent/medium.xml", &error), nullptr);
    EXPECT_EQ(error, XD_FILE_ERROR);
    EXPECT_EQ(CreateDocByFile(nullptr, &error), nullptr);
    EXPECT_EQ(error, XD_BAD_PARAMETER);
}

}  // namespace

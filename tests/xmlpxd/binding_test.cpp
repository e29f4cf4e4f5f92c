// The media library's binding: binding refusal, the two-call value reads and
// the node operations of the parser base, over the real XML library.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/xmlpxd/CMediaFileParser.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "src/xmlpxd/binding_services.h"
#include "tests/support/test_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using Record = std::pair<uint32_t, std::string>;

// Checks the binding's refusals, then the parser's reads and edits, by comparing result codes,
// output texts and error records. The base fixture diverts error records into a vector and, when a
// test ends, withdraws both that sink and any library path the test had set. The derived fixture
// adds a bound wrapper, hands its address to a parser and opens medium.xml, so its tests can mix
// parser calls with direct library calls on one document. Node handles must go back through the
// same wrapper before it is destroyed.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so it has to be withdrawn in TearDown before the vector
        // it fills is destroyed.
        xmlbinding::SetErrorRecordSinkForTesting(
            [this](uint32_t code, const std::string& message) { records.emplace_back(code, message); });
    }
    void TearDown() override
    {
        xmlbinding::SetErrorRecordSinkForTesting(nullptr);
        // The path set by a test outlives its wrapper; left in place, the next test would bind to
        // a stub or to an absent file.
        xmlbinding::SetXmlLibraryForTesting(std::nullopt);
    }

    std::vector<Record> records;
};

TEST_F(BindingTest, BindsEveryFunctionOfTheLibraryBesideIt)
{
    CXmlpxdWrapper wrapper;
    ASSERT_TRUE(wrapper.Initialize());
    EXPECT_TRUE(records.empty());
    // The pointers have different signatures, so they are cast to void* to fit one array that a
    // single loop can check.
    const void* bound[] = {
        reinterpret_cast<void*>(wrapper.CreateDocByBin), reinterpret_cast<void*>(wrapper.CreateDocByFile),
        reinterpret_cast<void*>(wrapper.CreateNewDoc), reinterpret_cast<void*>(wrapper.DeleteDoc),
        reinterpret_cast<void*>(wrapper.GetXMLandAppDataBin), reinterpret_cast<void*>(wrapper.Save),
        reinterpret_cast<void*>(wrapper.GetAppData), reinterpret_cast<void*>(wrapper.SetAppData),
        reinterpret_cast<void*>(wrapper.DeleteNode), reinterpret_cast<void*>(wrapper.GetDocumentElement),
        reinterpret_cast<void*>(wrapper.CreateElement), reinterpret_cast<void*>(wrapper.CreateElementWithValue),
        reinterpret_cast<void*>(wrapper.GetElementsByElementName),
        reinterpret_cast<void*>(wrapper.GetAllChildElements), reinterpret_cast<void*>(wrapper.GetFirstChild),
        reinterpret_cast<void*>(wrapper.GetNextSibling), reinterpret_cast<void*>(wrapper.GetParentNode),
        reinterpret_cast<void*>(wrapper.CloneElement), reinterpret_cast<void*>(wrapper.GetElementName),
        reinterpret_cast<void*>(wrapper.AppendChild), reinterpret_cast<void*>(wrapper.RemoveElement),
        reinterpret_cast<void*>(wrapper.ReplaceChild), reinterpret_cast<void*>(wrapper.SetElementValue),
        reinterpret_cast<void*>(wrapper.GetElementValue), reinterpret_cast<void*>(wrapper.GetElementText),
        reinterpret_cast<void*>(wrapper.NodeHasCData), reinterpret_cast<void*>(wrapper.GetAttributes),
        reinterpret_cast<void*>(wrapper.GetAttributeName), reinterpret_cast<void*>(wrapper.GetAttributeValue),
        reinterpret_cast<void*>(wrapper.PutAttributeValue), reinterpret_cast<void*>(wrapper.RemoveAttribute),
        reinterpret_cast<void*>(wrapper.SetAttribute), reinterpret_cast<void*>(wrapper.SelectNodes),
        reinterpret_cast<void*>(wrapper.SelectNodesInElement),
    };
    // The count guards the list itself: an entry added or dropped above fails here until the
    // number is changed too.
    ASSERT_EQ(std::size(bound), 34u);
    for (size_t i = 0; i < std::size(bound); ++i) EXPECT_NE(bound[i], nullptr) << i;
}

// Each row names a stub by the function it lacks and gives the exact records expected, so a second
// record for the same refusal would fail as well.
TEST_F(BindingTest, RefusesALibraryLackingAnyOneFunction)
{
    const Record none{0, ""};
    struct Case {
        const char* missing;
        std::vector<Record> records;
    };
    const Case cases[] = {
        {"CreateDocByBin", {{0, "GetProcAddress() failed. CreateDocByBin"}}},
        {"GetParentNode", {{0, "GetProcAddress() failed. GetParentNode"}}},
        {"SelectNodes", {{0, "GetProcAddress() failed. SelectNodes"}}},
        {"SelectNodesInElement", {}},  // refused without a record of its own
    };
    for (const auto& c : cases) {
        // The sink keeps appending across rows, so without this the second row would also see the
        // first row's record.
        records.clear();
        // The path must be set before Initialize() runs, and each row replaces the path of the row
        // before.
        xmlbinding::SetXmlLibraryForTesting(testsupport::BinaryFolder() /
                                            (std::string("libxmlpxd_stub_without_") + c.missing + ".so"));
        CXmlpxdWrapper wrapper;
        EXPECT_FALSE(wrapper.Initialize()) << c.missing;
        EXPECT_TRUE(wrapper.module.IsLoaded()) << c.missing;  // stays until the wrapper goes
        EXPECT_EQ(records, c.records) << c.missing;
    }
}

TEST_F(BindingTest, ReportsALibraryThatDoesNotLoad)
{
    xmlbinding::SetXmlLibraryForTesting(testsupport::BinaryFolder() / "libqunbclxmlpxd_absent.so");
    CXmlpxdWrapper wrapper;
    EXPECT_FALSE(wrapper.Initialize());
    EXPECT_EQ(records, (std::vector<Record>{{0, "LoadLibraryW() failed."}}));
}

TEST_F(BindingTest, LoadsAndFreesTheLibraryAgainAndAgainOnSeveralThreads)
{
    // Four threads make 25 rounds each, so the library is bound and released 100 times with the
    // rounds overlapping. The threads share the path and the counter; wrapper and document are
    // local to a round.
    auto file = xmltest::Fixture("medium.xml");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CXmlpxdWrapper wrapper;
                if (!wrapper.Initialize()) {
                    ++failures;
                    // Leaving the round early still destroys the wrapper, so a refused binding is
                    // released like a good one.
                    continue;
                }
                int error = -1;
                PXDDOC doc = wrapper.CreateDocByFile(file.c_str(), &error);
                unsigned int count = 0;
                // A null buffer of size 0 asks for the number of matches only, so no handles come
                // back that would need releasing.
                if (error != 0 || wrapper.SelectNodes(doc, "//medianame_item", nullptr, 0, &count) != 0 || count != 3)
                    ++failures;
                // The document must be closed while the wrapper is alive, because DeleteDoc is a
                // pointer into the library it holds.
                wrapper.DeleteDoc(doc);
            }
        });
    }
    // The threads use the path and the counter by reference, so they must be joined before the
    // count is read and before those locals go.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

class ParserTest : public BindingTest {
protected:
    void SetUp() override
    {
        // The base goes first so that the sink is already in place when Initialize() might report
        // something.
        BindingTest::SetUp();
        ASSERT_TRUE(wrapper.Initialize());
        parser.SetXmlpxd(&wrapper);
        int error = -1;
        doc = wrapper.CreateDocByFile(xmltest::Fixture("medium.xml").c_str(), &error);
        ASSERT_EQ(error, 0);
    }
    void TearDown() override
    {
        // Nodes go before their document, and both before the base withdraws the sink, so a record
        // made while releasing still lands in the vector.
        for (PNODE node : held) wrapper.DeleteNode(node);
        wrapper.DeleteDoc(doc);
        BindingTest::TearDown();
    }

    // Selects by XPath and hands out the first match only. With three matches, handle 0 moves to
    // the held list while handles 1 and 2 are released together with the array. An expression
    // without a match fails the test but does not stop it, and the caller gets null.
    PNODE Element(const char* expression)
    {
        PNODE* nodes = nullptr;
        unsigned int count = 0;
        EXPECT_EQ(parser.SelectNodesByXPath(doc, expression, nodes, count), 0) << expression;
        if (nodes == nullptr) return nullptr;
        PNODE first = nodes[0];
        nodes[0] = nullptr;  // kept; the rest go with the list
        held.push_back(first);
        parser.ReleaseNodeList(nodes, count);
        return first;
    }

    // The parser keeps the address of this wrapper. Members are destroyed in reverse order, so
    // declaring the wrapper first makes it outlive the parser.
    CXmlpxdWrapper wrapper;
    CMediaFileParser parser;
    PXDDOC doc = nullptr;
    // Handles given out by Element(); TearDown releases them, so a test must not release them
    // itself.
    std::vector<PNODE> held;
};

TEST_F(ParserTest, ReadsValuesByXPath)
{
    struct Case {
        const char* context;  // null: the document
        const char* expression;
        bool attribute;
        int result;
        std::string value;
        size_t records;
    };
    // Code 0 means a value was read, 4 that nothing matched and 2 that the expression is
    // malformed. An empty value still counts as read, so the output is cleared, while codes 4 and
    // 2 leave it alone.
    const Case cases[] = {
        {nullptr, "/medium/format_version", false, 0, "1.20", 0},
        {nullptr, "//medianame_item", false, 0, "Glossy Photo Paper", 0},  // the first of several
        {nullptr, "//medianame_item[@language=\"FR\"]", false, 0, "Papier photo <brillant> & satiné", 0},
        {nullptr, "/medium/output_icc", false, 0, "", 0},  // empty element: empty text, no record
        {nullptr, "/medium/availableinputbinid/@default", true, 0, "roll1", 0},
        {nullptr, "/medium/printcolormode/@note", true, 0, "", 1},  // empty attribute: one record
        {nullptr, "/medium/nothing", false, 4, "unchanged", 0},
        {nullptr, "/medium/nothing/@x", true, 4, "unchanged", 0},
        {nullptr, "/medium/[", false, 2, "unchanged", 0},
        {"//print_purpose[@type='photo']", "availableprintquality_rgb", false, 0, "1,2,3", 0},
        {"//print_purpose[@type='photo']", "availableprintquality_rgb/@default", true, 0, "2", 0},
        {"//printquality_rgb[@type='2']", "availableresolution/@default", true, 0, "1200", 0},
        {"//printquality_rgb[@type='2']", "/@default", true, 4, "unchanged", 0},  // absolute: the document root
        {"//print_purpose[@type='cad']", "availableprintquality_rgb", false, 4, "unchanged", 0},
    };
    for (const auto& c : cases) {
        records.clear();
        // A marker text tells an output that was left untouched from one that was set to empty.
        std::string out = "unchanged";
        int result = 0;
        // The context and the attribute flag together pick one of four parser functions, so one
        // table covers them all.
        if (c.context == nullptr) {
            result = c.attribute ? parser.GetAttributeValueByXPath(doc, c.expression, out)
                                 : parser.GetElementValueByXPath(doc, c.expression, out);
        } else {
            PNODE element = Element(c.context);
            result = c.attribute ? parser.GetAttributeValueByXPathInElement(element, c.expression, out)
                                 : parser.GetElementValueByXPathInElement(element, c.expression, out);
        }
        EXPECT_EQ(result, c.result) << c.expression;
        EXPECT_EQ(out, c.value) << c.expression;
        EXPECT_EQ(records.size(), c.records) << c.expression;
        if (c.records == 1) {
            EXPECT_EQ(records[0], (Record{0, "XdGetAttributeValue() failed."}));
        }
    }
}

TEST_F(ParserTest, FindsAttributesByNameRegardlessOfCase)
{
    PNODE colour = Element("/medium/printcolormode[1]");
    struct Case {
        const char* name;
        int result;
        std::string value;
    };
    // The first two rows find the same attribute, which the file spells ID. An attribute that is
    // present but empty gives 0 and an empty text, a missing one gives 4.
    const Case cases[] = {
        {"id", 0, "c1"}, {"ID", 0, "c1"}, {"Type", 0, "color"}, {"note", 0, ""}, {"missing", 4, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(parser.GetAttributeValueByName(colour, c.name, out), c.result) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    std::string out;
    EXPECT_EQ(parser.GetAttributeValueByName(Element("/medium/format_version"), "id", out), 4);  // none at all
    EXPECT_EQ(parser.GetAttributeValueByName(colour, nullptr, out), 2);
    EXPECT_EQ(parser.GetAttributeValueByName(nullptr, "id", out), 2);
}

TEST_F(ParserTest, SetsEverySelectedElement)
{
    // The Japanese item is read back because it is not the first match; setting only the first
    // would leave it unchanged.
    EXPECT_EQ(parser.SetElementValueByXPath(doc, "//medianame_item", "same"), 0);
    std::string out;
    ASSERT_EQ(parser.GetElementValueByXPath(doc, "//medianame_item[@language='JP']", out), 0);
    EXPECT_EQ(out, "same");
    EXPECT_EQ(parser.SetElementValueByXPath(doc, "/medium/nothing", "x"), 4);
    EXPECT_EQ(parser.SetElementValueByXPath(doc, "/medium/format_version", nullptr), 2);
    EXPECT_EQ(parser.SetElementValueByXPath(doc, "/medium/format_version", "bad\x01"), 2);  // the library's code

    PNODE colour = Element("/medium/printcolormode[1]");
    // The leading dot keeps the search below the given element; a plain // would start from the
    // document root.
    EXPECT_EQ(parser.SetElementValueByXPathInElement(colour, ".//availableresolution", "72", 1), 0);
    unsigned int count = 0;
    EXPECT_EQ(wrapper.SelectNodes(doc, "//availableresolution[.='72']", nullptr, 0, &count), 0);
    EXPECT_EQ(count, 3u);
}

TEST_F(ParserTest, RemovesAllChildElements)
{
    unsigned int count = 0;
    PNODE empty = Element("/medium/output_icc");
    // Having no children to remove is success, unlike a selection without matches, which gives 4.
    EXPECT_EQ(parser.RemoveAllChildElements(empty), 0);
    PNODE purpose = Element("//print_purpose[@type='photo']");
    EXPECT_EQ(parser.RemoveAllChildElements(purpose), 0);
    EXPECT_EQ(wrapper.SelectNodes(doc, "//print_purpose[@type='photo']/*", nullptr, 0, &count), 4);
    // The three printquality_rgb elements of the file were all below this purpose, so none is left
    // anywhere.
    EXPECT_EQ(wrapper.SelectNodes(doc, "//printquality_rgb", nullptr, 0, &count), 4);
    EXPECT_EQ(parser.RemoveAllChildElements(nullptr), 2);
    EXPECT_TRUE(records.empty());
}

TEST_F(ParserTest, ReleasesNodeLists)
{
    PNODE* nodes = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(parser.SelectNodesByXPath(doc, "//printquality_rgb", nodes, count), 0);
    EXPECT_EQ(count, 3u);
    // The list pointer is passed by reference and comes back null, so a later release of the same
    // variable finds nothing to free.
    EXPECT_EQ(parser.ReleaseNodeList(nodes, count), 0);
    EXPECT_EQ(nodes, nullptr);
    EXPECT_EQ(parser.ReleaseNodeList(nodes, 0), 0);
    // A null list is accepted with a count of 0, but a count of 3 contradicts it and is refused.
    EXPECT_EQ(parser.ReleaseNodeList(nodes, 3), 2);

    EXPECT_EQ(parser.SelectNodesByXPath(doc, "//nothing", nodes, count), 4);
    EXPECT_EQ(nodes, nullptr);
    EXPECT_EQ(count, 0u);
    // A parser that was given no wrapper answers 2 instead of calling through a missing one.
    CMediaFileParser unbound;
    EXPECT_EQ(unbound.SelectNodesByXPath(doc, "/medium", nodes, count), 2);
}

TEST_F(ParserTest, ReadsOwnValuesInTwoCalls)
{
    char* text = nullptr;
    EXPECT_EQ(wrapper.GetElementValueString(Element("//medianame_item[@language='JP']"), text), 0);
    EXPECT_STREQ(text, "光沢写真用紙");
    // The text comes back in an array that the caller owns and must free with delete[].
    delete[] text;
    EXPECT_EQ(wrapper.GetAttributeValueString(Element("/medium/format_version"), text), 2);  // not an attribute
    // The variable still held the freed address, so the failing call has to overwrite it with
    // null.
    EXPECT_EQ(text, nullptr);
    // The record carries the library's own code, 2, whereas an empty attribute is recorded with
    // code 0.
    EXPECT_EQ(records, (std::vector<Record>{{2, "XdGetAttributeValue() failed."}}));
}

}  // namespace

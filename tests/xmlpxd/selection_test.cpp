// Selections of the XML library, checked against xmllint on the same file:
// the same nodes, in the same order, with the same names and values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using xmltest::Fixture;
using xmltest::Xmllint;
using xmltest::XmllintCount;

const std::string kCommon = "http://ns.oxlen.example/ns/cmd/2008/07/common/";

// Reads a name or a value, depending on the getter passed in, as both have the same signature. The
// first call, without a buffer, only asks for the length; the second fills a buffer with one byte
// more for the terminator, which resize then cuts off. A value of six Japanese characters in UTF-8
// has length 18 and needs 19 bytes.
std::string Text(size_t (*get)(PNODE, char*, size_t, int*), PNODE node)
{
    int error = -1;
    size_t length = get(node, nullptr, 0, &error);
    EXPECT_EQ(error, XD_OK);
    std::string text(length + 1, '\0');
    get(node, text.data(), text.size(), &error);
    EXPECT_EQ(error, XD_OK);
    text.resize(length);
    return text;
}

// Holds the document for one scope. Its destructor runs after the test body's own statements, so
// the tests can delete their node handles while the document still exists.
struct Document {
    explicit Document(const std::filesystem::path& file)
    {
        int error = -1;
        doc = CreateDocByFile(file.c_str(), &error);
        // A constructor cannot use ASSERT_*, which returns from the function, so a failed load is
        // only recorded here and the tests check doc themselves before using it.
        EXPECT_EQ(error, XD_OK);
    }
    ~Document() { DeleteDoc(doc); }
    PXDDOC doc = nullptr;
};

// Selects from the document when context is null, otherwise from that element. It counts first and
// then fetches into a vector of exactly that size. The caller owns the handles in the result and
// must pass each one to DeleteNode.
std::vector<PNODE> SelectAll(PXDDOC doc, PNODE context, const std::string& expression, int* code)
{
    unsigned int count = 0;
    *code = context == nullptr ? SelectNodes(doc, expression.c_str(), nullptr, 0, &count)
                               : SelectNodesInElement(context, expression.c_str(), nullptr, 0, &count);
    // An expression that selects nothing also leaves here, with XD_NOT_FOUND in code, so an empty
    // result does not by itself mean a bad expression.
    if (*code != XD_OK) return {};
    std::vector<PNODE> nodes(count);
    unsigned int stored = 0;
    *code = context == nullptr ? SelectNodes(doc, expression.c_str(), nodes.data(), count, &stored)
                               : SelectNodesInElement(context, expression.c_str(), nodes.data(), count, &stored);
    // The document does not change between the two calls, so both must find the same number.
    EXPECT_EQ(stored, count);
    return nodes;
}

// The oracle repeats the context because xmllint is asked about the file as a whole: context
// "/medium" with "medianame_list/medianame_item" becomes "/medium/medianame_list/medianame_item".
struct SelectionCase {
    const char* file;
    std::string context;     // selects the context element; empty: the document
    std::string expression;  // as the library gets it
    std::string oracle;      // the same selection, absolute, for xmllint
};

TEST(XmlSelectionTest, SelectsWhatXmllintSelects)
{
    // Names the namespace inside the expression itself, so the oracle needs no prefix bound.
    const std::string common = "namespace-uri()='" + kCommon + "'";
    const SelectionCase cases[] = {
        {"medium.xml", "", "/medium/availableprintcolormode", "/medium/availableprintcolormode"},
        {"medium.xml", "", "/medium/format_version", "/medium/format_version"},
        {"medium.xml", "", "//medianame_item", "//medianame_item"},
        {"medium.xml", "", "//medianame_item[@language=\"JP\"]", "//medianame_item[@language=\"JP\"]"},
        {"medium.xml", "", "/medium/availableinputbinid/@default", "/medium/availableinputbinid/@default"},
        {"medium.xml", "", "//printquality_rgb", "//printquality_rgb"},
        {"medium.xml", "/medium/printcolormode[@type='color']/print_purpose[@type='photo']",
         "printquality_rgb[@type = \"2\"]",
         "/medium/printcolormode[@type='color']/print_purpose[@type='photo']/printquality_rgb[@type = \"2\"]"},
        {"medium.xml", "//printquality_rgb[@type='2']", "availableresolution/@default",
         "//printquality_rgb[@type='2']/availableresolution/@default"},
        {"medium.xml", "/medium/printcolormode[1]", "print_purpose", "/medium/printcolormode[1]/print_purpose"},
        {"medium.xml", "/medium", "medianame_list/medianame_item", "/medium/medianame_list/medianame_item"},
        {"medium.xml", "/medium/printcolormode[1]", ".//availableprintquality_rgb",
         "/medium/printcolormode[1]//availableprintquality_rgb"},
        // Elements of one local name in one namespace, anywhere; other
        // prefixes for the same namespace count, other namespaces do not.
        {"capability.xml", "", "//*[local-name()='papertype_info' and " + common + "]",
         "//*[local-name()='papertype_info' and " + common + "]"},
        {"capability.xml", "//*[local-name()='papertype_info' and " + common + "][2]",
         "*[local-name()='checksum' and " + common + "]",
         "(//*[local-name()='papertype_info' and " + common + "])[2]/*[local-name()='checksum' and " + common + "]"},
        // The same shape among the children of an element; nested elements
        // of the name come in document order.
        {"capability.xml", "/cmd", "*[local-name()='papertype_info' and " + common + "]",
         "/cmd/*[local-name()='papertype_info' and " + common + "]"},
        {"capability.xml", "", "//*[local-name()='nested' and " + common + "]",
         "//*[local-name()='nested' and " + common + "]"},
        // "//name" reaches elements of that name in no namespace only,
        // from any context; nested ones come in document order.
        {"capability.xml", "", "//cmd", "//cmd"},
        {"medium.xml", "/medium/printcolormode[1]", "//medianame_item", "//medianame_item"},
        {"medium.xml", "", "//print_purpose", "//print_purpose"},
        // Prefixes declared in the document are bound for the expression.
        {"capability.xml", "", "/cmd/ulvo:contents/ulvo:param_set/ulvo:head_height_name",
         "/cmd/*[local-name()='contents' and " + common + "]/*[local-name()='param_set' and " + common +
             "]/*[local-name()='head_height_name' and " + common + "]"},
        {"capability.xml", "/cmd/ulvo:contents", "ulvo:param_set/ulvo:head_height_name/@head_height",
         "/cmd/*[local-name()='contents']/*[local-name()='param_set']/*[local-name()='head_height_name']/"
         "@head_height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto file = Fixture(c.file);
        Document document(file);
        ASSERT_NE(document.doc, nullptr);
        PNODE context = nullptr;
        if (!c.context.empty()) {
            int code = -1;
            auto contexts = SelectAll(document.doc, nullptr, c.context, &code);
            // Selecting nothing gives XD_NOT_FOUND, so after XD_OK there is at least one node and
            // front() is valid.
            ASSERT_EQ(code, XD_OK);
            context = contexts.front();
            // Only the first match serves as context; the other handles are given back right away.
            for (size_t i = 1; i < contexts.size(); ++i) DeleteNode(contexts[i]);
        }
        int code = -1;
        auto nodes = SelectAll(document.doc, context, c.expression, &code);
        ASSERT_EQ(code, XD_OK);
        // The loop pairs nodes by position, so it makes sense only once the counts agree.
        ASSERT_EQ(static_cast<int>(nodes.size()), XmllintCount(file, c.oracle));
        for (size_t i = 0; i < nodes.size(); ++i) {
            // XPath positions start at 1, hence i + 1. The parentheses make the position count
            // over the whole result: "(//medianame_item)[2]" is the second in the document, while
            // "//medianame_item[2]" would be the second within each parent.
            std::string nth = "(" + c.oracle + ")[" + std::to_string(i + 1) + "]";
            // name() keeps the prefix as the document writes it, so this also checks that the
            // library returns qualified names.
            EXPECT_EQ(Text(GetElementName, nodes[i]), Xmllint(file, "name(" + nth + ")")) << i;
            // string() of an element joins the text of all its descendants, and of an attribute
            // gives its value; GetElementValue has to do the same for both.
            EXPECT_EQ(Text(GetElementValue, nodes[i]), Xmllint(file, "string(" + nth + ")")) << i;
            DeleteNode(nodes[i]);
        }
        if (context != nullptr) DeleteNode(context);
    }
}

// "//name" and paths of plain names ("a/b", "/a/b", "a/@b") are answered
// without XPath; in parentheses they go through XPath. Both must give the same code
// and nodes, none included.
TEST(XmlSelectionTest, ByNameAnywhereAsXPathGivesIt)
{
    struct Case {
        const char* file;
        const char* context;  // selects the context element; empty: the document
        const char* expression;
    };
    // Several cases must come out empty in both ways. The document node has no attributes, so
    // "@default" without a context finds none, and XPath does not count a namespace declaration as
    // an attribute, so "/cmd/@xmlns" finds none either. A relative path without a context starts
    // at the document, which makes "medium" the same as "/medium".
    const Case cases[] = {
        {"capability.xml", "", "//papertype_info"},  // only in namespaces: none
        {"capability.xml", "", "//other"},           // in the default namespace it declares
        {"capability.xml", "", "//cmd"},
        {"medium.xml", "", "//medianame_item"},
        {"medium.xml", "", "//format_version"},
        {"medium.xml", "", "//absent"},
        {"medium.xml", "", "/medium/printcolormode"},
        {"medium.xml", "", "medium/medianame_list/medianame_item"},
        {"medium.xml", "", "medium"},
        // Children of several parents, in document order.
        {"medium.xml", "/medium", "printcolormode/print_purpose/printquality_rgb/availableresolution"},
        {"medium.xml", "/medium/printcolormode[1]", "print_purpose"},
        // From any context, "/" starts at the document.
        {"medium.xml", "/medium/printcolormode[2]", "/medium/format_version"},
        {"medium.xml", "/medium/printcolormode[2]", "medianame_list"},
        {"capability.xml", "", "/cmd/other"},  // in a namespace: none
        {"capability.xml", "", "/cmd/other/papertype_info"},
        {"capability.xml", "/cmd", "nested"},
        // A last step of an attribute in no namespace.
        {"medium.xml", "", "/medium/availableinputbinid/@default"},
        {"medium.xml", "/medium/printcolormode[1]", "print_purpose/printquality_rgb/availableresolution/@default"},
        {"medium.xml", "/medium/printcolormode[1]", "@type"},
        {"medium.xml", "", "/medium/@absent"},
        {"medium.xml", "", "@default"},
        {"capability.xml", "", "/cmd/@xmlns"},
    };
    for (const auto& [file, contextPath, expression] : cases) {
        SCOPED_TRACE(std::string(contextPath) + " " + expression);
        Document document(Fixture(file));
        ASSERT_NE(document.doc, nullptr);
        PNODE context = nullptr;
        if (*contextPath != '\0') {
            int code = -1;
            auto contexts = SelectAll(document.doc, nullptr, contextPath, &code);
            ASSERT_EQ(code, XD_OK);
            // The context path has to name one element exactly, so there is no doubt which one
            // both selections start from.
            ASSERT_EQ(contexts.size(), 1u);
            context = contexts.front();
        }
        int fastCode = -1;
        int xpathCode = -1;
        auto fast = SelectAll(document.doc, context, expression, &fastCode);
        // Parentheses do not change what an expression selects: "//cmd" and "(//cmd)" mean the
        // same, so any difference comes from the way it was answered.
        auto xpath = SelectAll(document.doc, context, "(" + std::string(expression) + ")", &xpathCode);
        // Compared with each other and not with XD_OK, as some cases select nothing. Both vectors
        // are then empty and the loop below does not run.
        EXPECT_EQ(fastCode, xpathCode);
        ASSERT_EQ(fast.size(), xpath.size());
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(Text(GetElementName, fast[i]), Text(GetElementName, xpath[i])) << i;
            EXPECT_EQ(Text(GetElementValue, fast[i]), Text(GetElementValue, xpath[i])) << i;
            DeleteNode(fast[i]);
            // The two selections return separate handles even where they stand for the same node,
            // so both are deleted.
            DeleteNode(xpath[i]);
        }
        if (context != nullptr) DeleteNode(context);
    }
}

TEST(XmlSelectionTest, CountsAndStoresAtMostTheCapacity)
{
    Document document(Fixture("medium.xml"));
    unsigned int count = 0;
    // With no array and capacity 0, count receives the number of all matches.
    ASSERT_EQ(SelectNodes(document.doc, "//medianame_item", nullptr, 0, &count), XD_OK);
    EXPECT_EQ(count, 3u);
    PNODE nodes[2] = {};
    // With an array, count receives the number stored: 2 of the 3 matches. A short array is no
    // error, so only the earlier counting call tells the caller that something was left out.
    ASSERT_EQ(SelectNodes(document.doc, "//medianame_item", nodes, 2, &count), XD_OK);
    EXPECT_EQ(count, 2u);
    // The second item in document order, which shows that the array is filled from the front of
    // the selection.
    EXPECT_EQ(Text(GetElementValue, nodes[1]), "光沢写真用紙");
    for (PNODE node : nodes) DeleteNode(node);
}

TEST(XmlSelectionTest, ReportsNothingSelectedAndBadExpressionsApart)
{
    Document document(Fixture("capability.xml"));
    struct Case {
        const char* expression;
        int code;
    };
    const Case cases[] = {
        {"/medium", XD_NOT_FOUND},
        {"/cmd/contents", XD_NOT_FOUND},        // namespaced elements need their namespace
        {"//Head_Height_Name", XD_NOT_FOUND},   // element names match exactly
        {"/cmd/[", XD_BAD_PARAMETER},
        {"/cmd/nope:contents", XD_BAD_PARAMETER},  // unbound prefix
        {"count(//*)", XD_BAD_PARAMETER},          // not a node set
        {"", XD_BAD_PARAMETER},
    };
    for (const auto& c : cases) {
        // Starts at 99 so that the check for 0 proves the library resets the count on failure too,
        // and a caller never goes on with a stale number.
        unsigned int count = 99;
        EXPECT_EQ(SelectNodes(document.doc, c.expression, nullptr, 0, &count), c.code) << c.expression;
        EXPECT_EQ(count, 0u) << c.expression;
    }
    unsigned int count = 0;
    // Each call leaves out one required argument: the document, the expression, the place for the
    // count. A null node array is not among them, as it just asks for counting.
    EXPECT_EQ(SelectNodes(nullptr, "/cmd", nullptr, 0, &count), XD_BAD_PARAMETER);
    EXPECT_EQ(SelectNodes(document.doc, nullptr, nullptr, 0, &count), XD_BAD_PARAMETER);
    EXPECT_EQ(SelectNodes(document.doc, "/cmd", nullptr, 0, nullptr), XD_BAD_PARAMETER);
}

TEST(XmlSelectionTest, XPathInterfaceSelectsWithDeclaredPrefixes)
{
    auto file = Fixture("capability.xml");
    XPHANDLE doc = nullptr;
    XPHANDLE root = nullptr;
    ASSERT_EQ(xpCreateDoc(&doc, &root, file.c_str(), 0, 0, 0), XD_OK);
    // Another prefix than the document's, bound to the same namespace.
    std::string declarations = "xmlns:u='" + kCommon + "'  xmlns:v=\"urn:unused\"";
    // The declarations mix both kinds of quotes, have two spaces between them and include a prefix
    // the expression does not use; all of this must be accepted. The document writes ulvo where
    // the expression has u, so the match must go by namespace and not by prefix.
    XPHANDLE first = xpXPathSelectNodes(doc, "/cmd/u:contents/u:param_set/u:head_height_name", declarations.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(xpGetLastError(doc), XD_OK);
    // The wildcards step over the namespaced parents, so xmllint needs no prefix here.
    std::string oracle = "/cmd/*/*/*[local-name()='head_height_name']";
    ASSERT_EQ(xpListGetCount(first), XmllintCount(file, oracle));
    int index = 1;
    // The first item stands for the whole list, and following xpListGetNext to null visits it in
    // order. index moves along with it from 1, as XPath counts.
    for (XPHANDLE item = first; item != nullptr; item = xpListGetNext(item), ++index) {
        // The record is only read through this pointer; the test does not free it.
        const XPNODE* record = nullptr;
        ASSERT_EQ(xpReadNode(item, &record), XD_OK);
        std::string nth = "(" + oracle + ")[" + std::to_string(index) + "]";
        EXPECT_STREQ(record->name, Xmllint(file, "name(" + nth + ")").c_str());
        EXPECT_STREQ(record->value, Xmllint(file, "string(" + nth + ")").c_str());
        // Must hold before attributes[0] is read, so it ends the test on failure.
        ASSERT_EQ(record->attributeCount, 1);
        EXPECT_STREQ(record->attributes[0].name, "head_height");
        EXPECT_STREQ(record->attributes[0].value, Xmllint(file, "string(" + nth + "/@head_height)").c_str());
    }

    // The root item serves as context and as the document.
    XPHANDLE relative = xpXPathSelectNodes(root, ".//u:papertype_info", declarations.c_str());
    EXPECT_EQ(xpListGetCount(relative), XmllintCount(file, "/cmd//*[local-name()='papertype_info' and "
                                                           "namespace-uri()='" + kCommon + "']"));
    // A null list can mean no match or a failure, and only xpGetLastError tells which. SelectNodes
    // differs: there, no match has its own code, XD_NOT_FOUND.
    EXPECT_EQ(xpXPathSelectNodes(root, "//nothing", nullptr), nullptr);
    EXPECT_EQ(xpGetLastError(root), XD_OK);  // empty, not failed
    // The earlier calls declared u, this one does not: declarations hold for a single call.
    EXPECT_EQ(xpXPathSelectNodes(doc, "/cmd/u:contents", nullptr), nullptr);
    EXPECT_NE(xpGetLastError(doc), XD_OK);  // unbound prefix
    // Nor does an earlier question's declaration bind it for a later one
    // that the XPath engine itself evaluates.
    EXPECT_NE(xpXPathSelectNodes(doc, "/cmd/u:contents[1]", declarations.c_str()), nullptr);
    // The same expression has just succeeded with declarations, so the missing binding is the only
    // reason left for it to fail. The position [1] keeps it from being a path of plain names.
    EXPECT_EQ(xpXPathSelectNodes(doc, "/cmd/u:contents[1]", nullptr), nullptr);
    EXPECT_NE(xpGetLastError(doc), XD_OK);
    // The declaration lacks "xmlns:" and is refused, even though "/cmd" needs no prefix at all.
    EXPECT_EQ(xpXPathSelectNodes(doc, "/cmd", "ulvo=\"urn:x\""), nullptr);
    EXPECT_EQ(xpGetLastError(doc), XD_BAD_PARAMETER);
    // The root item is accepted for closing as well; this is the only close, and doc must not be
    // used after it.
    EXPECT_EQ(xpCloseDoc(root), XD_OK);
}

}  // namespace

// The documents this end writes go on the wire byte for byte as the XML
// library's indented dump of the same tree wrote them, and what that tree
// refused is refused. The tree writer below is the oracle: every document
// is written both ways and compared.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "outside/transport/wire_document.h"
#include "outside/xmlpxd/xml_engine.h"

namespace {

using ulvowire::Attribute;
using ulvowire::Binding;
using ulvowire::Document;
using ulvowire::Element;
using ulvowire::WriteResult;

// libxml2 takes its strings as unsigned char. This is a cast and not a copy, so the text has to
// outlive the call it is passed to.
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Frees the document with the nodes linked into it, so an early return from TreeWrite() also
// releases a tree that is only half built.
struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// Returns false for a name that is not a qualified name and for the reserved xmlns, be it the
// prefix or the whole name. Without a colon the prefix comes back empty, which AddToTree() takes
// as "no prefix to look up".
bool SplitName(const std::string& name, std::string& prefix, std::string& local)
{
    // This check sees the name up to a NUL, while the search for the colon covers the whole
    // string. "a\0:b" therefore passes as "a" and is then split at the colon behind the NUL; the
    // lookup later sees the prefix as "a".
    if (!xmlpxd::IsQualifiedName(name.c_str())) return false;
    const size_t colon = name.find(':');
    if (colon == std::string::npos) {
        prefix.clear();
        local = name;
        return name != "xmlns";
    }
    prefix = name.substr(0, colon);
    local = name.substr(colon + 1);
    return prefix != "xmlns";
}

// Adds the element and everything below it, and stops at the first refusal. The order of the
// checks is part of the expected result, since the writer's code is compared with this one: depth,
// name, prefix and text of the element, then its attributes, then its children. A document with
// two faults reports the one met first.
WriteResult AddToTree(xmlDocPtr doc, xmlNodePtr parent, const Element& element, size_t depth)
{
    // Parameters start at depth 1, so 64 nested elements pass and the 65th is refused.
    if (depth > 64) return WriteResult::kTooDeep;
    std::string prefix, local;
    if (!SplitName(element.name, prefix, local)) return WriteResult::kBadName;
    xmlNsPtr ns = nullptr;
    // The search starts at the parent because the node does not exist yet. Nothing below the root
    // declares a namespace here, so the root's declarations and the built-in xml prefix are what
    // it can find.
    if (!prefix.empty() && (ns = xmlSearchNs(doc, parent, X(prefix.c_str()))) == nullptr)
        return WriteResult::kUnboundPrefix;
    // The text check stops at a NUL, so the lengths are compared too: "a\0b" has size 3 but
    // strlen() 1 and is refused.
    if (!xmlpxd::IsXmlText(element.value.c_str()) || element.value.size() != std::strlen(element.value.c_str()))
        return WriteResult::kBadText;
    // With a null namespace xmlNewChild() gives the child its parent's, which is why an unprefixed
    // element inside vxn:outer is written as vxn:inner. The content is left null because this
    // function would read entity references in it; the text is added separately as plain
    // characters.
    xmlNodePtr node = xmlNewChild(parent, ns, X(local.c_str()), nullptr);
    // An empty value adds no text node. The text goes in before the children, so in mixed content
    // it stands first.
    if (!element.value.empty())
        xmlNodeAddContentLen(node, X(element.value.c_str()), static_cast<int>(element.value.size()));
    for (const Attribute& attribute : element.attributes) {
        std::string attributePrefix, attributeLocal;
        if (!SplitName(attribute.name, attributePrefix, attributeLocal)) return WriteResult::kBadName;
        xmlNsPtr attributeNs = nullptr;
        if (!attributePrefix.empty() && (attributeNs = xmlSearchNs(doc, node, X(attributePrefix.c_str()))) == nullptr)
            return WriteResult::kUnboundPrefix;
        if (!xmlpxd::IsXmlText(attribute.value.c_str()) ||
            attribute.value.size() != std::strlen(attribute.value.c_str()))
            return WriteResult::kBadText;
        // Compares the local name and the URI, not the prefix. With a and b both bound to urn:x,
        // a:k and b:k are the same attribute and the second is refused, while k and vxn:k may
        // stand side by side.
        if (xmlHasNsProp(node, X(attributeLocal.c_str()), attributeNs != nullptr ? attributeNs->href : nullptr) !=
            nullptr)
            return WriteResult::kBadName;
        xmlNewNsProp(node, attributeNs, X(attributeLocal.c_str()), X(attribute.value.c_str()));
    }
    // The partly built tree is left as it is on a refusal; TreeWrite() owns it and frees it.
    for (const Element& child : element.children)
        if (WriteResult result = AddToTree(doc, node, child, depth + 1); result != WriteResult::kOk) return result;
    return WriteResult::kOk;
}

// The document as a tree of the XML library, dumped indented.
WriteResult TreeWrite(const Document& document, std::string& out)
{
    // Checked before anything else, so a bad service or operation is reported even if a binding or
    // parameter is bad too.
    if (!xmlpxd::IsXmlText(document.service.c_str()) || !xmlpxd::IsXmlText(document.operation.c_str()))
        return WriteResult::kBadText;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(X("1.0")));
    // The root is made without a namespace, since its own one has to be declared on a node that
    // already exists. It is declared and then set just below, which gives the root the ulvo
    // prefix.
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X(document.root.c_str()), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    const std::string ulvoUri = ulvowire::UlvoNamespaceUri();
    xmlNsPtr ulvo = xmlNewNs(root, X(ulvoUri.c_str()), X("ulvo"));
    xmlSetNs(root, ulvo);
    for (const Binding& binding : document.bindings) {
        // The first binding of a prefix wins, and ulvo is already taken. The search also finds xml
        // without a declaration, so such a binding is skipped here and does not reach the checks
        // below. A skipped binding is not checked at all, not even for an empty URI.
        if (binding.prefix == "ulvo" || xmlSearchNs(doc.get(), root, X(binding.prefix.c_str())) != nullptr) continue;
        if (!xmlpxd::IsQualifiedName(binding.prefix.c_str()) || binding.prefix.find(':') != std::string::npos ||
            binding.prefix == "xmlns" || binding.prefix == "xml" || binding.uri.empty() ||
            !xmlpxd::IsXmlText(binding.uri.c_str()))
            return WriteResult::kBadName;
        xmlNewNs(root, X(binding.uri.c_str()), X(binding.prefix.c_str()));
    }
    // Service before operation: attributes are dumped in the order in which they were added, and
    // the comparison is by bytes.
    xmlNewProp(root, X("service"), X(document.service.c_str()));
    xmlNewProp(root, X("operation"), X(document.operation.c_str()));
    xmlNodePtr paramSet = xmlNewChild(root, ulvo, X("param_set"), nullptr);
    for (const Element& element : document.params)
        if (WriteResult result = AddToTree(doc.get(), paramSet, element, 1); result != WriteResult::kOk) return result;
    xmlChar* text = nullptr;
    int size = 0;
    // The last argument asks for indentation. The library allocates the text, so it is copied and
    // then released with xmlFree(). Since `out` is set nowhere else, a refusal above leaves it as
    // it was.
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    xmlFree(text);
    return WriteResult::kOk;
}

// Bindings passed by the caller replace the default one and are not added to it, so a document
// with its own list has no vxn unless it names it.
Document Request(std::vector<Element> params, std::vector<Binding> bindings = {{"vxn", "urn:vendor"}})
{
    Document document;
    document.root = "request";
    document.service = "media";
    document.operation = "SendData";
    document.params = std::move(params);
    document.bindings = std::move(bindings);
    return document;
}

// Replaces the attributes the element had. Together with WithChildren() it lets a whole document
// be written as one expression in the table.
Element WithAttributes(Element element, std::vector<Attribute> attributes)
{
    element.attributes = std::move(attributes);
    return element;
}

Element WithChildren(Element element, std::vector<Element> children)
{
    element.children = std::move(children);
    return element;
}

// Built from the inside out: the leaf comes first and is wrapped levels - 1 times, so Nested(3,
// "x") is two empty elements around one that holds "x". One level or fewer gives the leaf alone.
// The outer elements carry no text, as text would make the content mixed and end the indentation.
Element Nested(int levels, const std::string& leafValue)
{
    Element element("ulvo:n", leafValue);
    for (int i = 1; i < levels; ++i) element = WithChildren(Element("ulvo:n", ""), {element});
    return element;
}

// Runs both writers on the same document and compares the result codes, then the bytes. The output
// strings start with a marker so that a refusal which had already written something would be
// noticed.
void ExpectSameAsTree(const Document& document, const std::string& what)
{
    std::string expected = "untouched";
    std::string written = "untouched";
    const WriteResult treeResult = TreeWrite(document, expected);
    const WriteResult result = ulvowire::WriteDocument(document, written);
    EXPECT_EQ(result, treeResult) << what;
    if (treeResult == WriteResult::kOk)
        EXPECT_EQ(written, expected) << what;
    else
        EXPECT_EQ(written, "untouched") << what << ": a refused document leaves the output alone";
}

TEST(WireWriter, WritesTheBytesOfTheIndentedTreeDump)
{
    const Element plain("ulvo:format", "pop_header");
    struct Case {
        const char* name;
        Document document;
    };
    // The table holds no expected text or result; TreeWrite() decides both. A case that ends up
    // refused for another reason than its name says would still pass, so a new case should differ
    // from a good document in one point. Nested(64, "") and Nested(65, "") are the two sides of
    // the depth limit.
    const Case cases[] = {
        {"no parameters", Request({})},
        {"plain parameters", Request({plain, Element("ulvo:datasize", "14848"), Element("vxn:tca", "7")})},
        {"an empty element and an empty attribute",
         Request({Element("ulvo:continue", ""), WithAttributes(Element("ulvo:a", ""), {{"kind", ""}})})},
        {"markup and line ends in text", Request({Element("ulvo:t", "a<b>&c\r\nd\t\"'e")})},
        {"markup and white space in attributes",
         Request({WithAttributes(Element("ulvo:t", "x"), {{"q", "a<b>&c\r\nd\t\"'e"}, {"vxn:k", " 1 "}})})},
        {"text beyond ASCII", Request({WithAttributes(Element("ulvo:name", "Papier \xc3\xa9pais \xe2\x80\x94 A4"),
                                                      {{"label", "\xe7\xb4\x99"}})})},
        {"an unprefixed element is in its parent's namespace",
         Request({Element("bare", "1"), WithChildren(Element("vxn:outer", ""), {Element("inner", "2")})})},
        {"nested elements are indented",
         Request({WithChildren(Element("ulvo:list", ""),
                               {WithChildren(Element("ulvo:item", ""), {Element("ulvo:k", "1"), Element("ulvo:v", "")}),
                                Element("ulvo:item", "2")})})},
        {"text beside elements is written as it stands, to the element's end",
         Request({WithChildren(Element("ulvo:mixed", "lead"),
                               {WithChildren(Element("ulvo:c", ""), {Element("ulvo:d", "1"), Element("ulvo:e", "")}),
                                Element("ulvo:f", "")}),
                  WithChildren(Element("ulvo:after", ""), {Element("ulvo:g", "3")})})},
        {"indentation stops growing 30 levels down", Request({Nested(40, "deep")})},
        {"the xml prefix is always bound",
         Request({WithAttributes(Element("xml:space", "1"), {{"xml:lang", "en"}})}, {{"xml", "urn:ignored"}})},
        {"bindings: ulvo and repeated prefixes are left out, the rest declared in order",
         Request({Element("a:x", "1"), Element("b:y", "2")},
                 {{"ulvo", "urn:other"}, {"a", "urn:a"}, {"a", "urn:a2"}, {"b", "urn:a"}})},
        {"a URI with a double quote", Request({}, {{"q", "urn:\"q\""}})},
        {"a URI with both quotes", Request({}, {{"q", "urn:\"q'"}})},
        {"one name in two namespaces", Request({WithAttributes(Element("ulvo:t", ""), {{"k", "1"}, {"vxn:k", "2"}})})},
        {"deepest nesting taken", Request({Nested(64, "")})},
        {"names of every plain character", Request({WithAttributes(Element("_a.b-9:Z_.-0", "1"), {{"a:xmlns", "2"}})},
                                                   {{"_a.b-9", "urn:p"}, {"a", "urn:a"}})},
        {"names beyond ASCII", Request({WithAttributes(Element("\xc3\xa9t\xc3\xa9", "1"), {{"\xc3\xa9", "2"}})})},
        {"a NUL inside a name", Request({Element(std::string("ulvo:a\0b", 8), "1")})},
        {"a NUL before a colon", Request({Element(std::string("a\0:b", 4), "1")})},
        // Refused, each as the tree refused it.
        {"nesting too deep", Request({Nested(65, "")})},
        {"an unbound element prefix", Request({plain, Element("zz:x", "1")})},
        {"an unbound attribute prefix", Request({WithAttributes(Element("ulvo:t", ""), {{"zz:k", "1"}})})},
        {"a bad element name", Request({Element("1x", "1")})},
        {"a local name that starts with a digit", Request({Element("ulvo:1x", "1")})},
        {"a name that ends in a colon", Request({Element("ulvo:", "1")})},
        {"a name that starts with a colon", Request({Element(":x", "1")})},
        {"two colons", Request({Element("ulvo::x", "1")})},
        {"two colons apart", Request({Element("ulvo:x:y", "1")})},
        {"an attribute name that starts with a digit", Request({WithAttributes(Element("ulvo:t", ""), {{"1k", "1"}})})},
        {"an xmlns-prefixed attribute", Request({WithAttributes(Element("ulvo:t", ""), {{"xmlns:k", "urn:k"}})})},
        {"an xmlns element", Request({Element("xmlns:x", "1")})},
        {"an xmlns attribute", Request({WithAttributes(Element("ulvo:t", ""), {{"xmlns", "urn:x"}})})},
        {"a control character", Request({Element("ulvo:t", "a\x01")})},
        {"a NUL inside a value", Request({Element("ulvo:t", std::string("a\0b", 3))})},
        {"bytes that are not UTF-8", Request({WithAttributes(Element("ulvo:t", ""), {{"k", "\xff"}})})},
        {"one attribute twice", Request({WithAttributes(Element("ulvo:t", ""), {{"k", "1"}, {"k", "2"}})})},
        {"one attribute twice through two prefixes of one URI",
         Request({WithAttributes(Element("ulvo:t", ""), {{"a:k", "1"}, {"b:k", "2"}})}, {{"a", "urn:x"}, {"b", "urn:x"}})},
        {"a bad binding prefix", Request({}, {{"1a", "urn:a"}})},
        {"an empty binding URI", Request({}, {{"a", ""}})},
        {"a binding named xmlns", Request({}, {{"xmlns", "urn:a"}})},
        {"a bad operation", [] {
             // Request() has no parameter for the operation, so this one is changed after the
             // document is made.
             Document document = Request({});
             document.operation = "Get\x02";
             return document;
         }()},
    };
    for (const Case& c : cases) ExpectSameAsTree(c.document, c.name);

    Document answer = Request({plain});
    // The other root name, and an ampersand that has to be escaped in an attribute of the root,
    // which Request() never sets.
    answer.root = "answer";
    answer.service = "a&b";
    ExpectSameAsTree(answer, "an answer, with markup in its service");
}

// Documents made at random from names, texts and shapes near the edges
// above: no tree and no refusal that the cases missed.
TEST(WireWriter, RandomDocumentsMatchTheTree)
{
    // The fixed seed makes a failing round come again in the next run of the same build, so its
    // number in the message is enough to find it.
    std::mt19937 random(20261218);
    // Every fourth document may hold a name or a text that is refused.
    bool refusable = false;
    // The last entry of each list is the refused one: zz is not bound, and \x01 is not allowed in
    // XML. pick() depends on this, so new entries belong before it.
    const std::vector<std::string> names = {"ulvo:a", "vxn:b", "c", "xml:lang", "q:d", "ulvo:f", "zz:e"};
    const std::vector<std::string> texts = {"", "1", "a b", "<&>", "\r\n\t", "\"'", "\xc3\xa9", "x\x01"};
    const auto pick = [&](const std::vector<std::string>& from) {
        // The upper bound is inclusive. Of the seven names, indexes 0 to 6 are open when refusals
        // are wanted and 0 to 5 otherwise. Two attributes picked with the same name are still
        // refused in any round.
        return from[std::uniform_int_distribution<size_t>(0, from.size() - (refusable ? 1 : 2))(random)];
    };
    // A std::function because the lambda calls itself, which it can do through the captured
    // reference to this variable.
    std::function<Element(int)> make = [&](int depth) {
        Element element(pick(names), random() % 3 == 0 ? pick(texts) : "");
        for (int i = static_cast<int>(random() % 3); i > 0; --i) element.attributes.push_back({pick(names), pick(texts)});
        // Parameters are made at depth 1 and children are added below depth 5, so the nesting ends
        // at five levels, far from the limit of 64. With two children at most, the documents also
        // stay small.
        if (depth < 5)
            for (int i = static_cast<int>(random() % 3); i > 0; --i) element.children.push_back(make(depth + 1));
        return element;
    };
    for (int round = 0; round < 400; ++round) {
        refusable = round % 4 == 0;
        std::vector<Element> params;
        for (int i = static_cast<int>(random() % 4); i > 0; --i) params.push_back(make(1));
        // Both prefixes stand for one URI, so the names meet a tree in which a namespace can be
        // found under either of two prefixes.
        ExpectSameAsTree(Request(std::move(params), {{"vxn", "urn:vendor"}, {"q", "urn:vendor"}}),
                         "round " + std::to_string(round));
    }
}

// Whatever it wrote before, the keeping writer gives what WriteDocument()
// gives for the same document; each change to a kept one is seen.
TEST(WireWriter, AKeptTextIsOnlyGivenForTheDocumentItWasWrittenFrom)
{
    // The base that the cases below vary: one list of 300 items, each with an attribute and two
    // children, so that there is a place to change at the start, in the middle and at the very
    // end.
    Document large;
    large.root = "answer";
    large.service = "media";
    large.operation = "GetCapability";
    large.bindings = {{"vxn", "urn:vendor"}};
    Element list("ulvo:list", "");
    for (int i = 0; i < 300; ++i) {
        Element item("ulvo:item", "");
        item.attributes.push_back({"id", "{KEY-" + std::to_string(i) + "}"});
        item.children.emplace_back("ulvo:visible", "ON");
        item.children.emplace_back("vxn:sum", "1A2B");
        list.children.push_back(item);
    }
    large.params.push_back(list);
    // Works on a copy, so `large` stays as it is and a case differs from it by its own change
    // alone.
    const auto changed = [&](const std::function<void(Document&)>& change) {
        Document document = large;
        change(document);
        return document;
    };
    struct Case {
        const char* name;
        Document document;
    };
    // The order matters, as the writer carries something over from one case to the next. The large
    // document returns after a refused one and after a small one. In the case of the value, the
    // last child of the last item goes from 1A2B to 1A2C: same length, and as late in the document
    // as a change can be.
    const Case cases[] = {
        {"a large document", large},
        {"the same again", large},
        {"a value", changed([](Document& d) { d.params[0].children[299].children[1].value = "1A2C"; })},
        {"an attribute", changed([](Document& d) { d.params[0].children[7].attributes[0].value = "{X}"; })},
        {"an attribute more", changed([](Document& d) { d.params[0].attributes.push_back({"n", "1"}); })},
        {"a name", changed([](Document& d) { d.params[0].children[0].children[0].name = "ulvo:shown"; })},
        {"an element less", changed([](Document& d) { d.params[0].children.pop_back(); })},
        {"the operation", changed([](Document& d) { d.operation = "GetStatus"; })},
        {"the service", changed([](Document& d) { d.service = "print"; })},
        {"the root", changed([](Document& d) { d.root = "request"; })},
        {"a binding's URI", changed([](Document& d) { d.bindings[0].uri = "urn:other"; })},
        {"an unbound prefix", changed([](Document& d) { d.params[0].children[3].name = "zz:item"; })},
        {"the first again", large},
        {"a small document", changed([](Document& d) { d.params[0].children.resize(1); })},
        {"after a small one", large},
    };
    // Shared by the whole table, since a new writer would have no earlier text to give by mistake.
    ulvowire::KeepingWriter writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        const WriteResult result = ulvowire::WriteDocument(c.document, expected);
        std::string text = "stale";
        ASSERT_EQ(writer.Write(c.document, text), result);
        // For a refused document the result code alone is compared; what `text` then holds is left
        // open here.
        if (result == WriteResult::kOk) {
            EXPECT_EQ(text, expected);
        }
    }
    // An unchanged copy must count as the same document, so the comparison has to go by content
    // and not by where the elements are stored.
    EXPECT_TRUE(ulvowire::SameDocument(large, changed([](Document&) {})));
}

}  // namespace

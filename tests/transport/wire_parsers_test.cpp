// The parsers of what a printer sends: message heads and answer documents
// are outside input, so everything this framing never produces is refused,
// and the limits hold at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside/transport/wire_document.h"
#include "outside/transport/wire_message.h"

namespace {

using ulvowire::MessageHead;

// The caller gives the start line first, then the headers. Each entry gets its own CR LF, and one
// more CR LF makes the blank line that ends a head, so {"HTTP/1.1 200 OK"} becomes "HTTP/1.1 200
// OK\r\n\r\n". Nothing is checked or escaped here, which lets a case pass a folded line or a
// control character through unchanged.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string head;
    for (const std::string& line : lines) head += line + "\r\n";
    return head + "\r\n";
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The refused heads are mostly a good head with one thing wrong, so that a refusal points at one
// rule. Keep that when adding a case: a head with two faults would still be refused if one of the
// two checks were lost.
TEST(WireHead, ResponseHeadsAreReadStrictly)
{
    struct Case {
        const char* name;
        std::string head;
        bool accepted;
    };
    // A head without this line is refused, as the case without Content-Length shows, so a case
    // about something else has to carry it or it would test the wrong rule. The value 10 also sets
    // the edge for the document length: 11 document bytes cannot fit in a body of 10.
    const std::string length = "Content-Length: 10";
    // The first entry is read again by index after the loop, so it has to stay first. The case
    // with the bare line feed is spelled out by hand because Lines() would put a CR LF after the
    // length.
    const Case cases[] = {
        {"the framing's own head", ulvowire::FormatResponseHead(200, 7, 3, 42, true), true},
        {"a tab in the reason", Lines({"HTTP/1.1 200 O\tK", length}), true},
        {"another version", Lines({"HTTP/1.0 200 OK", length}), false},
        {"a status that is not three digits", Lines({"HTTP/1.1 2x0 OK", length}), false},
        {"a status below 100", Lines({"HTTP/1.1 099 OK", length}), false},
        {"no Content-Length", Lines({"HTTP/1.1 200 OK"}), false},
        {"two Content-Lengths", Lines({"HTTP/1.1 200 OK", length, length}), false},
        {"a signed length", Lines({"HTTP/1.1 200 OK", "Content-Length: +10"}), false},
        {"a length of 20 digits", Lines({"HTTP/1.1 200 OK", "Content-Length: " + Repeat("1", 20)}), false},
        {"chunked", Lines({"HTTP/1.1 200 OK", length, "Transfer-Encoding: chunked"}), false},
        {"a document longer than the body", Lines({"HTTP/1.1 200 OK", length, "Ulvo-Document-Length: 11"}), false},
        {"two exchange numbers", Lines({"HTTP/1.1 200 OK", length, "Ulvo-Exchange: 1", "Ulvo-Exchange: 1"}), false},
        {"a folded line", Lines({"HTTP/1.1 200 OK", length, "X-Note: a", " b"}), false},
        {"a line without colon", Lines({"HTTP/1.1 200 OK", length, "nonsense"}), false},
        {"a control character", Lines({"HTTP/1.1 200 OK", length, std::string("X-Note: a\x01")}), false},
        {"a bare line feed", "HTTP/1.1 200 OK\r\n" + length + "\n\r\n\r\n", false},
        {"64 header lines", Lines([&] {
             // The Content-Length line counts as a header and the status line does not: 1 + 63 =
             // 64, the largest number accepted.
             std::vector<std::string> lines{"HTTP/1.1 200 OK", length};
             for (int i = 0; i < 63; ++i) lines.push_back("X-N: 1");
             return lines;
         }()),
         true},
        {"65 header lines", Lines([&] {
             // One more than the case above: 1 + 64 = 65 header lines.
             std::vector<std::string> lines{"HTTP/1.1 200 OK", length};
             for (int i = 0; i < 64; ++i) lines.push_back("X-N: 1");
             return lines;
         }()),
         false},
    };
    for (const Case& c : cases) {
        MessageHead head;
        EXPECT_EQ(ulvowire::ParseResponseHead(c.head, head), c.accepted) << c.name;
    }

    // Acceptance alone would not show that the numbers land in the right fields. The head was
    // formatted with 7 document bytes, 3 data bytes, exchange 42 and the close flag; the four
    // small numbers in it all differ, so swapped fields would be noticed.
    MessageHead head;
    ASSERT_TRUE(ulvowire::ParseResponseHead(cases[0].head, head));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.documentLength, 7u);
    EXPECT_EQ(head.DataLength(), 3u);
    EXPECT_EQ(head.exchange, 42u);
    EXPECT_TRUE(head.close);
}

// A good request is read first, with its target and host compared, and then request lines that
// break the three-part form are refused.
TEST(WireHead, RequestLineIsOneMethodOneTargetOneVersion)
{
    MessageHead head;
    ASSERT_TRUE(ulvowire::ParseRequestHead(ulvowire::FormatRequestHead("a b/c", "h:80", 5, 0, 9), head));
    // The blank becomes %20 and the slash %2F, so the name "a b/c" stays one path segment after
    // /ulvo/ and cannot split the request line or add a level to the path.
    EXPECT_EQ(head.target, "/ulvo/a%20b%2Fc");
    EXPECT_EQ(head.host, "h:80");
    // In order: a blank that makes four parts, a missing target, a character that no method may
    // hold, a DEL in the target, and another version. The headers are the same good Content-Length
    // for all five, so the request line alone decides.
    for (const char* line : {"POST /ulvo/a b HTTP/1.1", "POST HTTP/1.1", "PO(ST /ulvo/x HTTP/1.1",
                                    "POST /ulvo/x\x7f HTTP/1.1", "POST /ulvo/x HTTP/2"}) {
        EXPECT_FALSE(ulvowire::ParseRequestHead(Lines({line, "Content-Length: 0"}), head)) << line;
    }
}

// ---- documents ----

const std::string kAnswerOpen = "<ulvo:answer xmlns:ulvo='" + ulvowire::UlvoNamespaceUri() +
                                "' service='print' operation='GetStatus'><ulvo:param_set>";
// Closes the two elements that kAnswerOpen leaves open. Cases also put their own end and start
// tags between the two constants: "</ulvo:param_set><ulvo:param_set>" there makes two parameter
// sets in one well-formed answer.
const std::string kAnswerClose = "</ulvo:param_set></ulvo:answer>";

// The elements go in as they are, without escaping, so a case can place broken markup, entities or
// stray text inside an otherwise good parameter set.
std::string Answer(const std::string& elements)
{
    return kAnswerOpen + elements + kAnswerClose;
}

// The innermost element holds the text "x": Nested(2) is <ulvo:n><ulvo:n>x</ulvo:n></ulvo:n>.
// Inside Answer() the depth is therefore the number of levels below the parameter set, which is
// how the depth limit counts.
std::string Nested(int depth)
{
    return Repeat("<ulvo:n>", depth) + "x" + Repeat("</ulvo:n>", depth);
}

// The names run a0, a1, a2 and so on, all different, so that a refusal comes from the number of
// attributes and not from a repeated name. A count of 256 ends at a255.
std::string WithAttributes(int count)
{
    std::string element = "<ulvo:a";
    for (int i = 0; i < count; ++i) element += " a" + std::to_string(i) + "='v'";
    return element + "/>";
}

// Gives the verdict alone and drops the document. No bindings are known to the parse, and without
// a second argument the default limits hold.
bool Parses(const std::string& bytes, const ulvowire::ParseLimits& limits = {})
{
    ulvowire::Document document;
    return ulvowire::ParseDocument(bytes, ulvowire::kAnswerRoot, {}, limits, document);
}

// The table runs with the default limits, at whose edges 32 levels and 256 attributes still pass.
// The node and byte limits are then tried with small values, which keeps those documents short.
TEST(WireDocument, HostileAnswersAreRefused)
{
    const std::string ok = "<ulvo:response>OK</ulvo:response>";
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    // The DTD cases include one that declares nothing but an element, beside those with entities:
    // a document type is refused as such, whether or not anything in it is used. The answers with
    // an external file or address would otherwise make a parser look outside the document.
    const Case cases[] = {
        {"a plain answer", Answer(ok), true},
        {"with declaration and comments", "<?xml version='1.0' encoding='UTF-8'?><!-- c -->" + Answer(ok + "<!-- c -->"),
         true},
        {"an internal DTD", "<!DOCTYPE ulvo:answer [<!ELEMENT a ANY>]>" + Answer(ok), false},
        {"an entity expanded in a value",
         "<!DOCTYPE ulvo:answer [<!ENTITY e 'x'>]>" + Answer("<ulvo:response>&e;</ulvo:response>"), false},
        {"nested entities",
         "<!DOCTYPE ulvo:answer [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>" +
             Answer("<ulvo:response>&b;&b;&b;</ulvo:response>"),
         false},
        {"an external entity",
         "<!DOCTYPE ulvo:answer [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>" + Answer("<ulvo:r>&x;</ulvo:r>"), false},
        {"an external DTD", "<!DOCTYPE ulvo:answer SYSTEM 'http://127.0.0.1:1/d.dtd'>" + Answer(ok), false},
        {"an undeclared entity", Answer("<ulvo:response>&nbsp;</ulvo:response>"), false},
        {"another encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>" + Answer(ok), false},
        {"bytes that are not UTF-8", Answer("<ulvo:response>\xff\xfe</ulvo:response>"), false},
        {"not well-formed", Answer("<ulvo:response>OK"), false},
        {"a request where an answer belongs",
         "<ulvo:request xmlns:ulvo='" + ulvowire::UlvoNamespaceUri() + "'><ulvo:param_set/></ulvo:request>", false},
        {"the root in another namespace", "<ulvo:answer xmlns:ulvo='urn:x'><ulvo:param_set/></ulvo:answer>", false},
        {"two parameter sets", kAnswerOpen + "</ulvo:param_set><ulvo:param_set>" + kAnswerClose, false},
        {"text beside the parameter set", kAnswerOpen + "</ulvo:param_set>text<ulvo:param_set>" + kAnswerClose, false},
        {"no parameter set",
         "<ulvo:answer xmlns:ulvo='" + ulvowire::UlvoNamespaceUri() + "'></ulvo:answer>", false},
        {"text between parameters", Answer(ok + "loose" + ok), false},
        {"32 levels below the parameter set", Answer(Nested(32)), true},
        {"33 levels", Answer(Nested(33)), false},
        {"256 attributes on an element", Answer(WithAttributes(256)), true},
        {"257 attributes", Answer(WithAttributes(257)), false},
        {"nothing at all", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Parses(c.bytes), c.accepted) << c.name;

    ulvowire::ParseLimits small;
    // Four elements fill the limit exactly, so neither their text nor the root and the parameter
    // set count towards it. Three elements with one attribute each make 3 + 3 = 6 nodes and are
    // too many, although three elements alone would pass.
    small.maxNodes = 4;
    EXPECT_TRUE(Parses(Answer(Repeat(ok, 4)), small));
    EXPECT_FALSE(Parses(Answer(Repeat(ok, 5)), small)) << "more elements than the limit";
    EXPECT_FALSE(Parses(Answer(Repeat("<ulvo:a x='1'/>", 3)), small)) << "attributes count as nodes";
    // Back to the defaults first, or the node limit of 4 would still apply beside the byte limit.
    small = {};
    // The limit is the exact size of the answer, so the size itself is allowed. The blank added
    // below stands inside the parameter set, where it does no harm to the form; its one byte is
    // what goes over.
    small.maxBytes = Answer(ok).size();
    EXPECT_TRUE(Parses(Answer(ok), small));
    EXPECT_FALSE(Parses(Answer(ok + " "), small)) << "one byte beyond the size limit";
}

// The sender may choose its prefixes freely, so callers need names they can compare against fixed
// strings. This checks how a prefix is replaced in the three situations: the protocol's own
// namespace, one the caller knows, and one nobody named.
TEST(WireDocument, NamesComeFromNamespacesNotFromThePrintersPrefixes)
{
    // The sender's prefixes a and v are deliberately unlike the names expected below, and q stands
    // for a namespace that is not given to the parser. The last parameter has no prefix, and no
    // default namespace is declared.
    const std::string bytes = "<a:answer xmlns:a='" + ulvowire::UlvoNamespaceUri() +
                              "' xmlns:v='urn:vendor' xmlns:q='urn:other' service='print' operation='GetStatus'>"
                              "<a:param_set><a:status q:kind='1'>idle</a:status><v:tca>7</v:tca><plain>p</plain>"
                              "</a:param_set></a:answer>";
    ulvowire::Document document;
    // The one known binding says that urn:vendor is to be called vxn, whatever the document calls
    // it; v:tca therefore comes out as vxn:tca.
    ASSERT_TRUE(ulvowire::ParseDocument(bytes, ulvowire::kAnswerRoot, {{"vxn", "urn:vendor"}}, {}, document));
    ASSERT_EQ(document.params.size(), 3u);
    EXPECT_EQ(document.params[0].name, "ulvo:status");
    // urn:other is not among the known bindings, so it gets a generated prefix and the sender's q
    // is lost.
    EXPECT_EQ(document.params[0].attributes[0].name, "ns1:kind");
    EXPECT_EQ(document.params[1].name, "vxn:tca");
    EXPECT_EQ(document.params[2].name, "plain");
    EXPECT_EQ(document.service, "print");
    // The generated prefix is of use only together with its URI, so the document has to carry the
    // pair. It stands second, at index 1.
    ASSERT_EQ(document.bindings.size(), 2u);
    EXPECT_EQ(document.bindings[1].prefix, "ns1");
    EXPECT_EQ(document.bindings[1].uri, "urn:other");
}

// Written apart from the library's own comparison, so that a fault in it is not shared.
bool EqualTrees(const std::vector<ulvowire::Element>& a, const std::vector<ulvowire::Element>& b)
{
    // With both ends given, std::equal also compares the lengths, so a missing or extra element
    // makes the trees unequal instead of reading past the shorter one. Order counts for elements
    // and for attributes. The recursion ends at elements without children, as two empty ranges are
    // equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.value == y.value && EqualTrees(x.children, y.children) &&
               std::equal(x.attributes.begin(), x.attributes.end(), y.attributes.begin(), y.attributes.end(),
                          [](const auto& p, const auto& q) { return p.name == q.name && p.value == q.value; });
    });
}

void ExpectSameDocument(const ulvowire::Document& a, const ulvowire::Document& b)
{
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.service, b.service);
    EXPECT_EQ(a.operation, b.operation);
    EXPECT_TRUE(EqualTrees(a.params, b.params));
    // The sizes have to match before the loop, which indexes b by the size of a. A failed ASSERT
    // leaves this function alone; the calling test goes on with its next step.
    ASSERT_EQ(a.bindings.size(), b.bindings.size());
    for (size_t i = 0; i < a.bindings.size(); ++i) {
        EXPECT_EQ(a.bindings[i].prefix, b.bindings[i].prefix);
        EXPECT_EQ(a.bindings[i].uri, b.bindings[i].uri);
    }
}

// Whatever it parsed before, the keeping parser gives what a parse of the
// same bytes with the same root, bindings and limits gives.
TEST(WireDocument, AKeptDocumentIsOnlyGivenForWhatItWasParsedFrom)
{
    // Many small items, to make the answer large enough to be kept. Each has three elements and
    // one attribute, so 400 items and the list around them make 400 * 4 + 1 = 1601 nodes, a number
    // the node limit below relies on.
    std::string items;
    for (int i = 0; i < 400; ++i)
        items += "<ulvo:item id='" + std::to_string(i) + "'><v:flag>ON</v:flag><ulvo:sum>1A2B</ulvo:sum></ulvo:item>";
    const std::string open = "<ulvo:answer xmlns:ulvo='" + ulvowire::UlvoNamespaceUri() +
                             "' xmlns:v='urn:vendor' service='media' operation='GetCapability'><ulvo:param_set>";
    const std::string large = open + "<ulvo:list>" + items + "</ulvo:list></ulvo:param_set></ulvo:answer>";
    // If the answer fell short of this size, the parser would have no reason to keep it and the
    // cases below would pass without testing anything. Whoever shortens the items has to keep this
    // true.
    ASSERT_GE(large.size(), ulvowire::KeepingParser::kKeptFromBytes);
    std::string changed = large;
    // The first 1A2B becomes 2A2B. The length stays the same, so a comparison by size alone would
    // wrongly give the kept document.
    changed[changed.find("1A2B")] = '2';
    // Without the last '>' the root's end tag is incomplete and the parse fails, while the bytes
    // are still a prefix of the large answer.
    const std::string cut = large.substr(0, large.size() - 1);
    const std::vector<ulvowire::Binding> vendor{{"vxn", "urn:vendor"}};
    ulvowire::ParseLimits fewNodes;
    // Less than the 1601 nodes of the large answer, so the same bytes that were accepted before
    // have to be refused under these limits.
    fewNodes.maxNodes = 1000;
    struct Case {
        const char* name;
        std::string bytes;
        std::string_view root;
        std::vector<ulvowire::Binding> known;
        ulvowire::ParseLimits limits;
    };
    // The order is part of the test, as each case meets what the ones before left in the parser. A
    // case that changes one input follows others with the same bytes, and the unchanged answer
    // returns after a refused parse and after a broken one. Sorting or removing entries can take
    // away the very step that a later case checks.
    const Case cases[] = {
        {"a large answer", large, ulvowire::kAnswerRoot, vendor, {}},
        {"the same again", large, ulvowire::kAnswerRoot, vendor, {}},
        {"without the vendor's binding", large, ulvowire::kAnswerRoot, {}, {}},
        {"a binding's other prefix", large, ulvowire::kAnswerRoot, {{"vnd", "urn:vendor"}}, {}},
        {"fewer nodes allowed", large, ulvowire::kAnswerRoot, vendor, fewNodes},
        {"as a request", large, ulvowire::kRequestRoot, vendor, {}},
        {"the first again", large, ulvowire::kAnswerRoot, vendor, {}},
        {"one value changed", changed, ulvowire::kAnswerRoot, vendor, {}},
        {"cut short", cut, ulvowire::kAnswerRoot, vendor, {}},
        {"after a broken one", large, ulvowire::kAnswerRoot, vendor, {}},
        {"a small answer", Answer("<ulvo:response>OK</ulvo:response>"), ulvowire::kAnswerRoot, vendor, {}},
    };
    // One parser for the whole table. A new one per case would have nothing kept and could not
    // give a wrong document.
    ulvowire::KeepingParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ulvowire::Document parsed;
        // The expected result is not written in the table: a plain parse of the same input, which
        // keeps nothing, supplies the verdict and the document.
        const bool expected = ulvowire::ParseDocument(c.bytes, c.root, c.known, c.limits, parsed);
        // Something left from before must not show through.
        ulvowire::Document kept;
        kept.service = "stale";
        kept.params.emplace_back("ulvo:stale", "x");
        // The comparison after this runs for refused input too. The stale service and parameter
        // must then be gone as well, since the plain parse started from an empty document.
        ASSERT_EQ(parser.Parse(c.bytes, c.root, c.known, c.limits, kept), expected);
        ExpectSameDocument(kept, parsed);
    }
}

// What the direct reading gives is what the tree gives; whatever it leaves,
// the tree decides. `direct` asks that the direct reading take the bytes.
void ExpectTreesVerdict(const std::string& bytes, const std::vector<ulvowire::Binding>& known,
                        const ulvowire::ParseLimits& limits, bool direct)
{
    // The tree's result is the reference for both comparisons below: first the direct reading
    // alone, then ParseDocument(), which chooses between the two.
    ulvowire::Document tree;
    const bool parsed = ulvowire::ParseDocumentWithTree(bytes, ulvowire::kAnswerRoot, known, limits, tree);
    ulvowire::Document read;
    const bool taken = ulvowire::ParseDocumentDirectly(bytes, ulvowire::kAnswerRoot, known, limits, read);
    // With `direct` false nothing is asked here, not even that the bytes are left to the tree.
    // Taking them is still fine as long as the tree accepts them and gives the same document.
    if (direct) {
        EXPECT_TRUE(taken) << "left to the tree";
    }
    if (taken) {
        // Stops here on a wrong acceptance, since comparing against the document of a refused
        // parse would only add misleading failures.
        ASSERT_TRUE(parsed) << "taken directly, refused by the tree";
        ExpectSameDocument(read, tree);
    }
    ulvowire::Document either;
    // Checked for refused bytes as well: the combined parse has to give the tree's verdict, and
    // the document must match what the tree's parse left behind.
    ASSERT_EQ(ulvowire::ParseDocument(bytes, ulvowire::kAnswerRoot, known, limits, either), parsed);
    ExpectSameDocument(either, tree);
}

// An XML declaration counts as one only at the very first byte. With a blank in front of it, as
// one case below has it, the document is not well-formed, although a blank before the root alone
// is allowed.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A document with every shape the writer gives: nested, empty and mixed
// elements, attributes, the vendor's prefix and each escaped character.
std::string WrittenAnswer()
{
    // Built as a document and written by WriteDocument(), not typed as text, so that the cases
    // follow the writer's real layout if that changes.
    ulvowire::Document document;
    document.root = std::string(ulvowire::kAnswerRoot);
    document.service = "media";
    document.operation = "GetCapability";
    document.bindings = {{"vxn", ulvowire::VendorNamespaceUri()}};
    document.params.emplace_back("ulvo:response", "OK");
    document.params.emplace_back("vxn:time", "1797600338");
    ulvowire::Element list("ulvo:list", "");
    for (int i = 0; i < 3; ++i) {
        ulvowire::Element item("ulvo:item", "");
        item.attributes.push_back({"id", "m-" + std::to_string(i)});
        item.children.emplace_back("ulvo:visible", "ON");
        item.children.emplace_back("vxn:sum", "1A2B");
        list.children.push_back(std::move(item));
    }
    // Text and a child element in one parent give mixed content. The text and the attribute below
    // hold the markup characters, both quotes, a tab and both line end characters, which need
    // different escapes in text and in attributes. The closing "]]" is close to the sequence
    // "]]>", which text may not contain.
    ulvowire::Element odd("ulvo:odd", "a<b>c&d\"e'f\r\n\tg ]]");
    odd.attributes.push_back({"vxn:note", "q\"<>&'\n\r\t z"});
    odd.children.emplace_back("ulvo:inner", "x");
    list.children.push_back(std::move(odd));
    list.children.emplace_back("ulvo:empty", "");
    document.params.push_back(std::move(list));
    std::string text;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ulvowire::WriteDocument(document, text), ulvowire::WriteResult::kOk);
    return text;
}

TEST(WireDocument, TheDirectReadingGivesTheTreesDocumentOrLeavesIt)
{
    const std::vector<ulvowire::Binding> vendor{{"vxn", ulvowire::VendorNamespaceUri()}};
    const std::string ulvo = ulvowire::UlvoNamespaceUri();
    const std::string open = "<ulvo:answer xmlns:ulvo='" + ulvo + "' service='s' operation='o'><ulvo:param_set>";
    // Like Answer(), but with the root of this test, which has short service and operation values.
    // The vendor's namespace is not declared in it, so a case that needs one declares it itself.
    const auto answer = [&](const std::string& elements) { return open + elements + kAnswerClose; };
    struct Case {
        const char* name;
        std::string bytes;
        bool direct;
    };
    // The last column says whether the direct reading must take the bytes, not whether they are
    // valid: a comment or UTF-8 text is good XML and still has false. The verdict itself comes
    // from the tree. In the NUL case the explicit length, 8 + 3 + 9 = 20, keeps the string from
    // ending at the NUL.
    const Case cases[] = {
        {"as written", WrittenAnswer(), true},
        {"no declaration, single quotes", answer("<ulvo:r a='1'>OK</ulvo:r>"), true},
        {"an empty parameter set", "<ulvo:answer xmlns:ulvo='" + ulvo + "'><ulvo:param_set/></ulvo:answer>", true},
        {"blanks around names and values", answer("<ulvo:r  a = \"1\"\tb\n=\n'2' >OK</ulvo:r  ><ulvo:e />"), true},
        {"references of each kind", answer("<ulvo:r a='&#x41;&#65;&lt;&amp;lt;&#9;&#10;&#13;'>&quot;&apos;&#x7e;&#38;</ulvo:r>"), true},
        {"a default namespace", answer("<r xmlns='urn:d'><s/></r><t/>"), true},
        {"a prefix declared below the root", answer("<p:r xmlns:p='urn:p' p:a='1'><p:s/></p:r>"), true},
        {"a prefix bound again below", answer("<ulvo:r xmlns:ulvo='urn:other'><ulvo:s/></ulvo:r><ulvo:t/>"), true},
        {"foreign namespaces in order", answer("<ulvo:r xmlns:b='urn:b' xmlns:a='urn:a' a:x='1' b:y='2'><b:s/></ulvo:r>"), true},
        {"the vendor's namespace under another prefix",
         answer("<v:r xmlns:v='" + ulvowire::VendorNamespaceUri() + "'>1</v:r>"), true},
        {"mixed content", answer("<ulvo:r> a <ulvo:s/> b </ulvo:r>"), true},
        {"blank text between elements", answer("<ulvo:r>\n <ulvo:s/>&#10;</ulvo:r>"), true},
        {"an attribute named like a declaration", answer("<ulvo:r xmlnsx='1' xmlns.y='2'/>"), true},
        {"one name in two namespaces", answer("<ulvo:r xmlns:a='urn:a' a:n='1' n='2'/>"), true},
        {"the root's own attributes", "<ulvo:answer xmlns:ulvo='" + ulvo + "' xmlns:q='urn:q' q:service='x' other='y' "
                                      "operation='o'><ulvo:param_set q:z='1'/></ulvo:answer>", true},
        {"a comment", answer("<ulvo:r><!-- c -->OK</ulvo:r>"), false},
        {"CDATA", answer("<ulvo:r><![CDATA[<x>]]></ulvo:r>"), false},
        {"a processing instruction", answer("<ulvo:r><?p x?></ulvo:r>"), false},
        {"a DOCTYPE", "<!DOCTYPE ulvo:answer>" + answer(""), false},
        {"a carriage return", answer("<ulvo:r>a\rb</ulvo:r>"), false},
        {"a line feed in an attribute", answer("<ulvo:r a='x\ny'/>"), false},
        {"UTF-8 text", answer("<ulvo:r>\xc3\xa9</ulvo:r>"), false},
        {"bytes that are not UTF-8", answer("<ulvo:r>\xff</ulvo:r>"), false},
        {"a NUL", answer(std::string("<ulvo:r>a\0b</ulvo:r>", 20)), false},
        {"a control character", answer("<ulvo:r>\x01</ulvo:r>"), false},
        {"a control character by reference", answer("<ulvo:r>&#1;</ulvo:r>"), false},
        {"a reference beyond ASCII", answer("<ulvo:r>&#xe9;</ulvo:r>"), false},
        {"a reference without digits", answer("<ulvo:r>&#;</ulvo:r>"), false},
        {"a reference without its end", answer("<ulvo:r>&amp</ulvo:r>"), false},
        {"an undeclared entity", answer("<ulvo:r>&nbsp;</ulvo:r>"), false},
        {"]]> in text", answer("<ulvo:r>a]]>b</ulvo:r>"), false},
        {"< in an attribute", answer("<ulvo:r a='<'/>"), false},
        {"an undeclared prefix", answer("<x:r/>"), false},
        {"an undeclared attribute prefix", answer("<ulvo:r x:a='1'/>"), false},
        {"an attribute twice", answer("<ulvo:r a='1' a='2'/>"), false},
        {"an attribute twice through two prefixes",
         answer("<ulvo:r xmlns:a='urn:a' xmlns:b='urn:a' a:n='1' b:n='2'/>"), false},
        {"a prefix declared twice", answer("<ulvo:r xmlns:a='urn:a' xmlns:a='urn:b'/>"), false},
        {"an empty namespace", answer("<a:r xmlns:a=''/>"), false},
        {"the default namespace undone", answer("<r xmlns='urn:d'><s xmlns=''/></r>"), false},
        {"a relative namespace", answer("<a:r xmlns:a='rel'/>"), false},
        {"a namespace that is no URI", answer("<a:r xmlns:a='urn:a b'/>"), false},
        {"the xml prefix", answer("<ulvo:r xml:lang='en'/>"), false},
        {"the xmlns namespace", answer("<a:r xmlns:a='http://www.w3.org/2000/xmlns/'/>"), false},
        {"a name beyond ASCII", answer("<ulvo:r\xc3\xa9/>"), false},
        {"a name with two colons", answer("<ulvo:r:s/>"), false},
        {"no blank before an attribute", answer("<ulvo:r a='1'b='2'/>"), false},
        {"an unquoted value", answer("<ulvo:r a=1/>"), false},
        {"mismatched tags", answer("<ulvo:r></ulvo:s>"), false},
        {"an end tag longer than its start", answer("<ulvo:r></ulvo:rs>"), false},
        {"an unclosed element", open + "<ulvo:r>" + kAnswerClose, false},
        {"text at the root", "<ulvo:answer xmlns:ulvo='" + ulvo + "'>x<ulvo:param_set/></ulvo:answer>", false},
        {"text in the parameter set", answer("x<ulvo:r/>"), false},
        {"no parameter set", "<ulvo:answer xmlns:ulvo='" + ulvo + "'/>", false},
        {"two parameter sets", open + "</ulvo:param_set><ulvo:param_set>" + kAnswerClose, false},
        {"a request", "<ulvo:request xmlns:ulvo='" + ulvo + "'><ulvo:param_set/></ulvo:request>", false},
        {"the root in another namespace", "<ulvo:answer xmlns:ulvo='urn:x'><ulvo:param_set/></ulvo:answer>", false},
        {"something after the root", answer("") + "<x/>", false},
        {"text after the root", answer("") + "x", false},
        {"blanks after the root", answer("") + "\n \n", true},
        {"blanks before the root", " \n" + answer(""), true},
        {"blanks before the declaration", " " + kDeclaration + answer(""), false},
        {"another declaration", "<?xml version='1.0'?>" + answer(""), false},
        {"a declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + answer(""), false},
        {"a byte order mark", "\xef\xbb\xbf" + answer(""), false},
        {"32 levels", answer(Nested(32)), true},
        {"33 levels", answer(Nested(33)), false},
        {"256 attributes", answer(WithAttributes(256)), true},
        {"257 attributes", answer(WithAttributes(257)), false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTreesVerdict(c.bytes, vendor, {}, c.direct);
        // The same bytes again with no known binding, so that the vendor's namespace has to be
        // named as a foreign one. Here agreement is enough, whichever way the bytes are read.
        ExpectTreesVerdict(c.bytes, {}, {}, false);
    }

    ulvowire::ParseLimits small;
    // Both readings have to count alike at the edge: four bare elements, or two elements with one
    // attribute each, make 4 nodes and pass, and one more bare element makes 5.
    small.maxNodes = 4;
    const std::string r = "<ulvo:r/>";
    ExpectTreesVerdict(answer(Repeat(r, 4)), {}, small, true);
    ExpectTreesVerdict(answer(Repeat(r, 5)), {}, small, false);
    ExpectTreesVerdict(answer(Repeat("<ulvo:r x='1'/>", 2)), {}, small, true);
    ExpectTreesVerdict(answer(Repeat("<ulvo:r x='1'/>", 2) + r), {}, small, false);
    small = {};
    // Far above the 32 levels of the default, with 250 levels inside the raised limit. The direct
    // reading may take this or leave it; what counts is that the result is the tree's.
    small.maxDepth = 300;
    ExpectTreesVerdict(answer(Nested(250)), {}, small, false);
    small = {};
    // The exact size must still be read directly; one blank more goes over the limit.
    small.maxBytes = answer(r).size();
    ExpectTreesVerdict(answer(r), {}, small, true);
    ExpectTreesVerdict(answer(r + " "), {}, small, false);
}

// Every byte of a written answer replaced, dropped or cut at: the near
// misses of the direct reading's subset.
TEST(WireDocument, TheDirectReadingAgreesWithTheTreeNearTheWritersLayout)
{
    // The vendor's binding is the one the written answer uses, so the undamaged text is within the
    // direct reading's subset and the damage alone moves it out.
    const std::vector<ulvowire::Binding> vendor{{"vxn", ulvowire::VendorNamespaceUri()}};
    const std::string written = WrittenAnswer();
    const std::string replacements("<>&;#/=:'\" \n\rxX]!?\0\x80\xc3", 20);
    for (size_t at = 0; at < written.size(); ++at) {
        SCOPED_TRACE(at);
        for (char c : replacements) {
            // A fresh copy for each replacement, so that one byte at most differs from the written
            // text. Where the byte already is the replacement, the text is simply unchanged.
            std::string bytes = written;
            bytes[at] = c;
            ExpectTreesVerdict(bytes, vendor, {}, false);
        }
        // At the last position the second part starts at the end of the string, which substr()
        // allows and answers with an empty string. The cut below goes from the empty text, at
        // position 0, up to the text without its last byte.
        ExpectTreesVerdict(written.substr(0, at) + written.substr(at + 1), vendor, {}, false);
        ExpectTreesVerdict(written.substr(0, at), vendor, {}, false);
        // A failed ASSERT inside ExpectTreesVerdict() does not end this test. Without this line
        // one fault could be reported again at a great many positions.
        if (HasFailure()) return;
    }
}

}  // namespace

/*
 * Checks how a response filter searches the documents of an answer, how it hands them back to the
 * transport, and how received data is saved to a file. A filter test scripts one answer into a
 * fake transport, runs a single exchange through a session and attaches the resulting documents,
 * so the searches run over nodes as the transport lays them out. Those nodes belong to the
 * response, so pointers taken from a filter hold only while the filter keeps it. The session must
 * be initialized before an exchange and must outlive the filters attached to it. The writer tests
 * need no transport: they use a temporary directory and inject write errors by path.
 */
#include "src/ulvoseq/response_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "src/morlet/morlet_mng.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/plain_exchange.h"

namespace {

using faketransport::Answer;
using faketransport::CapturedLog;
using faketransport::Document;
using faketransport::Element;
using faketransport::FakeTransport;
using faketransport::Node;
using faketransport::Reply;
using ::testing::ElementsAre;

// A transport session that answers one command with `answer`; the filter
// under test takes its documents.
class FilterTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use the session
    // without checking it again.
    void SetUp() override
    {
        TransportConnectData data{};
        data.portType = 1;
        ASSERT_TRUE(morlet_.Initialize(&data, 1, "print", "GetStatus"));
    }

    // The answer has to be scripted before the exchange, which uses it at once. A failed assertion
    // leaves just this helper, not the calling test; the filter then stays as it was and the
    // caller's own checks report the trouble.
    void Exchange(const Answer& answer, CResponseFilter& filter)
    {
        fake_.On("", answer);
        auto exchanged = faketransport::PlainExchange(morlet_);
        ASSERT_EQ(exchanged.code, 0);
        // The session goes along with the documents because the filter later gives the array back
        // through it.
        filter.AttachResponse(exchanged.documents, exchanged.count, &morlet_);
    }

    static Answer Documents(std::vector<Document> documents)
    {
        Answer answer;
        answer.documents = std::move(documents);
        return answer;
    }

    // Declared before the session and so destroyed after it: the session still finds the fake when
    // it ends.
    FakeTransport fake_;
    CMorletMng morlet_;
};

TEST_F(FilterTest, ResponseResultAndDetail)
{
    struct Case {
        std::string response;  // empty: no "ulvo:response"
        std::optional<std::string> detail;
        int result;
        uint32_t detailCode;
    };
    // The result and the detail code are worked out independently. The result text is matched
    // without regard to case, and any other text gives kResponseOther. A detail that is missing or
    // empty gives 15 whatever the result is, while an unknown one gives 1: "NG" with "Bogus"
    // yields kResponseNg and 1.
    const Case cases[] = {
        {"ok", std::nullopt, kResponseOk, 15},
        {"Ng", "suspended", kResponseNg, 20},
        {"NG", "", kResponseNg, 15},
        {"NG", std::nullopt, kResponseNg, 15},
        {"NG", "Bogus", kResponseNg, 1},
        {"maybe", std::nullopt, kResponseOther, 15},
        {"", std::nullopt, kResponseAbsent, 15},
    };
    for (const Case& c : cases) {
        CResponseFilter filter;
        std::vector<Node> more;
        // The element is added only when the case has a detail, which keeps a missing element
        // apart from one that is present but empty.
        if (c.detail) more.push_back(Element("ulvo:response_detail", *c.detail));
        Exchange(faketransport::Respond(Reply(c.response, more)), filter);
        EXPECT_EQ(filter.GetResponseResult(), c.result) << c.response;
        EXPECT_EQ(filter.GetResponseDetailCode(), c.detailCode) << c.response;
    }
}

TEST(ResponseDetailTest, Table)
{
    // Case is ignored, as "notsupportoperation" and "WAKEUP" show, and a null text counts as an
    // empty one. "NotStart", "IllegalOperation", "AlreadyStart" and "Sleeping" give 1, the same
    // code an unknown text gets, so a caller cannot tell these apart by number.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 15}, {"ParameterError", 16}, {"NotSupportService", 25}, {"notsupportoperation", 25},
        {"NotStart", 1}, {"IllegalJobID", 23}, {"IllegalOperation", 1}, {"AuthenticationError", 17},
        {"AuthenticationSettingRequired", 18}, {"OutOfRange", 19}, {"Suspended", 20}, {"DeviceUseOtherJob", 21},
        {"AlreadyStart", 1}, {"WAKEUP", 22}, {"Initializing", 28}, {"ShuttingDown", 29}, {"Sleeping", 1},
        {nullptr, 15},
    };
    for (auto [text, code] : cases) EXPECT_EQ(ResponseDetailCode(text), code) << (text ? text : "(none)");
}

TEST_F(FilterTest, ElementSearchAcrossDocuments)
{
    // The status lies two levels below a top-level element, so a search that looked at the top
    // level alone would miss it and find "busy" in the second document instead.
    Node info("ulvo:printer_info", std::nullopt);
    info.Child(Node("ulvo:unit", std::nullopt).Child(Element("ulvo:status", "idle")));
    Document first = Reply("OK", {Element("ulvo:jobID", "00000042"), info});
    Document second = Reply("NG", {Element("ulvo:status", "busy")});
    CResponseFilter filter;
    Exchange(Documents({first, second}), filter);

    EXPECT_STREQ(filter.GetElementValue("ulvo:status"), "idle");  // any depth; the first document wins
    EXPECT_STREQ(filter.GetElementValue("ULVO:STATUS"), "idle");
    EXPECT_STREQ(filter.GetJobId(), "00000042");
    EXPECT_EQ(filter.GetResponseResult(), kResponseOk);
    EXPECT_EQ(filter.GetElementValue("ulvo:none"), nullptr);
    EXPECT_EQ(filter.GetResponseCount(), 2u);
    // The out pointer may be null when just the code is wanted.
    EXPECT_EQ(filter.FindElement(nullptr, "ulvo:none", nullptr, nullptr), kElementNotFound);

    PairList pairs;
    // The index picks one document, here the second, and its top-level elements come out in
    // document order.
    filter.CollectTopLevelPairs(&pairs, 1);
    EXPECT_THAT(pairs, ElementsAre(std::pair<std::string, std::string>{"ulvo:response", "NG"},
                                   std::pair<std::string, std::string>{"ulvo:status", "busy"}));
    filter.CollectTopLevelPairs(&pairs, 2);  // beyond the count: nothing
    EXPECT_EQ(pairs.size(), 2u);
    // The list covers the first document's top level: the result, the job identifier and
    // ulvo:printer_info make 3. With both documents it would be 5.
    ASSERT_EQ(filter.BuildNodeList(), 0u);
    ASSERT_NE(filter.GetNodeList(), nullptr);
    EXPECT_EQ(filter.GetNodeList()->size(), 3u);
    EXPECT_EQ((*filter.GetNodeList())[2].second, "");  // a null value counts as empty

    // Unlike the node list, the map spans every depth and both documents: three top-level nodes,
    // the unit and the status of the first, plus two nodes of the second, make 7. Its keys are
    // node addresses, so the lookups need pointers into the filter's response, not the nodes the
    // test built.
    auto parents = filter.BuildParentMap();
    const transport_node_t* top = &filter.GetResponseNode(0)->params[2];
    const transport_node_t* unit = &top->children[0];
    EXPECT_EQ(parents.at(top), nullptr);
    EXPECT_EQ(parents.at(unit), top);
    EXPECT_EQ(parents.at(&unit->children[0]), unit);
    EXPECT_EQ(parents.size(), 7u);

    // A filter without a response gives a code of its own, distinct from an element that was
    // searched for and not found.
    CResponseFilter empty;
    EXPECT_EQ(empty.FindElement(nullptr, "ulvo:status", nullptr, nullptr), kNoResponse);
    EXPECT_EQ(empty.GetResponseResult(), kResponseAbsent);
}

TEST_F(FilterTest, MatchingByChildOrAttribute)
{
    // Two elements share a name, so only the extra condition can tell them apart. That condition
    // may be met by an attribute or by a child element.
    Node first("ulvo:media", std::nullopt);
    first.Attribute("id", "007").Child(Element("ulvo:name", "Gloss"));
    Node second("ulvo:media", "second");
    second.Attribute("id", "abc");
    CResponseFilter filter;
    Exchange(faketransport::Respond(Reply("OK", {first, second})), filter);

    struct Case {
        const char* childName;
        const char* childValue;
        int code;
        const char* value;  // of the element found; "(null)" for a null value
    };
    // For "ID" and "abc" the search passes over the first ulvo:media, whose id is "007", and goes
    // on to the second. Values are compared as text, not as numbers.
    const Case cases[] = {
        {"id", "007", kElementFound, "(null)"},
        {"ID", "abc", kElementFound, "second"},  // names ignore case
        {"id", "7", kElementNotFound, ""},       // a leading zero differs
        {"id", "ABC", kElementNotFound, ""},     // values do not ignore case
        {"ulvo:name", "Gloss", kElementFound, "(null)"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a pointer that is set afterwards comes from this search.
        const transport_node_t* element = nullptr;
        ASSERT_EQ(filter.FindElement(&element, "ulvo:media", c.childName, c.childValue), c.code)
            << c.childName << "=" << c.childValue;
        if (c.code == kElementFound) {
            ASSERT_NE(element, nullptr);
            EXPECT_STREQ(element->value != nullptr ? element->value : "(null)", c.value);
        }
    }
    // Without a name the result element is looked for.
    const transport_node_t* element = nullptr;
    EXPECT_EQ(filter.FindMatchingElement(&filter.GetResponseNode(0)->params[0], &element, nullptr, nullptr, nullptr),
              kElementFound);
    EXPECT_STREQ(element->value, "OK");
    // A null start node is answered as not found.
    EXPECT_EQ(filter.FindMatchingElement(nullptr, &element, "x", nullptr, nullptr), kElementNotFound);
    EXPECT_STREQ(filter.FindDescendantValue(&filter.GetResponseNode(0)->params[1], "ulvo:name"), "Gloss");
}

TEST_F(FilterTest, CollectionOrder)
{
    // The name occurs as an attribute, on the node itself, in a grandchild and in a child, so the
    // order of the result shows the path of the search.
    Node root("vxn:item", "root");
    root.Attribute("vxn:item", "attribute");
    root.Child(Node("vxn:group", std::nullopt).Child(Element("VXN:ITEM", "deep")));
    root.Child(Element("vxn:item", "child"));
    CResponseFilter filter;
    Exchange(faketransport::Respond(Reply("", {root})), filter);
    const transport_node_t* element = &filter.GetResponseNode(0)->params[0];

    std::vector<std::string> values;
    for (const transport_node_t* node : CollectElementsByName(element, "vxn:item")) values.push_back(node->value);
    // A node's attributes come first, then the node, then its children depth first: "deep" sits
    // inside the earlier child and so comes before "child". The names are matched without regard
    // to case.
    EXPECT_THAT(values, ElementsAre("attribute", "root", "deep", "child"));

    values.clear();
    for (const transport_node_t* node : CollectElementNodesByName(element, "vxn:item")) values.push_back(node->value);
    // The second collector walks the same way but leaves attributes out.
    EXPECT_THAT(values, ElementsAre("root", "deep", "child"));

    EXPECT_TRUE(CollectElementsByName(element, nullptr).empty());
    EXPECT_TRUE(CollectElementsByName(nullptr, "vxn:item").empty());
}

TEST_F(FilterTest, ElementsWithoutAttributeArraysAreNotSearched)
{
    Document document = Reply("OK");
    // A search that includes attributes passes over a node whose attribute array is null, so the
    // result reads as absent although the document says "OK". The collector that ignores
    // attributes still finds the node.
    document.nullAttributeArrays = true;
    CResponseFilter filter;
    Exchange(faketransport::Respond(document), filter);
    EXPECT_TRUE(CollectElementsByName(&filter.GetResponseNode(0)->params[0], "ulvo:response").empty());
    EXPECT_EQ(filter.GetResponseResult(), kResponseAbsent);
    EXPECT_EQ(CollectElementNodesByName(&filter.GetResponseNode(0)->params[0], "ulvo:response").size(), 1u);
}

TEST_F(FilterTest, ApplicationDataOfAllDocuments)
{
    Document first = Reply("OK");
    first.appData = "0123456789";
    Document second = Reply("OK");
    Document third = Reply("OK");
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    third.appData = std::string("\0ab", 3);
    CResponseFilter filter;
    Exchange(Documents({first, second, third}), filter);
    uint32_t size = 0;
    auto data = filter.GetApplicationData(&size);
    ASSERT_NE(data, nullptr);
    // The data is joined in document order and a document without any adds nothing: 10 + 0 + 3 =
    // 13 bytes.
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), std::string("0123456789\0ab", 13));
    EXPECT_EQ(filter.GetApplicationData(nullptr), nullptr);

    // Another filter reads them as its secondary documents.
    CResponseFilter reader;
    // The reader has no documents of its own and borrows the other filter's; passing null lets go
    // of them, and its count falls back to 0.
    reader.SetExtraResponse(&filter);
    EXPECT_EQ(reader.GetResponseCount(), 3u);
    EXPECT_EQ(reader.GetApplicationData(&size)[0], '0');
    reader.SetExtraResponse(nullptr);
    EXPECT_EQ(reader.GetResponseCount(), 0u);
}

TEST_F(FilterTest, ResponsesAreFreedThroughTheTransport)
{
    {
        // The inner block ends the filter before the final counts are taken, so they include what
        // its destructor gives back.
        CResponseFilter filter;
        Exchange(faketransport::Ok(), filter);
        EXPECT_EQ(fake_.state().liveResponseArrays, 1);
        Exchange(faketransport::Ok({Element("ulvo:status", "idle")}), filter);
        EXPECT_EQ(fake_.state().liveResponseArrays, 1);
        EXPECT_EQ(fake_.state().freedResponseArrays, 1);
        EXPECT_STREQ(filter.GetElementValue("ulvo:status"), "idle");
        // The second command is sent before the first response is freed, so for a moment both
        // arrays are alive.
        auto events = fake_.Events();
        // The first response went back when the second was attached.
        EXPECT_THAT(std::vector<std::string>(events.end() - 2, events.end()), ElementsAre("SendCommand ", "free"));
    }
    EXPECT_EQ(fake_.state().liveResponseArrays, 0);
    EXPECT_EQ(fake_.state().badFrees, 0);
}

TEST_F(FilterTest, OwnedSessionEndsWithTheFilter)
{
    CResponseFilter unattached;
    // Ownership can't be taken before a session has been attached; giving it up is accepted at any
    // time, here with nothing attached.
    EXPECT_FALSE(unattached.SetOwnsSession(true));
    EXPECT_TRUE(unattached.SetOwnsSession(false));

    // Allocated with new because the filter takes it over below and then ends it; the test must
    // not delete it as well.
    auto* session = new CMorletMng;
    TransportConnectData data{};
    ASSERT_TRUE(session->Initialize(&data, 1, "print", "GetStatus"));
    fake_.On("", faketransport::Ok());
    auto exchanged = faketransport::PlainExchange(*session);
    ASSERT_EQ(exchanged.code, 0);
    {
        CResponseFilter filter;
        filter.AttachResponse(exchanged.documents, exchanged.count, session);
        ASSERT_TRUE(filter.SetOwnsSession(true));
    }
    auto events = fake_.Events();
    // The documents must go back before the session ends, since they are freed through it.
    EXPECT_THAT(std::vector<std::string>(events.end() - 2, events.end()), ElementsAre("free", "Terminate"));
    EXPECT_EQ(fake_.state().liveResponseArrays, 0);
}

TEST_F(FilterTest, DataSizeFilter)
{
    struct Case {
        std::optional<std::string> size;
        uint32_t code;
    };
    // A missing element gives 10 and an empty one 11; in both cases the caller's text stays as it
    // was.
    const Case cases[] = {{std::nullopt, 10}, {"", 11}, {"4096", 0}};
    for (const Case& c : cases) {
        CDataSizeFilter filter;
        std::vector<Node> more;
        if (c.size) more.push_back(Element("ulvo:datasize", *c.size));
        Exchange(faketransport::Ok(more), filter);
        std::string text = "unchanged";
        EXPECT_EQ(filter.ExtractValueText(text), c.code);
        EXPECT_EQ(text, c.code == 0 ? *c.size : "unchanged");
    }
}

class WriterTest : public ::testing::Test {
protected:
    // The hook is set outside the fixture, so it has to be taken out here or it would act on later
    // tests too.
    void TearDown() override { platform::SetWriteFaultHookForTesting(nullptr); }
    testsupport::TempDir dir_;
    CResponseWriter writer_;
};

TEST_F(WriterTest, WritesANewFileOnly)
{
    CapturedLog log;
    const std::string data = "received\0data";
    const std::string target = (dir_ / "answer.bin").string();
    EXPECT_EQ(writer_.write(nullptr, data.data(), 4), 6u);
    EXPECT_TRUE(log.Contains("path is null in CResponseWriter::write."));
    EXPECT_EQ(writer_.write(target.c_str(), nullptr, 4), 6u);
    EXPECT_TRUE(log.Contains("data is null in CResponseWriter::write."));

    ASSERT_EQ(writer_.write(target.c_str(), data.data(), static_cast<uint32_t>(data.size())), 0u);
    EXPECT_EQ(testsupport::ReadFile(target), data);
    // An existing file is refused with 33 and keeps its content. A directory under that name
    // counts as existing too, while a parent that is missing or is itself a file gives 31.
    EXPECT_EQ(writer_.write(target.c_str(), "other", 5), 33u);
    EXPECT_EQ(testsupport::ReadFile(target), data);
    EXPECT_EQ(writer_.write(dir_.Path().c_str(), "x", 1), 33u);
    EXPECT_EQ(writer_.write((dir_ / "missing" / "answer.bin").c_str(), "x", 1), 31u);
    EXPECT_EQ(writer_.write((dir_ / "answer.bin" / "below").c_str(), "x", 1), 31u);
}

TEST_F(WriterTest, FailuresLeaveNoFile)
{
    CapturedLog log;
    // Three errors have codes of their own; any other, such as EIO here, gives 1 and is logged as
    // unexpected.
    const std::pair<int, uint32_t> cases[] = {{EACCES, 34}, {ENOSPC, 35}, {ENOMEM, 7}, {EIO, 1}};
    for (auto [error, code] : cases) {
        // Each error gets its own file name, so a file left by one case could not make the next
        // fail as already existing.
        const auto target = dir_ / ("answer" + std::to_string(error));
        // The structured binding is copied into a named capture, as lambdas could not capture such
        // bindings directly before C++20. Comparing the path confines the fault to this case's
        // file.
        platform::SetWriteFaultHookForTesting(
            [error = error, target](const std::filesystem::path& path, size_t, size_t) {
                return path == target ? error : 0;
            });
        EXPECT_EQ(writer_.write(target.c_str(), "abc", 3), code) << error;
        EXPECT_FALSE(std::filesystem::exists(target)) << error;
    }
    EXPECT_TRUE(log.Contains("fwrite error in CResponseWriter::write."));
    EXPECT_TRUE(log.Contains("unexpected error in CResponseWriter::write."));
}

}  // namespace

/*
 * Follows a request from its constructor through added parameters to the command spec that goes to
 * the transport. The operation number and the phase decide the operation name and which job
 * parameters the request supplies by itself, and the parameter list keeps a fixed rank for certain
 * names. Where exact job identifiers matter, a scripted source replaces the random one, and it has
 * to be in place before the request is made. Specs are held in an owning wrapper and read back as
 * plain name and value pairs.
 */
#include "src/ulvoseq/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Params = std::vector<std::pair<std::string, std::string>>;

// A request without parameters has a null array, hence the check before the loop. Names and values
// must not be null, because they are turned into strings directly.
Params SpecParams(const cmdspec_t* spec)
{
    Params params;
    for (uint32_t i = 0; spec->params != nullptr && i < spec->paramCount; ++i)
        params.emplace_back(spec->params[i].name, spec->params[i].value);
    return params;
}

std::vector<std::string> Names(const NodeList& list)
{
    std::vector<std::string> names;
    for (const node_t& node : list) names.push_back(node.GetName());
    return names;
}

// Scripted draws for the job-identifier source.
std::deque<std::pair<bool, uint32_t>> g_draws;

// A failed draw uses up its entry but leaves the value untouched. An empty script counts as
// failure too.
bool ScriptedDraw(uint32_t* value)
{
    if (g_draws.empty()) return false;
    auto [ok, drawn] = g_draws.front();
    g_draws.pop_front();
    if (ok) *value = drawn;
    return ok;
}

// The random source is a plain function without state of its own, so the script lives in a global,
// and two of these objects must not be alive together. The constructor overwrites what an earlier
// script left behind, and the destructor brings back the normal source.
class ScriptedJobIds {
public:
    explicit ScriptedJobIds(std::initializer_list<std::pair<bool, uint32_t>> draws)
    {
        g_draws.assign(draws.begin(), draws.end());
        SetJobIdRandomSourceForTesting(&ScriptedDraw);
    }
    ~ScriptedJobIds() { SetJobIdRandomSourceForTesting(nullptr); }
};

TEST(RequestTest, OperationNamesPerPhase)
{
    struct Case {
        int32_t id;
        int32_t phase;
        const char* name;
    };
    // Phases 0, 1 and 2 pick the start, data and end names, and the unknown phase 7 falls back to
    // the start name. Operation 26 has the same name at its start and end. Numbers without a name,
    // here 25, 27 and -1, give an empty text and no error.
    const Case cases[] = {
        {8, 0, "StartJob"},   {8, 1, "SendData"},    {8, 2, "EndJob"},           {8, 7, "StartJob"},
        {26, 0, "RemovePaper"}, {26, 2, "RemovePaper"}, {25, 0, ""},             {27, 1, ""},
        {-1, 0, ""},          {2, 1, "ReceiveData"}, {23, 2, "EndResource"},     {24, 1, "SetConfiguration"},
        {10, 1, "SetJobConfiguration"}, {13, 0, "CancelJob"},
    };
    for (const Case& c : cases) {
        CSimpleRequest request("print", c.id, nullptr, c.phase);
        EXPECT_EQ(request.GetOperationName(), c.name) << c.id << "/" << c.phase;
    }
}

// Operations fall into three groups. 4 and 14 send ulvo:bidi as 1 and no job identifier, 6 and 12
// send it as 0 together with an identifier made by the host, and 1 sends neither. The bidi
// parameter belongs to the start phase, whereas operation 6 repeats its identifier in all three
// phases.
TEST(RequestTest, JobIdentifierParametersFollowTheOperationsMode)
{
    struct Case {
        int32_t id;
        int32_t phase;
        std::optional<std::string> bidi;
        bool jobId;
    };
    const Case cases[] = {
        {4, 0, "1", false},  {4, 1, std::nullopt, false}, {6, 0, "0", true}, {6, 1, std::nullopt, true},
        {6, 2, std::nullopt, true}, {1, 0, std::nullopt, false}, {14, 0, "1", false}, {12, 0, "0", true},
    };
    for (const Case& c : cases) {
        CSimpleRequest request("media", c.id, nullptr, c.phase);
        cmdspec_autoptr spec;
        ASSERT_NE(request.FillCommandSpec(spec.get()), nullptr);
        // Optional values keep a parameter that is absent apart from one that is present but
        // empty.
        std::optional<std::string> bidi;
        std::optional<std::string> jobId;
        for (const auto& [name, value] : SpecParams(spec.get())) {
            if (name == "ulvo:bidi") bidi = value;
            if (name == "ulvo:jobID") jobId = value;
        }
        EXPECT_EQ(bidi, c.bidi) << c.id << "/" << c.phase;
        EXPECT_EQ(jobId.has_value(), c.jobId) << c.id << "/" << c.phase;
        if (jobId) {
            EXPECT_EQ(jobId->size(), 8u);
            EXPECT_EQ(jobId->find_first_not_of("0123456789"), std::string::npos) << *jobId;
            char expected[16];
            // The text form is the number padded with zeros to eight digits, so 345 would read
            // 00000345.
            std::snprintf(expected, sizeof expected, "%08u", request.GetJobIdNumber());
            EXPECT_EQ(*jobId, expected);
        }
    }
}

TEST(RequestTest, ParametersKeepTheirOrder)
{
    // Ranked names are placed by rank and not by arrival. The identifier goes in front of the
    // format, the unranked name lands at the end, and the data size then slips in between the
    // format and that name.
    CSimpleRequest request("media", 4, nullptr, 1);
    request.addParam("ulvo:format", "f");
    request.addParam("ulvo:jobID", "00000777");
    request.addParam("vxn:other", "o");
    request.addParam("ulvo:datasize", "10");
    EXPECT_THAT(Names(request.GetParams()),
                ElementsAre("ulvo:jobID", "ulvo:format", "ulvo:datasize", "vxn:other"));

    // The format that ranks between these two is absent, so the paper type follows the nearest
    // ranked name that is there.
    CSimpleRequest second("media", 4, nullptr, 1);
    second.addParam("ulvo:jobID", "1");
    second.addParam("ulvo:papertype", "p");
    EXPECT_THAT(Names(second.GetParams()), ElementsAre("ulvo:jobID", "ulvo:papertype"));

    // None of the names ranked before it is present: to the front.
    CSimpleRequest third("media", 4, nullptr, 1);
    third.addParam("vxn:other", "o");
    third.addParam("ulvo:papertype", "p");
    EXPECT_THAT(Names(third.GetParams()), ElementsAre("ulvo:papertype", "vxn:other"));

    // Ranked names go right after the description, unranked ones keep the
    // order in which they came.
    CSimpleRequest fourth("media", 11, "5b6e3c1a-0000-4000-8000-000000000000", 1);
    for (const char* name : {"ulvo:continue", "ulvo:datasize", "ulvo:format", "ulvo:mask_id"})
        fourth.addParam(name, "x");
    EXPECT_THAT(Names(fourth.GetParams()), ElementsAre("ulvo:job_description", "ulvo:format", "ulvo:datasize",
                                                       "ulvo:continue", "ulvo:mask_id"));
}

TEST(RequestTest, RepeatableAndReplacingAdds)
{
    CSimpleRequest request("media", 4, nullptr, 1);
    // Repeatable adds keep several nodes of one name, in the order they came.
    EXPECT_TRUE(request.AddRepeatableParamNode(node_t("vxn:item", "a")));
    EXPECT_TRUE(request.AddRepeatableParamNode(node_t("vxn:item", "b")));
    EXPECT_TRUE(request.addParam("ulvo:format", "f"));
    EXPECT_THAT(Names(request.GetParams()), ElementsAre("ulvo:format", "vxn:item", "vxn:item"));

    // A normal add replaces all nodes of that name, so a and b both go and a single c remains
    // beside the format.
    EXPECT_TRUE(request.AddParamNode(node_t("vxn:item", "c")));
    ASSERT_EQ(request.GetParams().size(), 2u);
    EXPECT_EQ(request.GetParams()[1].GetValue(), "c");

    EXPECT_FALSE(request.AddParamNode(node_t("", "x")));
    EXPECT_FALSE(request.addParam(nullptr, "x"));
    EXPECT_FALSE(request.AddParams({}));
    // The result is an index, and a name that is not found gives the size of the list, here 2.
    // Check it against the size before using it.
    EXPECT_EQ(request.FindParam("vxn:item"), 1u);
    EXPECT_EQ(request.FindParam("vxn:none"), 2u);
    EXPECT_EQ(request.FindParam(nullptr), 2u);

    NodeList list;
    // With both flags off, an existing name blocks the insert and the older value stays.
    EXPECT_TRUE(InsertParamNode(list, node_t("ulvo:format", "1"), false, false));
    EXPECT_FALSE(InsertParamNode(list, node_t("ulvo:format", "2"), false, false));
    EXPECT_EQ(list.front().GetValue(), "1");
}

TEST(RequestTest, InvalidJobIdentifiersAreDrawnAgain)
{
    {
        // A draw is reduced modulo 100000000 before it is checked. 50 is refused, the second draw
        // fails, 12345678 is refused, and 100000100 becomes 100 and is refused as well. 300000345
        // becomes 345, which is accepted.
        ScriptedJobIds draws({{true, 50}, {false, 0}, {true, 12345678}, {true, 100000100}, {true, 300000345}});
        CSimpleRequest request("media", 6, nullptr, 0);
        EXPECT_EQ(request.GetJobIdNumber(), 345u);
        EXPECT_EQ(request.GetJobId(), "00000345");
    }
    {
        // Counting up from 12345677 would reach the refused 12345678, so the next identifier is
        // 12345679.
        ScriptedJobIds draws({{true, 12345677}});
        CSimpleRequest request("media", 6, nullptr, 0);
        request.NextJobId();
        EXPECT_EQ(request.GetJobIdNumber(), 12345679u);
    }
    {
        // The next identifier is not held below 100000000.
        ScriptedJobIds draws({{true, 99999999}});
        CSimpleRequest request("media", 6, nullptr, 0);
        request.NextJobId();
        EXPECT_EQ(request.GetJobIdNumber(), 100000000u);
    }
    // The scripts above are out of scope, so this identifier comes from the normal source.
    CSimpleRequest real("media", 6, nullptr, 0);
    EXPECT_TRUE(real.IsValidJobId(real.GetJobIdNumber()));
    EXPECT_LT(real.GetJobIdNumber(), 100000000u);
}

TEST(RequestTest, SetJobIdWinsInEveryModeAndSurvivesClone)
{
    // One operation from each group: no identifier, none made by the host, and one made by the
    // host.
    for (int32_t id : {1, 4, 6}) {
        CSimpleRequest request("print", id, "desc", 1);
        // An empty or null text is refused, so it cannot wipe out an identifier.
        EXPECT_FALSE(request.setJobId(""));
        EXPECT_FALSE(request.setJobId(nullptr));
        ASSERT_TRUE(request.setJobId("00001234"));
        EXPECT_EQ(request.GetJobId(), "00001234") << id;
        request.addParam("ulvo:format", "f");
        request.SetFlag(true);
        ASSERT_TRUE(request.SetAppData("abc", 3));

        // A clone takes over the operation, the phase, the identifier and the description. Other
        // parameters, the flag and the data stay behind and have to be set again on the clone.
        auto clone = request.Clone();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetJobId(), "00001234");
        EXPECT_THAT(Names(clone->GetParams()), ElementsAre("ulvo:jobID", "ulvo:job_description"));
        EXPECT_FALSE(clone->GetFlag());
        EXPECT_EQ(clone->GetOperationId(), id);
        EXPECT_EQ(clone->GetPhase(), 1);
        cmdspec_autoptr spec;
        ASSERT_NE(clone->FillCommandSpec(spec.get()), nullptr);
        EXPECT_EQ(spec.get()->appData, nullptr);
        if (id == 6) {
            // The set text wins over the numeric identifier.
            Params params = SpecParams(spec.get());
            // Operation 6 would add its own identifier while filling the spec, so the count shows
            // that the set one replaces it and is not sent twice.
            EXPECT_EQ(std::count_if(params.begin(), params.end(), [](const auto& p) { return p.first == "ulvo:jobID"; }),
                      1);
        }
    }
    // A host-assigned identifier travels with the clone too.
    CSimpleRequest request("media", 8, nullptr, 1);
    auto clone = request.Clone();
    EXPECT_EQ(clone->GetJobId(), request.GetJobId());
    // Operation 4 makes no identifier, so there is nothing to return until one is set.
    EXPECT_EQ(CSimpleRequest("media", 4, nullptr, 1).GetJobId(), "");
}

TEST(RequestTest, LinkedRequestTakesTheFirstJobIdentifier)
{
    CSimpleRequest first("media", 8, nullptr, 1);
    CSimpleRequest second("media", 8, nullptr, 1);
    CSimpleRequest third("media", 8, nullptr, 1);
    // The second call does not replace the first link but adds to the end of the chain. Both
    // linked requests give up their own identifier for the first one's, so that they count as one
    // job. The links are plain pointers to objects on the stack and do not own them.
    first.SetLinkedRequest(&second);
    first.SetLinkedRequest(&third);
    EXPECT_EQ(first.GetLinkedRequest(), &second);
    EXPECT_EQ(second.GetLinkedRequest(), &third);
    EXPECT_EQ(third.GetLinkedRequest(), nullptr);
    EXPECT_EQ(third.GetJobIdNumber(), first.GetJobIdNumber());
    EXPECT_EQ(second.GetJobIdNumber(), first.GetJobIdNumber());
}

TEST(RequestTest, FillsTheCommandSpec)
{
    const char description[] = "0a1b2c3d-0000-4000-8000-000000000000";
    CSimpleRequest request("media", 8, description, 1);
    node_t tree("vxn:tree", "t");
    // Set out of order on purpose: the spec lists attributes by key, and the one with an empty
    // name is dropped, which leaves two.
    tree.SetAttribute("b", "2");
    tree.SetAttribute("a", "1");
    tree.SetAttribute("", "ignored");
    node_t leaf("vxn:leaf", "l");
    leaf.SetAttributePair({"x", "y"});
    tree.AddChild(leaf);
    request.AddParamNode(tree);
    // Contains a zero byte, so the data has to be copied by length and not as text.
    const uint8_t data[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(request.SetAppData(data, sizeof data));
    ASSERT_TRUE(request.setAppDataPath("/tmp/firmware.bin", 0));

    cmdspec_autoptr spec;
    ASSERT_EQ(request.FillAutoCommandSpec(spec), spec.get());
    const cmdspec_t* s = spec.get();
    EXPECT_STREQ(s->service, "media");
    EXPECT_STREQ(s->operation, "SendData");
    EXPECT_EQ(s->appDataSize, sizeof data);
    EXPECT_EQ(0, std::memcmp(s->appData, data, sizeof data));
    EXPECT_STREQ(s->appDataPath, "/tmp/firmware.bin");
    EXPECT_EQ(s->memSize, 1u);  // 0 is stored as 1

    Params params = SpecParams(s);
    // The job identifier was never added by hand. It joins the description and the tree when the
    // spec is filled, and it comes first.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].first, "ulvo:jobID");
    EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"ulvo:job_description", description}));
    // The description is sent with its flag set, the identifier without.
    EXPECT_EQ(s->params[1].flag, 1);
    EXPECT_EQ(s->params[0].flag, 0);
    const transport_node_t& node = s->params[2];
    EXPECT_STREQ(node.name, "vxn:tree");
    ASSERT_EQ(node.attributeCount, 2u);  // in key order
    EXPECT_STREQ(node.attributes[0].name, "a");
    EXPECT_STREQ(node.attributes[1].value, "2");
    ASSERT_EQ(node.childCount, 1u);
    EXPECT_STREQ(node.children[0].name, "vxn:leaf");
    ASSERT_EQ(node.children[0].attributeCount, 1u);
    EXPECT_STREQ(node.children[0].attributes[0].value, "y");

    // Positions past the end give null for a child and an empty pair for an attribute.
    EXPECT_EQ(tree.GetChild(1), nullptr);
    EXPECT_EQ(tree.GetAttribute(5), (std::pair<std::string, std::string>{}));
}

TEST(RequestTest, FillFailuresAreLogged)
{
    faketransport::CapturedLog log;
    // A null service is accepted by the constructor and shows up as a failure when the spec is
    // filled.
    CSimpleRequest noService(nullptr, 1, nullptr, 0);
    cmdspec_autoptr spec;
    EXPECT_EQ(noService.FillCommandSpec(spec.get()), nullptr);
    // The automatic form hands the spec on regardless.
    EXPECT_EQ(noService.FillAutoCommandSpec(spec), spec.get());
    // One line from each of the two fills. A caller of the automatic form cannot tell the failure
    // from its return value, so the log is the trace that remains.
    EXPECT_EQ(log.Count("failed to copy service-type in request command."), 2);

    // A service name of 256 characters does not fit, and the fill fails instead of cutting it
    // short.
    CSimpleRequest longService(std::string(256, 's').c_str(), 1, nullptr, 0);
    cmdspec_autoptr second;
    EXPECT_EQ(longService.FillCommandSpec(second.get()), nullptr);

    // An overlong path makes the whole fill fail, although service and operation are fine.
    CSimpleRequest longPath("media", 8, nullptr, 1);
    longPath.setAppDataPath(std::string(5000, 'p').c_str(), 10);
    cmdspec_autoptr third;
    EXPECT_EQ(longPath.FillCommandSpec(third.get()), nullptr);
    EXPECT_TRUE(log.Contains("failed to copy AppDataPath in request command."));
}

TEST(RequestTest, EmptyDescriptionAddsNoParameter)
{
    CSimpleRequest request("print", 1, "", 0);
    // An empty description is treated like none. Operation 1 adds no parameters by itself, so the
    // spec ends up with a null array and not an empty one.
    EXPECT_TRUE(request.GetParams().empty());
    cmdspec_autoptr spec;
    ASSERT_NE(request.FillCommandSpec(spec.get()), nullptr);
    EXPECT_EQ(spec.get()->params, nullptr);
    EXPECT_EQ(spec.get()->paramCount, 0u);
}

TEST(RequestTest, JobParametersGoToTheStartPhaseOnly)
{
    CSimpleRequest request("media", 4, nullptr, 0);
    request.AddJobParamNode(node_t("ulvo:jobname", "Tavolin", true));
    // Operation 4 would send ulvo:bidi as 1 at the start. The value given here takes its place,
    // and it is sent ahead of the job name although it was added later.
    request.AddJobParamNode(node_t("ulvo:bidi", "9"));
    cmdspec_autoptr start;
    ASSERT_NE(request.FillCommandSpec(start.get()), nullptr);
    EXPECT_THAT(SpecParams(start.get()), ElementsAre(std::pair<std::string, std::string>{"ulvo:bidi", "9"},
                                                     std::pair<std::string, std::string>{"ulvo:jobname", "Tavolin"}));
    // The same request moves on to the data phase, where the job parameters are left out.
    // Operation 4 has no identifier to send either, so the count is 0.
    request.SetPhase(1);
    cmdspec_autoptr body;
    ASSERT_NE(request.FillCommandSpec(body.get()), nullptr);
    EXPECT_EQ(body.get()->paramCount, 0u);
}

}  // namespace

// The maintenance filters and tables on hand-built answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/quibmaintenance/maintenance_filters.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/hand_built_response.h"

namespace {

using faketransport::CapturedLog;
using faketransport::Document;
using faketransport::Element;
using faketransport::HandBuiltResponse;
using faketransport::Node;
using faketransport::Reply;

// Runs the maintenance filters and lookup tables on answers built in memory, so no printer takes
// part. Small helpers build nodes, Reply wraps them into a document, and Answered attaches that
// document to a filter, whose results the tests compare with expected codes and values. The table
// tests call the mapping functions directly. Out values mostly start at a number that no case
// expects, which shows that the filter wrote them.
Node Blank(const std::string& name)
{
    return Node(name, std::nullopt);
}

Node Attributed(const std::string& name, std::optional<std::string> value, const std::string& key,
                const std::string& attribute)
{
    Node node(name, std::move(value));
    node.Attribute(key, attribute);
    return node;
}

// The response is built before the filter and destroyed after it, so the filter goes while the
// document it reads still exists.
template <class F>
struct Answered {
    explicit Answered(const Document& document) : response(document) { response.AttachTo(filter); }
    HandBuiltResponse response;
    F filter;
};

TEST(MaintenanceTablesTest, TypesProgressResponsesStatuses)
{
    EXPECT_STREQ(TestPrintTypeName(19), "lf_adjust_2");
    EXPECT_STREQ(TestPrintTypeName(3), "auto_registration_detail");
    // 0 and 20 lie just outside the named numbers and give a null pointer, so a caller has to test
    // the name before using it as a string.
    EXPECT_EQ(TestPrintTypeName(0), nullptr);
    EXPECT_EQ(TestPrintTypeName(20), nullptr);
    EXPECT_EQ(TestPrintTypeNumber("pth"), 16);
    EXPECT_EQ(TestPrintTypeNumber("Nozzle_check"), 0);  // exact names
    for (const TestPrintType& type : MaintenanceTestPrintTypeTable)
        EXPECT_EQ(TestPrintTypeNumber(type.name), type.number) << type.name;

    // Case does not matter in a progress text. Unknown, empty and null texts become 99, and so
    // does warning, although success, Error and cancelled have codes of their own.
    const std::pair<const char*, int> progress[] = {{"processing", 10}, {"STOPPED", 12}, {"canceling", 11},
                                                    {"busying", 13},    {"success", 0},  {"Error", 1},
                                                    {"cancelled", 2},   {"warning", 99}, {"", 99},
                                                    {nullptr, 99}};
    for (auto [text, code] : progress) EXPECT_EQ(ProgressTextToCode(text), code) << (text ? text : "(null)");

    // 0, 10, 11, 16, 19 and 20 pass unchanged, 2 becomes 100 and the other rows fall to 1. So 18,
    // which DataSizeOver gives in the next test, would end as 1 here.
    const std::pair<int, int> responses[] = {{0, 0},   {2, 100}, {3, 1},   {10, 10}, {11, 11}, {16, 16}, {19, 19},
                                             {20, 20}, {12, 1},  {14, 1},  {15, 1},  {17, 1},  {18, 1}};
    for (auto [code, value] : responses) EXPECT_EQ(MapPrinterResponse(code), value) << code;

    // The states are those GetJobExecState gives: processing is 20 and becomes 10, busying is 23
    // and becomes 13. Mind that 21 and 22 cross over, to 12 and 11. States 40 and 41, no element
    // for the job and a refused query, share 14.
    const std::pair<int, int> statuses[] = {{30, 0},  {31, 1},  {32, 2},  {33, 3},  {20, 10}, {22, 11},
                                            {21, 12}, {23, 13}, {42, 99}, {40, 14}, {41, 14}};
    for (auto [state, status] : statuses) EXPECT_EQ(MapJobExecStatus(state), status) << state;
}

TEST(MaintenanceResponseCodeTest, Table)
{
    CapturedLog log;
    struct Case {
        std::string response;  // empty: none
        std::optional<std::string> detail;
        int result;
        int code;
    };
    // A recognised detail makes the call succeed with its own code, and case is ignored: suspended
    // here and Suspended further down both give 20. An unknown detail, a missing one, busy and an
    // empty response return 1, yet still store 2 in the code.
    const Case cases[] = {
        {"ok", std::nullopt, 0, 0},           {"NG", "suspended", 0, 20},        {"NG", "DeviceUseOtherJob", 0, 10},
        {"NG", "DataSizeOver", 0, 18},        {"NG", "illegaljobid", 0, 16},      {"NG", "OutOfRange", 1, 2},
        {"NG", std::nullopt, 1, 2},           {"busy", std::nullopt, 1, 2},       {"", std::nullopt, 1, 2},
    };
    for (const Case& c : cases) {
        std::vector<Node> more;
        if (c.detail) more.push_back(Element("ulvo:response_detail", *c.detail));
        Answered<CMaintenanceBaseFilter> answer(Reply(c.response, more));
        int code = -1;
        EXPECT_EQ(answer.filter.ExtractMaintenanceCode(&code), c.result) << c.response;
        EXPECT_EQ(code, c.code) << c.response << " " << c.detail.value_or("-");
    }
    EXPECT_TRUE(log.Contains("Illegal responce. [OutOfRange]"));
}

// Progress and completion answers share this shape: the job id is an attribute of the outer
// element and the state text sits in a child.
Node Job(const std::string& name, const std::string& id, const std::string& stateElement, const std::string& state)
{
    Node job = Attributed(name, std::nullopt, "jobID", id);
    job.Child(Element(stateElement, state));
    return job;
}

TEST(JobStateTest, ProgressThenCompletion)
{
    struct Case {
        std::vector<Node> elements;
        int state;
    };
    // Progress text that is found but unknown gives 42, whereas no element for the job gives 40.
    std::vector<Case> cases = {
        {{Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "Processing")}, 20},
        {{Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "busying")}, 23},
        {{Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "printing")}, 42},
        // Another job's progress: the completion is asked for.
        {{Job("ulvo:jobinfo", "J2", "ulvo:jobprogress", "processing"),
          Job("ulvo:jobcompletion_info", "J1", "ulvo:jobcompletion_status", "warning")},
         33},
        {{Job("ulvo:jobcompletion_info", "J1", "ulvo:jobcompletion_status", "CANCELLED")}, 32},
        {{}, 40},
    };
    for (const Case& c : cases) {
        Answered<CMaintenanceProgAndCompFilter> answer(Reply("OK", c.elements));
        int code = -1;
        int state = 0;
        EXPECT_EQ(answer.filter.GetJobExecState("J1", &code, &state), 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(state, c.state);
    }
    // A refused query still returns 0; the refusal shows only in code 20 and state 41, so a caller
    // has to read the out values as well. A null code pointer does fail, with 6.
    Answered<CMaintenanceProgAndCompFilter> ng(Reply("NG", {Element("ulvo:response_detail", "Suspended")}));
    int code = 0;
    int state = 0;
    EXPECT_EQ(ng.filter.GetJobExecState("J1", &code, &state), 0);
    EXPECT_EQ(code, 20);
    EXPECT_EQ(state, 41);
    EXPECT_EQ(ng.filter.GetJobExecState("J1", nullptr, &state), 6);
}

TEST(JobStateTest, ProgressTextOfTheFirstJob)
{
    Answered<CMaintenanceProgressFilter> answer(Reply(
        "OK", {Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "stopped"), Job("ulvo:jobinfo", "J2", "ulvo:jobprogress", "x")}));
    std::string text = "old";
    EXPECT_EQ(answer.filter.ExtractValueText(text), 0u);
    EXPECT_EQ(text, "stopped");
    EXPECT_EQ(answer.filter.ExtractValueNumber(text.c_str()), 12);

    Answered<CMaintenanceProgressFilter> none(Reply("OK", {Blank("ulvo:jobinfo")}));
    // A jobinfo without progress returns 1 and empties the text, so stopped from the answer before
    // does not linger.
    EXPECT_EQ(none.filter.ExtractValueText(text), 1u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(none.filter.ExtractValueNumber(text.c_str()), 99);
}

Node Type(std::optional<std::string> name, std::vector<Node> children)
{
    Node type("ulvo:type", std::nullopt);
    if (name) type.Attribute("value", *name);
    for (Node& child : children) type.Child(std::move(child));
    return type;
}

TEST(CapabilityFilterTest, TestPatterns)
{
    CapturedLog log;
    Node testPrint = Blank("ulvo:TestPrint");
    testPrint.Child(Type("nozzle_check", {Element("ulvo:papertype", "plain"), Element("ulvo:papersize", "a4"),
                                          Element("ulvo:papernum", " 12 "), Element("ulvo:id", "3"),
                                          Element("ulvo:other", "x")}))
        .Child(Element("ulvo:note", "not a type"))
        .Child(Type("Nozzle_check", {Element("ulvo:papernum", "-1"), Element("ulvo:id", "4x"),
                                     Element("ulvo:inputbin", "roll1")}));
    Answered<CMaintenanceCapabilityFilter> answer(Reply("OK", {testPrint}));
    TESTPRINT_CAP* list = nullptr;
    int count = 0;
    ASSERT_EQ(answer.filter.findFirstNode(&list, &count), 0);
    // Each child of the TestPrint element takes one entry, the note included, so code that walks
    // the list must expect entries of type 0.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0].type, 1);
    EXPECT_STREQ(list[0].papertype, "plain");
    EXPECT_STREQ(list[0].papersize, "a4");
    EXPECT_EQ(list[0].inputbin, nullptr);
    EXPECT_EQ(list[0].papernum, 12u);
    EXPECT_EQ(list[0].id, 3u);
    EXPECT_EQ(list[1].type, 0);  // not a type element: all zero
    EXPECT_EQ(list[1].papertype, nullptr);
    EXPECT_EQ(list[2].type, 0);  // names compare exactly
    // The -1 and 4x are not usable numbers and become 0 without failing the call, while the padded
    // 12 above is read as 12.
    EXPECT_EQ(list[2].papernum, 0u);
    EXPECT_EQ(list[2].id, 0u);
    EXPECT_STREQ(list[2].inputbin, "roll1");
    // The list is the caller's to release, with the count that came with it, before the pointer is
    // used again.
    FreeTestPrintCaps(list, count);
    EXPECT_TRUE(log.Contains("Illegal typeStr. [Nozzle_check]"));
    EXPECT_TRUE(log.Contains("failed to string10_to_uint32. (-1)"));

    Answered<CMaintenanceCapabilityFilter> none(Reply("OK", {}));
    EXPECT_EQ(none.filter.findFirstNode(&list, &count), 10);
}

TEST(CapabilityFilterTest, MismatchModeAndEndJobResponse)
{
    Node endJob = Blank("vxn:EndJobResponse");
    endJob.Child(Attributed("ulvo:type", "After_Completion", "transport", "usb"))
        .Child(Attributed("ulvo:type", "immediately", "transport", "network0"));
    Answered<CMaintenanceCapabilityFilter> answer(Reply("OK", {Element("ulvo:mismatch_mode", "auto,none"), endJob}));
    std::string modes;
    EXPECT_EQ(answer.filter.getMismatchMode(&modes), 0);
    EXPECT_EQ(modes, "auto,none");
    EXPECT_EQ(answer.filter.getMismatchMode(nullptr), 1);
    const std::pair<int, int> cases[] = {{5, 1}, {3, 1}, {1, 0}, {6, 0}};
    for (auto [connection, expected] : cases) {
        int type = -1;
        EXPECT_EQ(answer.filter.getEndjobResponseType(connection, &type), 0);
        EXPECT_EQ(type, expected) << connection;
    }
    Answered<CMaintenanceCapabilityFilter> none(Reply("OK", {}));
    EXPECT_EQ(none.filter.getMismatchMode(&modes), 10);
    int type = -1;
    // A missing EndJobResponse is no failure: the call returns 0 and stores 0, while
    // getMismatchMode returns 10 for its missing element.
    EXPECT_EQ(none.filter.getEndjobResponseType(5, &type), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(none.filter.getEndjobResponseType(5, nullptr), 1);
}

}  // namespace

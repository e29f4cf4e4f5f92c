// The exports of libqunbclPrint.so, loaded as the program loads it, against
// the scripted fake transport.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module_loader.h"
#include "src/quibprint/qunbclPrint.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/service_library.h"

namespace {

namespace fs = std::filesystem;
using faketransport::Answer;
using faketransport::CallbackCall;
using faketransport::CapturedLog;
using faketransport::Command;
using faketransport::Document;
using faketransport::Element;
using faketransport::FakeTransport;
using faketransport::Node;
using faketransport::Ok;
using faketransport::Reply;
using ::testing::ElementsAre;

// The value may be missing or empty, and the library tells these apart: an empty logical name is
// accepted, while one without a value makes the capability call fail.
Node Attributed(const std::string& name, std::optional<std::string> value, const std::string& key,
                const std::string& attribute)
{
    Node node(name, std::move(value));
    node.Attribute(key, attribute);
    return node;
}

// A node with no value of its own, for elements that merely hold children, such as
// ulvo:marker_info.
Node Blank(const std::string& name)
{
    return Node(name, std::nullopt);
}

class PrintExportsTest : public ::testing::Test {
protected:
    // Hands the manual clock to the library before any export runs, so pauses are added up in
    // `clock_` and no test waits for them.
    PrintExportsTest()
    {
        Fn<decltype(PPSetClockForTesting)>("PPSetClockForTesting")(&clock_);
        connect_.portTypeWord = PORT_TYPE_IPV4;
        std::strcpy(connect_.address, "192.0.2.10");
    }
    // The library holds the address of `clock_`, so it's taken back before the members are
    // destroyed.
    ~PrintExportsTest() override { Fn<decltype(PPSetClockForTesting)>("PPSetClockForTesting")(nullptr); }

    // Finds an export by its symbol name and gives it the function type F. A wrong F would go
    // unnoticed here, which is why the tests go through the PP macro below.
    template <class F>
    F* Fn(const char* name)
    {
        return library_.Fn<F>(name);
    }

    // The commands of one operation name.
    std::vector<Command> Sent(const std::string& operation) { return faketransport::SentOf(fake_, operation); }

    // Members are destroyed in reverse order. With the fake transport, the log and the clock
    // declared before `library_`, they exist before it is loaded and outlive it.
    FakeTransport fake_;
    CapturedLog log_;
    platform::ManualClock clock_;
    faketransport::ServiceLibrary library_{"libqunbclPrint.so"};
    PrinterConnectInfo connect_{};
};

// Takes type and symbol from one word, so the declaration in the header and the name looked up
// can't drift apart. It expands to a call of the fixture's Fn and therefore works inside the tests
// of this fixture alone.
#define PP(name) Fn<decltype(::name)>(#name)

// ---- status ----

TEST_F(PrintExportsTest, StatusInfoFlagsInAndOut)
{
    // The flags go both ways: on entry the parts that are wanted, on return those that were
    // delivered.
    struct Case {
        const char* what;
        std::vector<Node> elements;
        uint32_t flagsIn;
        uint32_t result;
        uint32_t flagsOut;
    };
    Node ink = Blank("ulvo:ink");
    ink.Child(Element("ulvo:color", "cyan"));
    // The bits returned are the ones the answer could fill. 0x41 loses 0x40 and keeps 0x1; 0x3F
    // comes back as 0x25, that is 0x20 + 0x4 + 0x1, for the three parts present. A missing status
    // fails with 8, an empty one succeeds with its bit cleared, and an empty paper type still
    // counts as delivered.
    const Case cases[] = {
        {"unknown bit ignored", {Element("ulvo:status", "idle")}, 0x41, 0, 0x1},
        {"no marker info is no failure", {Element("ulvo:status", "idle")}, 0x4, 0, 0},
        {"no status fails", {Element("ulvo:state", "idle")}, 0x1, 8, 0},
        {"empty status", {Element("ulvo:status", "")}, 0x1, 0, 0},
        {"empty paper type counts", {Attributed("ulvo:currentpapertype", "", "physicalinputbin", "roll1")}, 0x8, 0, 0x8},
        {"all parts",
         {Element("ulvo:status", "printing"), Blank("ulvo:marker_info").Child(ink),
          Attributed("ulvo:current_custom_papertype", "k1", "physicalinputbin", "roll1")},
         0x3F, 0, 0x25},
    };
    for (const Case& c : cases) {
        fake_.On("GetStatus", Ok(c.elements));
        // A non-null dummy, so the null expected after a failure must have been put there by the
        // library.
        STATUS_INFO* info = reinterpret_cast<STATUS_INFO*>(1);
        uint32_t flags = c.flagsIn;
        EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), c.result) << c.what;
        EXPECT_EQ(flags, c.flagsOut) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(info, nullptr) << c.what;
            // After a failure there is no record, so nothing to release.
            continue;
        }
        ASSERT_NE(info, nullptr);
        // The pointer and the bit have to agree: a status text is there exactly when 0x1 came
        // back.
        EXPECT_EQ(info->status != nullptr, (c.flagsOut & 0x1) != 0) << c.what;
        EXPECT_EQ(PP(PPReleaseStatusInfo)(info), 0u);
    }
    EXPECT_TRUE(log_.Contains("PPGetStatusInfo end (result = 0, flag = 0x25)"));
    EXPECT_TRUE(log_.Contains("PPGetStatusInfo sequence start success (RequestFlag = 0x3f)"));
    EXPECT_TRUE(log_.Contains("fail PP_GET_STATUS_STATUS"));
    // A flag of zero is logged as a bare 0, without the 0x that the other values have.
    EXPECT_TRUE(log_.Contains("PPGetStatusInfo end (result = 8, flag = 0)"));
    // The print library's requests carry no job description.
    for (const Command& command : fake_.Commands()) EXPECT_EQ(command.Param("ulvo:job_description"), std::nullopt);
}

TEST_F(PrintExportsTest, StatusInfoFailures)
{
    STATUS_INFO* info = nullptr;
    // Asking for no part at all is a parameter error, 6, and not an empty success.
    uint32_t flags = 0;
    EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 6u);
    flags = 1;
    EXPECT_EQ(PP(PPGetStatusInfo)(nullptr, &info, &flags), 6u);
    // Both refusals come before any exchange with the printer.
    EXPECT_TRUE(fake_.Commands().empty());

    // A printer's refusal clears both outputs: no record, and no flag left from the request.
    fake_.On("GetStatus", faketransport::Ng("suspended"));
    EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 20u);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(flags, 0u);

    // A printer that never answers: the run is repeated after each time-out.
    connect_.retryCount = 2;
    fake_.On("GetStatus", faketransport::Code(QMORLET_E_TIMEOUT), -1);
    flags = 1;
    EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 4u);
    // One command from the suspended run above, then three for this one: the first try and two
    // repeats, as retryCount is 2.
    EXPECT_EQ(Sent("GetStatus").size(), 1u + 3u);
    // The manual clock adds up the pauses: the two repeats together account for 2000 ms.
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(2000));
    EXPECT_EQ(PP(PPReleaseStatusInfo)(nullptr), 0u);
}

TEST_F(PrintExportsTest, TaggedStatuses)
{
    fake_.SetDefault(Ok({Element("ulvo:status", "idle"), Element("vxn:epd_attribute", ""),
                         Element("vxn:eid_attribute", "E1")}));
    // 0xC1 is 0x80 + 0x40 + 0x1, three values. They come back in ascending order of their bits,
    // not in the order of the answer: E1 stands last in the answer but belongs to 0x40 and is
    // given second.
    uint32_t mask[2] = {0xC1, 0};
    IString* out = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(PP(PPGetStatuses)(&connect_, mask, &out, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(out[0].value, "idle");
    EXPECT_STREQ(out[1].value, "E1");
    EXPECT_STREQ(out[2].value, "");
    // Each string carries its own bit, so a caller can tell the values apart without counting
    // positions.
    EXPECT_EQ(out[2].maskLow, 0x80u);
    EXPECT_THAT(mask, ElementsAre(0xC1u, 0u));
    PP(PPReleaseIString)(out, count);

    // The answer holds nothing for this bit. When no value at all is found the result is 10, and
    // mask, array and count are all cleared.
    mask[0] = 0x2;
    EXPECT_EQ(PP(PPGetStatuses)(&connect_, mask, &out, &count), 10u);
    EXPECT_THAT(mask, ElementsAre(0u, 0u));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0u);
    // A null array with a count of 5: the count must not make the release follow the pointer.
    PP(PPReleaseIString)(nullptr, 5);
    EXPECT_EQ(PP(PPGetStatuses)(&connect_, nullptr, &out, &count), 6u);
    EXPECT_TRUE(log_.Contains("PPGetStatuses: invalid parameter."));
}

// ---- capabilities ----

std::vector<Node> CapabilityElements()
{
    // Both capability tests share this answer. The bins differ by size on purpose: a4 is for
    // Tray1, a3 for Roll1, and b1 for both.
    return {Element("ulvo:inputbin", "Tray1,Roll1"),
            Element("ulvo:physicalinputbin", "roll1,tray1"),
            Element("ulvo:papersize", "a4,a3,b1"),
            Attributed("ulvo:inputbin_logical_name", "manual_feed", "inputbin", "Tray1"),
            Attributed("ulvo:inputbin_logical_name", "roll_1", "inputbin", "Roll1"),
            Attributed("ulvo:inputbin_logical_name", "", "physicalinputbin", "roll1"),
            Attributed("ulvo:availableinputbin", "Tray1", "papersize", "a4"),
            Attributed("ulvo:availableinputbin", "Roll1", "papersize", "a3"),
            Attributed("ulvo:availableinputbin", "Roll1,Tray1", "papersize", "b1"),
            Element("vxn:catalog_throughput", "12"),
            Element("vxn:jobprogress_spec_01", "1"),
            Element("ulvo:dryingtime_between_pages", "0"),
            Element("ulvo:dryingtime_between_scans", "5")};
}

TEST_F(PrintExportsTest, CapabilityInfoParts)
{
    fake_.SetDefault(Ok(CapabilityElements()));
    CAPABILITY_INFO* info = nullptr;
    // 0x10000000 isn't a part of its own but narrows the paper sizes asked for with 0x20000: with
    // it, the sizes that Tray1 doesn't offer drop out. 0x10000 asks for the roll widths, which the
    // answer lacks.
    uint32_t flags = 0x10020000 | 0x10000 | 0x8 | 0x4 | 0x1;
    ASSERT_EQ(PP(PPGetCapabilityInfo)(&connect_, &info, &flags), 0u);
    // 0x2000D is 0x20000 + 0x8 + 0x4 + 0x1. The narrowing bit 0x10000000 isn't handed back either.
    EXPECT_EQ(flags, 0x2000Du);  // no roll widths: that bit stays clear
    ASSERT_NE(info, nullptr);
    // a3 falls out since Roll1 is its one bin. b1 stays, although its list names Tray1 second.
    ASSERT_EQ(info->paperSizes.count, 2u);
    EXPECT_STREQ(info->paperSizes.items[0], "a4");
    EXPECT_STREQ(info->paperSizes.items[1], "b1");
    // The name for the physical bin has an empty value and still makes an entry, with an empty
    // string.
    ASSERT_EQ(info->physicalInputBinLogicalNameCount, 1u);
    EXPECT_STREQ(info->physicalInputBinLogicalNames[0].value, "");
    EXPECT_EQ(info->inputBinLogicalNameCount, 2u);
    EXPECT_EQ(info->rollMediaWidths.count, 0u);
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(info->reserved, zero, 8), 0);
    EXPECT_EQ(PP(PPReleaseCapabilityInfo)(info), 0u);
    EXPECT_TRUE(log_.Contains("PPGeCapabilityInfo end (result = 0, flag = 0x2000d)"));

    flags = 0x20000;  // every size, in the printer's order
    ASSERT_EQ(PP(PPGetCapabilityInfo)(&connect_, &info, &flags), 0u);
    ASSERT_EQ(info->paperSizes.count, 3u);
    EXPECT_STREQ(info->paperSizes.items[1], "a3");
    PP(PPReleaseCapabilityInfo)(info);
}

TEST_F(PrintExportsTest, CapabilityInfoStrictBinValues)
{
    // The node has the attribute but no value. The call then fails with 6 although its arguments
    // are in order, so 6 doesn't by itself point to the caller's parameters.
    fake_.On("GetCapability", Ok({Attributed("ulvo:inputbin_logical_name", std::nullopt, "inputbin", "Tray1")}));
    CAPABILITY_INFO* info = nullptr;
    uint32_t flags = 0x4;
    EXPECT_EQ(PP(PPGetCapabilityInfo)(&connect_, &info, &flags), 6u);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(log_.Contains("fail PP_GET_CAPABILITY_BINCAP_INPUTBIN_LOGICALNAME"));
    EXPECT_TRUE(log_.Contains("PPGeCapabilityInfo end (result = 6, flag = 0)"));
}

TEST_F(PrintExportsTest, TaggedCapabilities)
{
    fake_.SetDefault(Ok(CapabilityElements()));
    // The second word is the high half of the mask. 0x1E is 0x10 + 0x8 + 0x4 + 0x2, four values.
    uint32_t mask[2] = {0, 0x1E};
    IString* out = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(PP(PPGetCapabilities)(&connect_, mask, &out, &count), 0u);
    ASSERT_EQ(count, 4u);
    // Again ordered by bit: the job progress value "1" comes first, although the answer lists the
    // throughput "12" before it.
    EXPECT_STREQ(out[0].value, "1");
    EXPECT_STREQ(out[1].value, "12");
    EXPECT_STREQ(out[3].value, "5");
    EXPECT_EQ(out[3].maskHigh, 0x10u);
    EXPECT_THAT(mask, ElementsAre(0u, 0x1Eu));
    PP(PPReleaseIString)(out, count);
}

// ---- paper sizes ----

TEST_F(PrintExportsTest, PapersizeCap)
{
    // Longer than the bin field of the struct, to see where the text is cut.
    const std::string longBins(300, 'b');
    fake_.SetDefault(Ok({
        Attributed("ulvo:papersize_size", "2100,2970", "papersize", "a4"),
        Attributed("ulvo:printarea_border", "2000,2800", "papersize", "a4"),
        Attributed("ulvo:margin_border", "1,2,3,4", "papersize", "a4"),
        Attributed("ulvo:availableinputbin", "Tray1,Roll1", "papersize", "a4"),
        Attributed("ulvo:availableinputbin", "Roll1", "papersize", "b0"),
        Attributed("ulvo:availableinputbin", longBins, "papersize", "long"),
    }));
    PAPERSIZE_CAP cap;
    // Filled with 0x55, so a zero found afterwards was written by the library and isn't left over.
    std::memset(&cap, 0x55, sizeof cap);
    ASSERT_EQ(PP(PPGetPapersizeCap)(&connect_, "a4", &cap), 0u);
    EXPECT_THAT(cap.size, ElementsAre(2100u, 2970u));
    EXPECT_THAT(cap.borderArea, ElementsAre(2000u, 2800u));
    // The answer has no borderless area for a4. That leaves zeros and isn't an error.
    EXPECT_THAT(cap.borderlessArea, ElementsAre(0u, 0u));
    // The printer sends "1,2,3,4" and the struct holds 2, 1, 4, 3: the two numbers of each pair
    // change places.
    EXPECT_THAT(cap.borderMargins, ElementsAre(2, 1, 4, 3));
    EXPECT_STREQ(cap.availableInputBins, "Tray1,Roll1");

    ASSERT_EQ(PP(PPGetPapersizeCap)(&connect_, "b0", &cap), 0u);  // only its bins are known
    // The struct still held the sizes of a4 from the call before, so these zeros show that it is
    // cleared on every call and not just filled in.
    EXPECT_THAT(cap.size, ElementsAre(0u, 0u));
    EXPECT_STREQ(cap.availableInputBins, "Roll1");

    ASSERT_EQ(PP(PPGetPapersizeCap)(&connect_, "long", &cap), 0u);
    // Of 300 characters, 255 are kept and the text is still terminated. The call reports success,
    // so a caller isn't told of the cut.
    EXPECT_EQ(std::string(cap.availableInputBins), std::string(255, 'b'));

    // Filled again, to show that an unknown size clears the struct too, along with its result 10.
    std::memset(&cap, 0x55, sizeof cap);
    EXPECT_EQ(PP(PPGetPapersizeCap)(&connect_, "a0", &cap), 10u);
    EXPECT_EQ(cap.size[0], 0u);
    EXPECT_EQ(cap.availableInputBins[0], '\0');
    EXPECT_EQ(PP(PPGetPapersizeCap)(&connect_, "", &cap), 6u);
}

TEST_F(PrintExportsTest, CustomPapersizeRange)
{
    fake_.SetDefault(Ok({
        Attributed("ulvo:papersize_custom_width", "100:5000", "inputbin", "both"),
        Attributed("ulvo:papersize_custom_height", "200:9000", "inputbin", "both"),
        Attributed("ulvo:papersize_custom_width", "300:400", "inputbin", "wide"),
        Attributed("ulvo:papersize_custom_height", "500:600", "inputbin", "high"),
        Attributed("ulvo:papersize_custom_height", "500,600", "inputbin", "bad"),
    }));
    // Index 0 is the width and index 1 the height, in both `from` and `to`: "100:5000" gives
    // from[0] = 100 and to[0] = 5000.
    struct Case {
        const char* bin;
        uint32_t result;
        uint32_t from[2];
        uint32_t to[2];
    };
    // A 7 means the call left that number alone. With one of the two ranges missing the result is
    // 10, yet the one found is filled in. "500,600" has a comma where the colon belongs and gives
    // 8.
    const Case cases[] = {
        {"both", 0, {100, 200}, {5000, 9000}},
        {"wide", 10, {300, 7}, {400, 7}},
        {"high", 10, {7, 500}, {7, 600}},
        {"none", 10, {7, 7}, {7, 7}},
        {"bad", 8, {7, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        // Set anew for every case, so a value from the case before can't pass for an untouched
        // one.
        uint32_t from[2] = {7, 7};
        uint32_t to[2] = {7, 7};
        EXPECT_EQ(PP(PPGetCustomPapersizeRange)(&connect_, c.bin, from, to), c.result) << c.bin;
        EXPECT_THAT(from, ElementsAre(c.from[0], c.from[1])) << c.bin;
        EXPECT_THAT(to, ElementsAre(c.to[0], c.to[1])) << c.bin;
    }
}

TEST_F(PrintExportsTest, CurrentPapersize)
{
    fake_.SetDefault(Ok({
        Attributed("ulvo:currentpapersize", "a4", "physicalinputbin", "tray1"),
        Attributed("ulvo:current_papersize_width", "2100", "physicalinputbin", "tray1"),
        Attributed("ulvo:current_papersize_height", "2970", "physicalinputbin", "tray1"),
        Attributed("ulvo:current_papersize_width", "9144", "physicalinputbin", "roll1"),
        Attributed("ulvo:currentpapersize", "", "physicalinputbin", "empty"),
        Attributed("ulvo:current_papersize_width", "", "physicalinputbin", "empty"),
        Attributed("ulvo:current_papersize_height", "", "physicalinputbin", "empty"),
        Attributed("ulvo:current_papersize_width", "12x", "physicalinputbin", "bad"),
    }));
    struct Case {
        const char* bin;
        uint32_t result;
        uint32_t width, height;
        const char* size;
    };
    // One known part is enough for success: roll1 has just a width, and the rest is 0 or empty. A
    // bin the answer doesn't name gives 10, one whose values are all empty gives 11, and "12x" is
    // no number and gives 8.
    const Case cases[] = {
        {"tray1", 0, 2100, 2970, "a4"}, {"roll1", 0, 9144, 0, ""}, {"none", 10, 0, 0, ""},
        {"empty", 11, 0, 0, ""},       {"bad", 8, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CURRENT_PAPERSIZE_INFO info;
        // The 0x55 fill shows that the fields are cleared on the failures as well, because those
        // cases expect zeros and an empty text.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(PP(PPGetCurrentPapersizeInfo)(&connect_, c.bin, &info), c.result) << c.bin;
        EXPECT_EQ(info.width, c.width) << c.bin;
        EXPECT_EQ(info.height, c.height) << c.bin;
        EXPECT_STREQ(info.paperSize, c.size) << c.bin;
    }
}

// ---- jobs ----

Node Job(const std::string& name, const std::string& id, std::vector<Node> children = {})
{
    // A job element has no text of its own; its id sits in the jobID attribute, by which the
    // library matches it. The children are taken by value, so moving them into the node leaves the
    // caller's nodes alone.
    Node job = Attributed(name, std::nullopt, "jobID", id);
    for (Node& child : children) job.Child(std::move(child));
    return job;
}

TEST_F(PrintExportsTest, JobDetailInRequestedOrder)
{
    fake_.SetDefault(Ok({
        Job("ulvo:jobinfo", "JobB", {Element("ulvo:jobname", "banner"), Element("ulvo:jobprogress", "processing")}),
        Job("ulvo:jobcompletion_info", "JOBB", {Element("ulvo:jobcompletion_status", "success")}),
        Job("ulvo:jobinfo", "JobC", {Element("ulvo:jobname", "card")}),
    }));
    // JobA isn't in the answer, "jobb" differs from it in case, and JobB is the same job asked for
    // a second time.
    const char ids[4][PP_JOB_ID_SIZE] = {"JobA", "jobb", "JobC", "JobB"};
    JOB_DETAIL details[4] = {};
    // On entry the number of ids, on return the number of details filled. Unknown jobs leave no
    // gap: the first slot holds the detail for "jobb", so a slot's index needn't be that of its
    // id.
    uint32_t count = 4;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(details[0].jobname, "banner");  // case ignored; A is unknown
    EXPECT_STREQ(details[1].jobname, "card");
    EXPECT_STREQ(details[2].jobname, "banner");  // asked twice, given twice
    EXPECT_STREQ(details[0].jobprogress, "processing");

    // With both kinds asked for, ids + 3 passes JobB alone. Its progress then comes from the
    // completion element, "success" instead of "processing", while the name still comes from the
    // job element.
    count = 1;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids + 3, details, PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED),
              0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(details[0].jobname, "banner");
    EXPECT_STREQ(details[0].jobprogress, "success");

    const Command last = fake_.Commands().back();
    ASSERT_EQ(last.params.size(), 2u);
    EXPECT_EQ(last.params[0].name, "ulvo:jobinfo");
    // The id goes out as the caller spelled it; case is ignored when the answer is matched, not by
    // changing the request.
    EXPECT_EQ(last.params[0].attributes, (std::vector<std::pair<std::string, std::string>>{{"jobID", "JobB"}}));
    EXPECT_EQ(last.params[1].name, "ulvo:jobcompletion_info");
    // The request registers a status callback, through which the library decides whether to go on
    // waiting; the next test covers it.
    EXPECT_THAT(last.callbackKinds, ElementsAre(QMORLET_CALLBACK_START_STATUS));
    EXPECT_EQ(last.option & QMORLET_OPTION_FLAG_2, QMORLET_OPTION_FLAG_2);

    count = 1;
    // 0x4 names neither queued nor completed jobs and is refused as a parameter error.
    EXPECT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, 0x4), 6u);
}

TEST_F(PrintExportsTest, JobDetailWaitsUntilEveryJobIsNamedOrSaidUnknown)
{
    // `waitAnswer` is what the library's callback returns: 0 goes on waiting, 1 ends the wait.
    // `sleptMs` is the pause it took before returning.
    struct Case {
        const char* name;
        std::vector<Node> partial;  // the answer the wait sees first
        int waitAnswer;
        int sleptMs;
    };
    // J2 is missing from the partial answer in all three cases. Just the detail IllegalJobID ends
    // the wait, at once and without a pause; another detail such as Busy is treated like none.
    const Case cases[] = {
        // J2 not named yet: pause and go on.
        {"not yet named", {Job("ulvo:jobinfo", "J1")}, 0, 100},
        // The printer says it does not hold a job asked for: it never comes.
        {"unknown", {Element("ulvo:response_detail", "IllegalJobID"), Job("ulvo:jobinfo", "J1")}, 1, 0},
        {"other detail", {Element("ulvo:response_detail", "Busy"), Job("ulvo:jobinfo", "J1")}, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock adds up over the whole test, so each case measures the difference from its own
        // start.
        const std::chrono::milliseconds before = clock_.TotalSlept();
        // The final answer holds both jobs in every case, so the count of 2 is the same and the
        // cases differ in the callback alone.
        Answer answer = Ok({Job("ulvo:jobinfo", "J1"), Job("ulvo:jobinfo", "J2")});
        answer.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_START_STATUS, Reply("OK", c.partial), 0});
        fake_.On("GetStatus", answer);
        const char ids[2][PP_JOB_ID_SIZE] = {"J2", "J1"};
        JOB_DETAIL details[2] = {};
        uint32_t count = 2;
        ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
        EXPECT_EQ(count, 2u);
        const Command command = fake_.Commands().back();
        EXPECT_THAT(command.callbackResults, ElementsAre(c.waitAnswer));
        EXPECT_EQ(clock_.TotalSlept() - before, std::chrono::milliseconds(c.sleptMs));
    }
}

TEST_F(PrintExportsTest, BusyPrinterGivesJobsFromItsStatus)
{
    // On this port the library sends a status request ahead of the real one, and the answer
    // "printing" makes it take the jobs from the status.
    connect_.portTypeWord = PORT_TYPE_USB;  // pre-checked
    std::strcpy(connect_.address, "/dev/usb/lp0");
    fake_.SetDefault(Ok({Element("ulvo:status", "printing"), Job("ulvo:jobinfo", "J1", {Element("ulvo:jobname", "x")}),
                         Job("ulvo:jobinfo", "J2")}));
    const char ids[1][PP_JOB_ID_SIZE] = {"J1"};
    JOB_DETAIL details[1] = {};
    uint32_t count = 1;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
    // The status lists J2 as well, but just the job asked for is handed out.
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(details[0].jobname, "x");
    std::vector<Command> status = Sent("GetStatus");
    ASSERT_EQ(status.size(), 2u);  // the pre-check, then the plain status
    // The second request has no parameters, unlike the job query of the earlier test, so the
    // library picks J1 out of the full status itself.
    EXPECT_TRUE(status[1].params.empty());

    // Forgets the commands recorded so far; the check for GetJobIDList at the end then concerns
    // the second call alone.
    fake_.Reset();
    fake_.SetDefault(Ok({Element("ulvo:status", "printing"), Job("ulvo:jobinfo", "J1"), Job("ulvo:jobinfo", "J2")}));
    char slots[4][PP_JOB_ID_SIZE] = {};
    count = 4;
    ASSERT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(slots[1], "J2");
    // Both ids came from the status, so the list request isn't sent at all to a busy printer.
    EXPECT_TRUE(Sent("GetJobIDList").empty());
}

TEST_F(PrintExportsTest, QueuedJobIds)
{
    // An empty list is a success with a count of 0, not a missing value.
    fake_.On("GetJobIDList", Ok({Element("ulvo:jobid_list", "")}));
    char slots[4][PP_JOB_ID_SIZE] = {};
    uint32_t count = 4;
    ASSERT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 0u);
    EXPECT_EQ(count, 0u);

    fake_.On("GetJobIDList", Ok({Job("ulvo:jobinfo", "J1"), Job("ulvo:jobinfo", "J2"), Job("ulvo:jobinfo", "J3")}));
    // Room for two but three jobs queued: the result is 9 and the count becomes the number needed,
    // so the caller can come back with a larger array.
    count = 2;
    EXPECT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 9u);
    EXPECT_EQ(count, 3u);
    // Zero slots are a parameter error, so the size can't be asked for that way; a caller has to
    // offer at least one.
    count = 0;
    EXPECT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 6u);
}

// ---- firmware ----

TEST_F(PrintExportsTest, FirmwareJob)
{
    testsupport::TempDir dir;
    const fs::path firmware = dir.Path() / "fw.bin";
    testsupport::WriteFile(firmware, std::string(1234, 'f'));
    // Collects what the progress callback is given. The lambda below captures nothing so that it
    // converts to a plain function pointer, and it reaches this object through its user argument.
    struct Seen {
        std::vector<int> values;
    } seen;
    ProgressCallbackInfo progress{[](const char*, int value, void* user) {
                                      static_cast<Seen*>(user)->values.push_back(value);
                                      return 0;
                                  },
                                  &seen, 20};
    Answer body = Ok();
    // Reported while SendData runs. The value must reach the caller's callback unchanged, as 600.
    body.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_PROGRESS, std::nullopt, 600});
    fake_.On("SendData", body);
    // No job name and a memory limit of 0 select the defaults checked below: the name "Firmware"
    // and 10485760 bytes, which is 10 * 1024 * 1024.
    ASSERT_EQ(PP(PPUpdateFirmware)(&connect_, firmware.c_str(), &progress, nullptr, 0), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "SendData", "EndJob"));
    const Command start = Sent("StartJob").front();
    EXPECT_EQ(start.Param("ulvo:job_execution_mode"), "not_store");
    EXPECT_EQ(start.Param("ulvo:job_execution_timing"), "wait_script_end");
    EXPECT_EQ(start.Param("ulvo:jobname"), "Firmware");
    EXPECT_EQ(start.Param("ulvo:bidi"), "0");
    const Command data = Sent("SendData").front();
    // The data is handed to the transport as a path, and its size is sent along as the parameter
    // ulvo:datasize.
    EXPECT_EQ(data.appDataPath, firmware.string());
    EXPECT_EQ(data.memSize, 10485760u);
    EXPECT_EQ(data.Param("ulvo:format"), "system_binary");
    EXPECT_EQ(data.Param("ulvo:datasize"), "1234");
    EXPECT_EQ(data.Param("ulvo:continue"), "OFF");
    // The id made for StartJob has to come back in SendData, since that is what ties the data to
    // the job.
    EXPECT_EQ(data.Param("ulvo:jobID"), start.Param("ulvo:jobID"));
    EXPECT_THAT(seen.values, ElementsAre(600));
    EXPECT_TRUE(log_.Contains("PPUpdateFirmware end (result = 0)"));
    // Looks for the end of the message in any log line. The arguments are logged as the caller
    // gave them, NULL and 0, and not as the defaults put in their place.
    bool startLogged = false;
    for (const std::string& message : log_.Messages())
        startLogged |= message.find("pJobName = NULL, maxMemory = 0)") != std::string::npos;
    EXPECT_TRUE(startLogged);

    // Without the reset, front() would still find the commands of the first run.
    fake_.Reset();
    ASSERT_EQ(PP(PPUpdateFirmware)(&connect_, firmware.c_str(), nullptr, "fw 2.1", 65536), 0u);
    // The caller's memory limit replaces the default, and the data size stays that of the file.
    EXPECT_EQ(Sent("SendData").front().memSize, 65536u);
    EXPECT_EQ(Sent("SendData").front().Param("ulvo:datasize"), "1234");
    EXPECT_EQ(Sent("StartJob").front().Param("ulvo:jobname"), "fw 2.1");
}

TEST_F(PrintExportsTest, FirmwareRefusedBeforeAnyExchange)
{
    testsupport::TempDir dir;
    const fs::path empty = dir.Path() / "empty.bin";
    testsupport::WriteFile(empty, "");
    // An empty file is refused with 10 and a missing one with 31, so a caller can tell them apart.
    EXPECT_EQ(PP(PPUpdateFirmware)(&connect_, empty.c_str(), nullptr, nullptr, 0), 10u);
    EXPECT_EQ(PP(PPUpdateFirmware)(&connect_, (dir.Path() / "missing.bin").c_str(), nullptr, nullptr, 0), 31u);
    EXPECT_EQ(PP(PPUpdateFirmware)(&connect_, nullptr, nullptr, nullptr, 0), 6u);
    // The file is checked before StartJob, so a bad one leaves no half-started job on the printer.
    EXPECT_TRUE(fake_.Commands().empty());
    EXPECT_TRUE(log_.Contains("Invalid file. size is 0"));
}

// ---- raw captures ----

TEST_F(PrintExportsTest, RawCaptures)
{
    testsupport::TempDir dir;
    fake_.SetDefault(Ok({Element("ulvo:status", "idle")}));
    const fs::path status = dir.Path() / "status.xml";
    ASSERT_EQ(PP(PPGetStatusRaw)(&connect_, status.c_str()), 0u);
    const std::string xml = testsupport::ReadFile(status);
    EXPECT_NE(xml.find("idle"), std::string::npos);
    // The namespace declaration shows that the document is saved whole, and not just the values
    // found in it.
    EXPECT_NE(xml.find("xmlns:vxn="), std::string::npos);
    EXPECT_EQ(Sent("GetStatus").size(), 1u);

    testsupport::WriteFile(dir.Path() / "cap.xml", "old");
    // An existing file isn't overwritten: the call gives 33 and the old content stays. Callers
    // have to remove the target first.
    EXPECT_EQ(PP(PPGetCapabilityRaw)(&connect_, (dir.Path() / "cap.xml").c_str()), 33u);
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "cap.xml"), "old");
    EXPECT_EQ(PP(PPGetStatusRaw)(&connect_, (dir.Path() / "no" / "s.xml").c_str()), 31u);
    // The missing folder isn't created for the caller; the call fails with 31 instead.
    EXPECT_FALSE(fs::exists(dir.Path() / "no"));
    EXPECT_EQ(PP(PPGetStatusRaw)(&connect_, nullptr), 6u);

    fake_.On("GetCapability", faketransport::Ng("Initializing"));
    // The reason in the refusal picks the code: "Initializing" gives 28, where "suspended" gave 20
    // in the status test.
    EXPECT_EQ(PP(PPGetCapabilityRaw)(&connect_, (dir.Path() / "c2.xml").c_str()), 28u);
    // A failed exchange must not leave an empty or partial file, which would also block the next
    // try with 33.
    EXPECT_FALSE(fs::exists(dir.Path() / "c2.xml"));
    EXPECT_TRUE(log_.Contains("ULVO sequence startAll() failed."));
}

}  // namespace

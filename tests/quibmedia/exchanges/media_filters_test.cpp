// The media response filters on hand-built response trees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/quibmedia/media_response_filters.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/hand_built_response.h"

namespace {

using faketransport::Document;
using faketransport::Element;
using faketransport::HandBuiltResponse;
using faketransport::Node;
using faketransport::Reply;
using ::testing::ElementsAre;

// Feeds hand-built response trees to the media filters and checks the records, text buffers and
// error codes they hand out. Item and Completion build elements, Reply and WithData make
// documents, and Answered attaches one or more documents to a filter before its get is called.
// Lists and data that get allocates are the test's to release. The failure cases tell apart a null
// argument, a missing element, an empty text and a filter with no response, and the codes for
// these differ between filters.
Node Item(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes,
          std::vector<Node> children)
{
    Node node(name, "");
    for (auto& [key, value] : attributes) node.Attribute(key, value);
    for (Node& child : children) node.Child(std::move(child));
    return node;
}

// A filter of type F that reads hand-built documents.
template <class F>
struct Answered {
    explicit Answered(std::vector<Document> documents) : response(documents) { response.AttachTo(filter); }
    explicit Answered(std::vector<Node> elements) : Answered(std::vector<Document>{Reply("OK", std::move(elements))}) {}
    // Declared before the filter, so it is built first and destroyed last, and the filter does not
    // outlive the tree it reads.
    HandBuiltResponse response;
    F filter;
};

// Makes a null pointer visible as (null), so a comparison with an empty string passes only if the
// filter stored a real empty string.
std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

TEST(MediaFiltersTest, CalibrationInfoByType)
{
    Answered<CMediaCalibrationInfoFilter> answered({
        Item("ulvo:calibration_info", {{"type", "COMMON"}, {"custom_papertype", "ignored"}},
             {Element("ulvo:level", "2"), Element("ulvo:executed_media", "media-a"),
              Element("ulvo:applied_media", "ignored"), Element("ulvo:latest_datetime", "2024-05-01")}),
        Item("ulvo:calibration_info", {{"custom_papertype", "key-b"}},
             {Element("ulvo:level", ""), Element("ulvo:applied_media", "media-c")}),
    });
    CALIBRATION_INFO* records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(answered.filter.get(&records, &count), 0u);
    ASSERT_EQ(count, 2);
    // COMMON gives type 0, and for it custom_papertype and applied_media are dropped although they
    // were sent. The second record has no type attribute, gives 1 and keeps them.
    EXPECT_EQ(records[0].type, 0);
    EXPECT_EQ(records[0].level, 2u);
    EXPECT_EQ(Text(records[0].executed_media), "media-a");
    EXPECT_EQ(Text(records[0].applied_media), "");
    EXPECT_EQ(Text(records[0].custom_papertype), "");
    EXPECT_EQ(Text(records[0].latest_datetime), "2024-05-01");
    EXPECT_EQ(records[1].type, 1);
    // An empty level counts as 0, while a level such as 12x fails the whole call with 8, as the
    // next test shows.
    EXPECT_EQ(records[1].level, 0u);
    EXPECT_EQ(Text(records[1].executed_media), "");
    EXPECT_EQ(Text(records[1].applied_media), "media-c");
    EXPECT_EQ(Text(records[1].custom_papertype), "key-b");
    EXPECT_EQ(Text(records[1].latest_datetime), "");
    FreeCalibrationInfo(records, 2);
}

TEST(MediaFiltersTest, CalibrationInfoFailures)
{
    CALIBRATION_INFO* records = nullptr;
    // Starts at -1 so that the last checks can show that none of the failing calls touched the
    // count or the pointer.
    int32_t count = -1;
    {
        Answered<CMediaCalibrationInfoFilter> answered({Item("ulvo:calibration_info", {{"type", "common"}},
                                                             {Element("ulvo:level", "12x")})});
        EXPECT_EQ(answered.filter.get(&records, &count), 8u);
        EXPECT_EQ(answered.filter.get(nullptr, &count), 1u);
    }
    {
        Answered<CMediaCalibrationInfoFilter> answered({Element("ulvo:status", "idle")});
        EXPECT_EQ(answered.filter.get(&records, &count), 10u);
    }
    CMediaCalibrationInfoFilter empty;
    EXPECT_EQ(empty.get(&records, &count), 10u);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, -1);
}

// Items built here share one jobID, so only the description can tell two jobs apart. Without a
// status the element is left out altogether, which the 11 below depends on.
Node Completion(const std::string& description, std::optional<std::string> status)
{
    Node item = Item("ulvo:jobcompletion_info", {{"jobID", "00001001"}}, {Element("ulvo:job_description", description)});
    if (status) item.Child(Element("ulvo:jobcompletion_status", *status));
    return item;
}

TEST(MediaFiltersTest, JobCompletionSearchesEveryDocument)
{
    const std::string wanted = "0b5f3c1e-8a47-4c1b-9a55-2f7c2c3d9e10";
    Answered<CMediaJobCompletionFilter> answered(std::vector<Document>{
        Reply("OK", {Completion("another", "error"), Item("ulvo:jobcompletion_info", {}, {})}),
        Reply("OK", {Completion("0B5F3C1E-8A47-4C1B-9A55-2F7C2C3D9E10", "Success"), Completion(wanted, "error")}),
    });
    std::string status;
    // The search goes on past the first document, whose second item has no description, and
    // ignores case, so the upper-case item matches first. Its Success is returned, and the error
    // of the later exact match is not.
    EXPECT_EQ(answered.filter.get(wanted.c_str(), status), 0u);
    EXPECT_EQ(status, "Success");
    EXPECT_EQ(answered.filter.get("not-there", status), 10u);
    EXPECT_EQ(answered.filter.get(nullptr, status), 6u);

    Answered<CMediaJobCompletionFilter> noStatus({Completion(wanted, std::nullopt)});
    // A matching job without a status gives 11, no matching job gives 10, and no response at all
    // gives 1.
    EXPECT_EQ(noStatus.filter.get(wanted.c_str(), status), 11u);
    Answered<CMediaJobCompletionFilter> noItems({Element("ulvo:status", "idle")});
    EXPECT_EQ(noItems.filter.get(wanted.c_str(), status), 10u);
    CMediaJobCompletionFilter noResponse;
    EXPECT_EQ(noResponse.get(wanted.c_str(), status), 1u);
}

TEST(MediaFiltersTest, CapMediaInfo)
{
    Answered<CMediaCapMediaInfoFilter> answered({
        Item("ulvo:media_info", {{"papertype", "custom-media-type-oxlen-custom"}, {"custom_papertype", "key-a"}},
             {Element("ulvo:calibration_support", "ON"), Element("ulvo:target_datetime", "2024-05-01"),
              Element("ulvo:ink_rank", "3")}),
        Item("ulvo:media_info", {}, {}),
    });
    capmediainfo* records = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(answered.filter.get(&records, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Text(records[0].papertype), "custom-media-type-oxlen-custom");
    EXPECT_EQ(Text(records[0].custom_papertype), "key-a");
    EXPECT_EQ(Text(records[0].calibration_support), "ON");
    EXPECT_EQ(Text(records[0].target_datetime), "2024-05-01");
    EXPECT_EQ(Text(records[0].ink_rank), "3");
    // The second medium was sent with no attributes or children; its texts are empty strings, not
    // null pointers.
    for (char* text : {records[1].papertype, records[1].custom_papertype, records[1].calibration_support,
                       records[1].target_datetime, records[1].ink_rank})
        EXPECT_EQ(Text(text), "");
    FreeCapMediaInfo(records, count);

    EXPECT_EQ(answered.filter.get(nullptr, &count), 6u);
    Answered<CMediaCapMediaInfoFilter> none({Element("ulvo:mit_format_version", "0100")});
    EXPECT_EQ(none.filter.get(&records, &count), 10u);
}

TEST(MediaFiltersTest, GroupValues)
{
    struct Case {
        std::vector<Node> elements;
        uint32_t result;
        uint32_t value;
    };
    // Each row carries both elements with the same text, so one row serves both filters. Blanks
    // around a number are skipped; a missing element gives 10, an empty one 11, and 1a or -1 gives
    // 1. The 99 in the failing rows means the value was left alone.
    const Case cases[] = {
        {{Element("ulvo:calibration_group", "12"), Element("ulvo:media_conversion_group", "12")}, 0, 12},
        {{Element("ulvo:calibration_group", " 7 "), Element("ulvo:media_conversion_group", " 7 ")}, 0, 7},
        {{}, 10, 99},
        {{Element("ulvo:calibration_group", ""), Element("ulvo:media_conversion_group", "")}, 11, 99},
        {{Element("ulvo:calibration_group", "1a"), Element("ulvo:media_conversion_group", "1a")}, 1, 99},
        {{Element("ulvo:calibration_group", "-1"), Element("ulvo:media_conversion_group", "-1")}, 1, 99},
    };
    for (const Case& c : cases) {
        Answered<CMediaCalibrationGroupFilter> calibration(c.elements);
        Answered<CMediaConversionGroupFilter> conversion(c.elements);
        uint32_t value = 99;
        EXPECT_EQ(calibration.filter.get(&value), c.result);
        EXPECT_EQ(value, c.value);
        // Reset, or the second check could pass on the value the first filter stored.
        value = 99;
        EXPECT_EQ(conversion.filter.get(&value), c.result);
        EXPECT_EQ(value, c.value);
    }
    // The two filters answer a null pointer differently.
    Answered<CMediaCalibrationGroupFilter> calibration(std::vector<Node>{});
    // The vector type is written out because a bare {} would fit the document list as well as the
    // element list.
    Answered<CMediaConversionGroupFilter> conversion(std::vector<Node>{});
    EXPECT_EQ(calibration.filter.get(nullptr), 1u);
    EXPECT_EQ(conversion.filter.get(nullptr), 6u);
}

TEST(MediaFiltersTest, MitFormatVersionBuffer)
{
    Answered<CMediaMitFormatVersionFilter> answered({Element("ulvo:mit_format_version", "0100-7c")});
    char buffer[8 * kMediaTextUnitBytes] = {};
    // The size counts the terminator: 0100-7c has seven characters and needs eight units.
    uint32_t size = 8;
    ASSERT_EQ(answered.filter.get(buffer, &size), 0u);
    EXPECT_STREQ(buffer, "0100-7c");
    EXPECT_EQ(size, 8u);
    size = 7;
    EXPECT_EQ(answered.filter.get(buffer, &size), 9u);
    // A buffer one unit short gives 9, and the size comes back as the eight units needed, so a
    // caller can allocate and ask again.
    EXPECT_EQ(size, 8u);

    // Units, not bytes: a character of three bytes counts one unit.
    Answered<CMediaMitFormatVersionFilter> wide({Element("ulvo:mit_format_version", "\xE2\x82\xAC" "0100")});
    // One unit for the three-byte character, four for the digits and one for the terminator make
    // 6, although the same text takes eight bytes.
    size = 6;
    ASSERT_EQ(wide.filter.get(buffer, &size), 0u);
    // The literal is split because a hex escape would otherwise take in the digits after it.
    EXPECT_STREQ(buffer, "\xE2\x82\xAC" "0100");

    Answered<CMediaMitFormatVersionFilter> empty({Element("ulvo:mit_format_version", "")});
    EXPECT_EQ(empty.filter.get(buffer, &size), 11u);
    Answered<CMediaMitFormatVersionFilter> missing(std::vector<Node>{});
    EXPECT_EQ(missing.filter.get(buffer, &size), 10u);
    EXPECT_EQ(missing.filter.get(nullptr, &size), 6u);
}

std::vector<std::string> Formats(const OPERATION_FORMAT& entry)
{
    return std::vector<std::string>(entry.formats, entry.formats + entry.formatCount);
}

TEST(MediaFiltersTest, OperationFormats)
{
    Answered<CMediaOperationFormatFilter> answered({
        Element("ulvo:mit_format_version", "0100"),
        Item("ulvo:SendData", {}, {Element("ulvo:support_data_format", "pop_header,,mit")}),
        Item("ulvo:ReceiveData", {}, {Element("ulvo:support_data_format", " mit")}),
    });
    OPERATION_FORMAT* entries = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(answered.filter.get(&entries, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Text(entries[0].operation), "ulvo:SendData");
    // Formats are cut at commas only: the empty part between two commas is kept, and the blank in
    // front of mit below is not trimmed.
    EXPECT_THAT(Formats(entries[0]), ElementsAre("pop_header", "", "mit"));
    EXPECT_EQ(Text(entries[1].operation), "ulvo:ReceiveData");
    EXPECT_THAT(Formats(entries[1]), ElementsAre(" mit"));
    FreeOperationFormats(entries, count);

    // Two lists under one operation give one entry, and only filled
    // entries are counted.
    Answered<CMediaOperationFormatFilter> doubled({Item("ulvo:SendData", {},
                                                         {Element("ulvo:support_data_format", "a"),
                                                          Element("ulvo:support_data_format", "b")})});
    ASSERT_EQ(doubled.filter.get(&entries, &count), 0u);
    ASSERT_EQ(count, 1u);
    // The first list is the one kept; b is dropped.
    EXPECT_THAT(Formats(entries[0]), ElementsAre("a"));
    FreeOperationFormats(entries, count);

    Answered<CMediaOperationFormatFilter> none({Element("ulvo:status", "idle")});
    EXPECT_EQ(none.filter.get(&entries, &count), 10u);
    EXPECT_EQ(none.filter.get(nullptr, &count), 1u);
    CMediaOperationFormatFilter noResponse;
    EXPECT_EQ(noResponse.get(&entries, &count), 10u);
}

Document WithData(std::string data)
{
    Document document = Reply("OK");
    document.appData = std::move(data);
    return document;
}

TEST(MediaFiltersTest, ApplicationDataJoinsDocuments)
{
    // The lengths 10, 0 and 5 join into 15 bytes; the empty document in the middle neither ends
    // the data nor fails the call.
    Answered<CMediaApplicationDataFilter> answered(
        std::vector<Document>{WithData("0123456789"), WithData(""), WithData("abcde")});
    char* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(answered.filter.get(&bytes, &size), 0u);
    EXPECT_EQ(std::string(bytes, size), "0123456789abcde");
    // The joined buffer is released with free, unlike the record lists, which have release
    // functions of their own.
    std::free(bytes);
    EXPECT_EQ(answered.filter.get(nullptr, &size), 1u);

    Answered<CMediaApplicationDataFilter> none(std::vector<Document>{WithData(""), WithData("")});
    EXPECT_EQ(none.filter.get(&bytes, &size), 10u);
    // Without a response this filter gives 8, not the 10 that the calibration info filter gives.
    CMediaApplicationDataFilter noResponse;
    EXPECT_EQ(noResponse.get(&bytes, &size), 8u);
}

TEST(MediaFiltersTest, DataAnnouncedButMissingIsUnusable)
{
    // A document whose byte count has no bytes behind it: nothing is handed
    // out and the call fails, so no caller writes a file of garbage.
    std::vector<cmdspec_t> documents(2);
    documents[0].appData = const_cast<char*>("abc");
    documents[0].appDataSize = 3;
    // Only the size is set here. The 3 good bytes of the first document must not be handed out on
    // their own either, hence the null check below.
    documents[1].appDataSize = 7;
    CMediaApplicationDataFilter filter;
    filter.AttachResponse(documents.data(), 2, nullptr);
    char* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(filter.get(&bytes, &size), 8u);
    EXPECT_EQ(bytes, nullptr);
    // The documents are the test's own, so the filter is made to let go of them before either is
    // destroyed.
    filter.Detach();
}

TEST(MediaFiltersTest, AnnouncedDataSize)
{
    struct Case {
        std::vector<Node> elements;
        uint32_t received;
        uint32_t result;
    };
    // The announcement is optional, so a missing one passes. When present it has to be a number
    // equal to the bytes received: 16 against 15 fails, 15x is no number, and empty text fails
    // even with 0 bytes received.
    const Case cases[] = {
        {{Element("ulvo:datasize", "15")}, 15, 0},
        {{}, 15, 0},
        {{Element("ulvo:datasize", "16")}, 15, 8},
        {{Element("ulvo:datasize", "15x")}, 15, 8},
        {{Element("ulvo:datasize", "")}, 0, 8},
    };
    for (const Case& c : cases) {
        Answered<CResponseFilter> answered(c.elements);
        EXPECT_EQ(CheckAnnouncedDataSize(answered.filter, c.received), c.result);
    }
}

TEST(MediaFiltersTest, CountsSupportDataFormatElements)
{
    HandBuiltResponse response(Reply("OK", {Item("ulvo:support_data_format", {},
                                                 {Item("ulvo:x", {}, {Element("ULVO:SUPPORT_DATA_FORMAT", "a")})})}));
    CResponseFilter filter;
    response.AttachTo(filter);
    // Both the outer element and the upper-case one two levels below it count, so the search goes
    // down the tree and ignores case.
    EXPECT_EQ(CountSupportDataFormatElements(&filter.GetResponseNode(0)->params[1]), 2u);
    EXPECT_EQ(CountSupportDataFormatElements(nullptr), 0u);
}

}  // namespace

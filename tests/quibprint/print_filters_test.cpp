// The print library's accessors, filters and output holders on hand-built
// response trees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/quibprint/output_holders.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/print_sequences.h"
#include "src/quibprint/value_accessors.h"
#include "tests/ulvo/hand_built_response.h"

namespace {

using faketransport::Document;
using faketransport::Element;
using faketransport::HandBuiltResponse;
using faketransport::Node;
using faketransport::Reply;
using ::testing::ElementsAre;

// The value is left unset, which is not the same as Element(name, ""): an unset value means the
// element has no text at all, while "" is text of length zero. The filters answer the two
// differently, so tests must pick the right helper.
Node Blank(const std::string& name)
{
    return Node(name, std::nullopt);
}

// Pass std::nullopt as the value for an element that carries its attribute but has no text. A
// second attribute has to be added by the caller, as the attribute pair test does.
Node Attributed(const std::string& name, std::optional<std::string> value, const std::string& key,
                const std::string& attribute)
{
    Node node(name, std::move(value));
    node.Attribute(key, attribute);
    return node;
}

std::vector<std::string> Items(const STRING_LIST& list)
{
    std::vector<std::string> items;
    // Building a std::string from a null pointer is undefined, so a null entry is shown as
    // "(null)" and makes the comparison fail with a readable message instead.
    for (uint32_t i = 0; i < list.count; ++i) items.push_back(list.items[i] != nullptr ? list.items[i] : "(null)");
    return items;
}

// A filter of type F that reads one hand-built answer.
template <class F>
struct Answered {
    // Members are built in declaration order, so both exist when the body attaches them. They are
    // destroyed in reverse, so the filter goes before the response it reads; keep response
    // declared first.
    explicit Answered(std::vector<Node> elements) : response(Reply("OK", std::move(elements))) { response.AttachTo(filter); }
    HandBuiltResponse response;
    F filter;
};

// Frees what a filter step put into a status record.
struct StatusRecord : STATUS_INFO {
    // Value-initialising the base gives null pointers and zero counts, so the destructor can run
    // even when a test called only one getter or the getter failed before storing anything.
    StatusRecord() : STATUS_INFO{} {}
    ~StatusRecord()
    {
        // The record owns its strings, and they are released with std::free, so the filters have
        // to allocate them with the malloc family. Freeing a null pointer does nothing, which
        // covers fields that were never filled.
        std::free(status);
        // The null test sits in the loop condition, so a count without an array is harmless.
        // Strings go first, then the colour array, then the detail array, because each level holds
        // the pointers needed to reach the next.
        for (uint32_t i = 0; statusDetails != nullptr && i < statusDetailCount; ++i) {
            std::free(statusDetails[i].summary);
            for (uint32_t c = 0; c < statusDetails[i].colorCount; ++c) std::free(statusDetails[i].colors[c]);
            std::free(statusDetails[i].colors);
        }
        std::free(statusDetails);
        for (uint32_t i = 0; markers != nullptr && i < markerCount; ++i) {
            std::free(markers[i].model);
            std::free(markers[i].color);
            std::free(markers[i].icon);
            std::free(markers[i].tca);
        }
        std::free(markers);
        for (uint32_t i = 0; inputBinStatuses != nullptr && i < inputBinStatusCount; ++i) {
            std::free(inputBinStatuses[i].bin);
            // This one block holds two strings back to back, detection and position, so a single
            // free releases both.
            std::free(inputBinStatuses[i].detectionPosition);
            std::free(inputBinStatuses[i].detectedOrientation);
        }
        std::free(inputBinStatuses);
        FreeBinValues(currentPaperTypes, currentPaperTypeCount);
        FreeBinValues(currentCustomPaperTypes, currentCustomPaperTypeCount);
    }
};

// Frees the results of the capability getters in the same way. Bin values are kept as a pointer
// with a separate count, while string lists carry their own count and are handed over whole.
struct CapabilityRecord : CAPABILITY_INFO {
    CapabilityRecord() : CAPABILITY_INFO{} {}
    ~CapabilityRecord()
    {
        FreeBinValues(inputBinIds, inputBinIdCount);
        FreeBinValues(physicalInputBinIds, physicalInputBinIdCount);
        FreeBinValues(inputBinLogicalNames, inputBinLogicalNameCount);
        FreeBinValues(physicalInputBinLogicalNames, physicalInputBinLogicalNameCount);
        FreeStringList(inputBins);
        FreeStringList(physicalInputBins);
        FreeStringList(rollMediaWidths);
        FreeStringList(paperSizes);
    }
};

// ---- conversions and accessor codes ----

TEST(NumberConversionTest, Table)
{
    // The expected value is 64 bits wide so that one column can hold both 4294967295 and INT32_MIN
    // without wrapping.
    struct Case {
        const char* text;
        int base;
        bool isUnsigned;
        bool converts;
        int64_t value;
    };
    // Blanks around the number are skipped, but any other leftover character refuses the whole
    // text. Limits follow the 32-bit target type: hexadecimal 80000000 is 2147483648, one above
    // the signed maximum, so it is refused and not wrapped to a negative number.
    const Case cases[] = {
        {" 42 ", 10, true, true, 42},
        {"\t42\n", 10, false, true, 42},
        {"42x", 10, true, false, 0},
        {"-1", 10, true, false, 0},
        {"-1", 10, false, true, -1},
        {"", 10, true, false, 0},
        {"   ", 10, false, false, 0},
        {"4294967295", 10, true, true, 4294967295},
        {"4294967296", 10, true, false, 0},
        {"2147483647", 10, false, true, 2147483647},
        {"2147483648", 10, false, false, 0},
        {"-2147483648", 10, false, true, INT32_MIN},
        {"1F", 16, true, true, 31},
        {"ffffffff", 16, true, true, 0xFFFFFFFF},
        {"80000000", 16, false, false, 0},
        {"7FFFFFFF", 16, false, true, 0x7FFFFFFF},
        {"1F", 10, true, false, 0},
    };
    for (const Case& c : cases) {
        // 77 appears in no row, so finding it afterwards proves that a failed conversion left the
        // output alone.
        uint32_t u = 77;
        int32_t s = 77;
        const bool converted =
            c.isUnsigned ? string10_to_int32(c.text, c.base, &u, nullptr) : string10_to_int32(c.text, c.base, nullptr, &s);
        EXPECT_EQ(converted, c.converts) << "'" << c.text << "' base " << c.base;
        if (c.converts) {
            EXPECT_EQ(c.isUnsigned ? static_cast<int64_t>(u) : static_cast<int64_t>(s), c.value) << c.text;
        } else {
            EXPECT_EQ(c.isUnsigned ? u : static_cast<uint32_t>(s), 77u) << "out written on failure: " << c.text;
        }
    }
    uint32_t out = 0;
    EXPECT_FALSE(string10_to_uint32(nullptr, &out));
}

TEST(AccessorCodeTest, MapsToResults)
{
    // Codes 0 to 6 each have their own result, and codes outside the mapping, here 9 and -1, fall
    // back to 1. The filter tests below expect results from this same set, such as 8, 10 and 11.
    const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 2}, {2, 7}, {3, 10}, {4, 8}, {5, 6}, {6, 11}, {9, 1}, {-1, 1}};
    for (auto [code, result] : cases) EXPECT_EQ(MapQuimorErrorCode(code), result) << code;
}

TEST(SeparatedValueTest, Table)
{
    uint32_t u = 0;
    int32_t s = 0;
    // The index counts from zero: splitting "100:5000" at the colon gives "100" and "5000", and
    // index 1 picks the second.
    EXPECT_EQ(separateUnsignedValue("100:5000", ':', 1, &u), 0u);
    EXPECT_EQ(u, 5000u);
    EXPECT_EQ(separateUnsignedValue("100,5000", ':', 1, &u), 8u);  // one item only
    EXPECT_EQ(separateUnsignedValue("-5,0", ',', 0, &u), 8u);      // unsigned refuses a sign
    EXPECT_EQ(separateSignedValue("-5,0,0,0", ',', 0, &s), 0u);
    EXPECT_EQ(s, -5);
    // Empty items keep their position. If they were skipped, index 1 of "1,,3" would yield 3
    // instead of failing.
    EXPECT_EQ(separateSignedValue("1,,3", ',', 1, &s), 8u);  // an empty item is no number
    // A null text gives 6, which keeps it apart from the 8 given for text that is present but
    // unusable.
    EXPECT_EQ(separateUnsignedValue(nullptr, ',', 0, &u), 6u);
}

TEST(AccessorTest, AttributeModeFindsTheAttributeFirst)
{
    // <item id="7"><id>9</id><sub><name></name></sub></item>
    Node item = Attributed("ulvo:item", std::nullopt, "id", "7");
    // The same name "id" exists as an attribute with 7 and as a child element with 9, so the
    // number read shows which one was used. The name element lies inside sub, so finding it from
    // the item requires a search deeper than direct children.
    item.Child(Element("id", "9")).Child(Blank("sub").Child(Element("ulvo:name", "")));
    HandBuiltResponse response(Reply("OK", {item}));
    CResponseFilter filter;
    response.AttachTo(filter);
    // The search name is in capitals while the element is in lower case: element names match
    // without regard to case.
    NodeRefs items = collectResponseNodes(&filter, "ULVO:ITEM");
    ASSERT_EQ(items.size(), 1u);

    uint32_t number = 0;
    EXPECT_EQ(setNumericalNodeValue("id", items[0], &number, kUnsignedDecimal, kAttributeMode), kQuimorOk);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(setNumericalNodeValue("id", items[0], &number, kUnsignedDecimal, kElementMode), kQuimorOk);
    EXPECT_EQ(number, 9u);
    // Three outcomes are kept apart here: an element with empty text, no such element, and an
    // unaccepted conversion kind. The last one, 4, fails although the id element exists and was
    // read just above.
    EXPECT_EQ(setNumericalNodeValue("ulvo:name", items[0], &number, kUnsignedDecimal, kElementMode), kQuimorEmpty);
    EXPECT_EQ(setNumericalNodeValue("ulvo:none", items[0], &number, kUnsignedDecimal, kElementMode), kQuimorNotFound);
    EXPECT_EQ(setNumericalNodeValue("id", items[0], &number, 4, kElementMode), kQuimorBadArgument);

    char* text = nullptr;
    // Empty text is reported as kQuimorEmpty, yet the caller still receives an allocated empty
    // string, so a result other than kQuimorOk does not mean that the pointer is null.
    EXPECT_EQ(setStringNodeValue("ulvo:name", items[0], &text, kElementMode), kQuimorEmpty);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    // The element itself has no text: the read fails and leaves no text.
    EXPECT_EQ(setStringNodeValue("ulvo:item", items[0], &text, kElementMode), kQuimorBadArgument);
    EXPECT_EQ(text, nullptr);
}

// ---- status filter ----

TEST(StatusFilterTest, StatusPresentEmptyOrMissing)
{
    {
        Answered<CResponsePrintGetStatusFilter> answer({Element("ulvo:status", "printing")});
        StatusRecord record;
        EXPECT_EQ(answer.filter.get_status(&record), 0u);
        EXPECT_STREQ(record.status, "printing");
    }
    {
        Answered<CResponsePrintGetStatusFilter> answer({Element("ulvo:status", "")});
        StatusRecord record;
        // Unlike setStringNodeValue, which hands out an empty string, the filter leaves the field
        // null when the text is empty. Only the result 11 tells this case from a missing element,
        // which gives 8.
        EXPECT_EQ(answer.filter.get_status(&record), 11u);
        EXPECT_EQ(record.status, nullptr);
    }
    {
        Answered<CResponsePrintGetStatusFilter> answer({});
        StatusRecord record;
        EXPECT_EQ(answer.filter.get_status(&record), 8u);
    }
}

TEST(StatusFilterTest, DetailListReadsItemsTolerantly)
{
    // The id is an attribute of the item, while the other detail fields are child elements.
    Node first = Attributed("ulvo:item", std::nullopt, "id", "3");
    first.Child(Element("ulvo:summary", "Ink low"))
        .Child(Element("ulvo:severity", "1F"))
        .Child(Element("ulvo:error_code", ""))
        .Child(Element("ulvo:suffix_code", "12"))
        .Child(Blank("ulvo:additional_info").Child(Element("ulvo:color", "cyan")).Child(Element("ulvo:color", "black")))
        .Child(Blank("ulvo:additional_info").Child(Element("ulvo:color", "yellow")));
    Node second = Attributed("ulvo:item", std::nullopt, "id", "4");  // nothing but its id
    Node list = Blank("ulvo:status_detail_list");
    list.Child(first).Child(second);
    Answered<CResponsePrintGetStatusFilter> answer({list});
    StatusRecord record;
    // Numbers in one item use different bases: the severity "1F" is 16 + 15 = 31, while the suffix
    // code "12" is decimal and stays 12, not 18.
    ASSERT_EQ(answer.filter.get_status_detail_list(&record), 0u);
    ASSERT_EQ(record.statusDetailCount, 2u);
    const STATUS_DETAIL& a = record.statusDetails[0];
    EXPECT_EQ(a.id, 3u);
    EXPECT_STREQ(a.summary, "Ink low");
    EXPECT_EQ(a.severity, 31u);   // hexadecimal
    EXPECT_EQ(a.errorCode, 0u);   // empty: 0, no failure
    EXPECT_EQ(a.suffixCode, 12u);
    ASSERT_EQ(a.colorCount, 2u);  // the first additional_info only
    EXPECT_STREQ(a.colors[0], "cyan");
    EXPECT_STREQ(a.colors[1], "black");
    const STATUS_DETAIL& b = record.statusDetails[1];
    EXPECT_EQ(b.id, 4u);
    // Child elements that are absent leave zero, null and a zero count without failing the list.
    // The zero colour count matters because the record's cleanup loops on it before touching the
    // colour array.
    EXPECT_EQ(b.severity, 0u);
    EXPECT_EQ(b.summary, nullptr);
    EXPECT_EQ(b.colorCount, 0u);
}

TEST(StatusFilterTest, DecimalFieldRefusesHexText)
{
    Node item = Attributed("ulvo:item", std::nullopt, "id", "1");
    // "1F" would be accepted as a severity, but this field is decimal. One field that cannot be
    // converted makes the whole list call return 8; absent or empty fields do not.
    item.Child(Element("ulvo:suffix_code", "1F"));
    Answered<CResponsePrintGetStatusFilter> answer({Blank("ulvo:status_detail_list").Child(item)});
    StatusRecord record;
    EXPECT_EQ(answer.filter.get_status_detail_list(&record), 8u);
}

TEST(StatusFilterTest, ListSectionsMissingBlankOrEmpty)
{
    struct Case {
        std::vector<Node> elements;
        uint32_t result;
    };
    // All three shapes end in 10, so a caller cannot tell an absent section from one that is there
    // but holds no ink element.
    std::vector<Case> cases;
    cases.push_back({{}, 10});                                             // no section
    cases.push_back({{Blank("ulvo:marker_info")}, 10});                    // blank section
    cases.push_back({{Blank("ulvo:marker_info").Child(Element("x", "1"))}, 10});  // no ink
    for (Case& c : cases) {
        Answered<CResponsePrintGetStatusFilter> answer(c.elements);
        StatusRecord record;
        EXPECT_EQ(answer.filter.get_marker_info(&record), c.result);
    }
}

TEST(StatusFilterTest, MarkersAndInputBins)
{
    Node ink = Blank("ulvo:ink");
    ink.Child(Element("ulvo:model", "T1"))
        .Child(Element("ulvo:color", "matte_black"))
        .Child(Element("ulvo:icon", "mk"))
        .Child(Element("ulvo:capacity", "700"))
        .Child(Element("ulvo:level", "-1"))
        .Child(Element("vxn:tca", "ok"))
        .Child(Element("ulvo:order", "2"));
    // The bin name comes from the physicalinputbin attribute and ends up in the status record's
    // bin field, whereas the readings are child elements.
    Node bin = Attributed("ulvo:item", std::nullopt, "physicalinputbin", "roll1");
    bin.Child(Element("ulvo:detection", "set"))
        .Child(Element("ulvo:detected_orientation", "portrait"))
        .Child(Element("ulvo:linger_percent", "-3"));
    // Both sections sit in one answer, and each getter picks out its own, so the two can be called
    // one after the other on the same record.
    Answered<CResponsePrintGetStatusFilter> answer(
        {Blank("ulvo:marker_info").Child(ink), Blank("ulvo:inputbin_status").Child(bin)});
    StatusRecord record;
    ASSERT_EQ(answer.filter.get_marker_info(&record), 0u);
    ASSERT_EQ(record.markerCount, 1u);
    EXPECT_STREQ(record.markers[0].color, "matte_black");
    EXPECT_EQ(record.markers[0].capacity, 700u);
    // Level is signed and keeps -1, while capacity and order are read as unsigned numbers.
    EXPECT_EQ(record.markers[0].level, -1);
    EXPECT_STREQ(record.markers[0].tca, "ok");
    EXPECT_EQ(record.markers[0].order, 2u);

    ASSERT_EQ(answer.filter.get_inputbin_status(&record), 0u);
    ASSERT_EQ(record.inputBinStatusCount, 1u);
    const INPUTBIN_STATUS& status = record.inputBinStatuses[0];
    EXPECT_STREQ(status.bin, "roll1");
    // detection, NUL, position (absent: empty), NUL, NUL
    EXPECT_EQ(std::memcmp(status.detectionPosition, "set\0\0", 6), 0);
    EXPECT_STREQ(status.detectedOrientation, "portrait");
    EXPECT_EQ(status.lingerPercent, -3);
    // The bin has no element for the length, so the field stays 0 and the call still succeeds.
    EXPECT_EQ(status.lingerLength, 0);
}

TEST(AttributePairsTest, KeepsSingleAttributeElementsOfThatName)
{
    Node two = Attributed("ulvo:currentpapertype", "plain", "physicalinputbin", "roll1");
    two.Attribute("extra", "x");
    Answered<CResponsePrintGetStatusFilter> answer({
        Attributed("ulvo:currentpapertype", "glossy", "physicalinputbin", "roll1"),
        two,                                                             // two attributes: ignored
        Attributed("ulvo:currentpapertype", "matte", "inputbin", "tray"),  // another attribute: ignored
        Attributed("ulvo:currentpapertype", "", "physicalinputbin", "roll2"),
    });
    StatusRecord record;
    // The result 11 does not mean that nothing was stored: both matching pairs are in the record,
    // the empty one included. CCurrentPaperTypeOutputInfo later turns this 11 into success with
    // its bit set.
    EXPECT_EQ(answer.filter.get_currentpapertype(&record), 11u);  // an empty text
    ASSERT_EQ(record.currentPaperTypeCount, 2u);
    EXPECT_STREQ(record.currentPaperTypes[0].value, "glossy");
    EXPECT_STREQ(record.currentPaperTypes[0].bin, "roll1");
    EXPECT_STREQ(record.currentPaperTypes[1].value, "");
    EXPECT_STREQ(record.currentPaperTypes[1].bin, "roll2");
}

TEST(AttributePairsTest, ElementWithoutTextFailsOnlyWhenStrict)
{
    Answered<CSimpleElementFilter> answer({Attributed("ulvo:inputbinid", std::nullopt, "inputbin", "tray")});
    // The same answer is read twice to show that strictness changes only the result code, 6 or 11.
    // In both rounds one pair with a null value is stored, so the caller has an array to free even
    // when the call reports a failure.
    for (bool strict : {true, false}) {
        BIN_VALUE* values = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(answer.filter.get_attribute_value_pairs("ulvo:inputbinid", "inputbin", &values, &count, strict),
                  strict ? 6u : 11u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(values[0].value, nullptr);
        FreeBinValues(values, count);
    }
    BIN_VALUE* values = nullptr;
    // Starting from 5 makes it visible that the call resets the count when no element matches.
    uint32_t count = 5;
    EXPECT_EQ(answer.filter.get_attribute_value_pairs("ulvo:none", "inputbin", &values, &count, true), 10u);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0u);
}

// ---- capability filter ----

TEST(CapabilityFilterTest, ValueLists)
{
    Answered<CResponsePrintGetCapabilityFilter> answer(
        {Element("ulvo:inputbin", "roll1,tray1"), Element("ulvo:physicalinputbin", ""),
         Element("ulvo:papersize", "a4,,b0")});
    CapabilityRecord record;
    EXPECT_EQ(answer.filter.get_inputbin(&record), 0u);
    EXPECT_THAT(Items(record.inputBins), ElementsAre("roll1", "tray1"));
    // Splitting empty text gives a list of one empty string, not an empty list, and the result is
    // 11. An absent element gives 10 and a count of 0 instead.
    EXPECT_EQ(answer.filter.get_physicalinputbin(&record), 11u);  // one empty item
    EXPECT_THAT(Items(record.physicalInputBins), ElementsAre(""));
    EXPECT_EQ(answer.filter.get_roll_media_width(&record), 10u);
    EXPECT_EQ(record.rollMediaWidths.count, 0u);
    // With false the sizes are returned as listed. The blank between the two commas stays as an
    // item of its own, and because other items have text the result is 0, not 11.
    EXPECT_EQ(answer.filter.get_papersize(&record, false), 0u);
    EXPECT_THAT(Items(record.paperSizes), ElementsAre("a4", "", "b0"));
}

std::vector<Node> BinsAndSizes(const std::string& secondLogicalName, const std::string& a4Bins)
{
    // Tray1 always has the logical name manual_feed, and the caller chooses the one for Roll1. By
    // default a3 is available only on Roll1 and b1 on both bins; the caller decides where a4 goes.
    return {Element("ulvo:inputbin", "Tray1,Roll1"),
            Element("ulvo:papersize", "a4,a3,b1"),
            Attributed("ulvo:inputbin_logical_name", "manual_feed", "inputbin", "Tray1"),
            Attributed("ulvo:inputbin_logical_name", secondLogicalName, "inputbin", "Roll1"),
            Attributed("ulvo:availableinputbin", a4Bins, "papersize", "a4"),
            Attributed("ulvo:availableinputbin", "Roll1", "papersize", "a3"),
            Attributed("ulvo:availableinputbin", "Roll1,Tray1", "papersize", "b1")};
}

TEST(CapabilityFilterTest, ManualBinPaperSizes)
{
    {
        Answered<CResponsePrintGetCapabilityFilter> answer(BinsAndSizes("Roll_1", "Tray1"));
        CapabilityRecord record;
        EXPECT_EQ(answer.filter.get_papersize(&record, true), 0u);
        // Since Roll1 has a roll name, only sizes available on another bin remain. a4 is on Tray1
        // and b1 lists Tray1 as its second bin, so both stay; a3 is only on Roll1 and drops out.
        // The order of the size list is kept.
        EXPECT_THAT(Items(record.paperSizes), ElementsAre("a4", "b1"));
    }
    {  // no roll bin: every size
        // The decision rests on the logical name: the bin is still called Roll1, but "sheet_2"
        // does not mark it as a roll, so nothing is filtered, not even a3, which only Roll1
        // offers.
        Answered<CResponsePrintGetCapabilityFilter> answer(BinsAndSizes("sheet_2", "Tray1"));
        CapabilityRecord record;
        EXPECT_EQ(answer.filter.get_papersize(&record, true), 0u);
        EXPECT_THAT(Items(record.paperSizes), ElementsAre("a4", "a3", "b1"));
    }
    {  // a roll bin and no size on a manual bin
        std::vector<Node> elements = BinsAndSizes("roll_2", "Roll1");
        // The last element is the b1 entry, which would otherwise still list Tray1 and keep one
        // size alive. With every size on the roll bin the call returns 8 instead of success with
        // an empty list. Reordering BinsAndSizes would break this replacement.
        elements.back() = Attributed("ulvo:availableinputbin", "Roll1", "papersize", "b1");
        Answered<CResponsePrintGetCapabilityFilter> answer(elements);
        CapabilityRecord record;
        EXPECT_EQ(answer.filter.get_papersize(&record, true), 8u);
    }
}

TEST(CapabilityFilterTest, PaperSizeNumbers)
{
    Answered<CResponsePrintGetCapabilityFilter> answer({
        Attributed("ulvo:papersize_size", "2100,2970", "papersize", "a4"),
        Attributed("ulvo:papersize_size", "-5,0", "papersize", "odd"),
        Attributed("ulvo:margin_border", "1,2,3,4", "papersize", "a4"),
        Attributed("ulvo:margin_borderless", "-5,0,0,0", "papersize", "a4"),
        Attributed("ulvo:papersize_custom_width", "100:5000", "inputbin", "roll1"),
        Attributed("ulvo:papersize_custom_height", "100,5000", "inputbin", "roll1"),
    });
    // The structure is not initialised, so its members may be read only after a getter has
    // returned 0. That is why successful reads are guarded by ASSERT and failing ones check
    // nothing but the result.
    PAPERSIZE_VALUE work;
    ASSERT_EQ(answer.filter.get_papersize_size("a4", &work), 0u);
    EXPECT_EQ(work.pair[0], 2100u);
    EXPECT_EQ(work.pair[1], 2970u);
    // The size pair is unsigned, so "-5,0" is refused, while the same -5 is a valid borderless
    // margin further down.
    EXPECT_EQ(answer.filter.get_papersize_size("odd", &work), 8u);
    EXPECT_EQ(answer.filter.get_papersize_size("A4", &work), 10u);  // names compare exactly
    ASSERT_EQ(answer.filter.get_margin_border("a4", &work), 0u);
    // Within each half the two numbers change places: text positions 0, 1, 2, 3 are stored at 1,
    // 0, 3, 2, so "1,2,3,4" becomes 2, 1, 4, 3.
    EXPECT_THAT(work.margins, ElementsAre(2, 1, 4, 3));
    ASSERT_EQ(answer.filter.get_margin_borderless("a4", &work), 0u);
    // The swap applies here too, which moves the leading -5 to index 1. Margins are signed, so it
    // keeps its sign.
    EXPECT_THAT(work.margins, ElementsAre(0, -5, 0, 0));
    ASSERT_EQ(answer.filter.get_papersize_custom_width("roll1", &work), 0u);
    EXPECT_THAT(work.customWidth, ElementsAre(100u, 5000u));
    // Custom ranges are split at a colon. "100,5000" contains none, so it is not read as two
    // numbers and the call returns 8.
    EXPECT_EQ(answer.filter.get_papersize_custom_height("roll1", &work), 8u);
}

// ---- job filters ----

Node Job(const std::string& name, const std::string& id, std::vector<Node> children = {})
{
    // The id is stored as the jobID attribute, and the job element itself has no text. The
    // children are moved out of the by-value parameter, so the caller's own nodes are left alone.
    Node job = Attributed(name, std::nullopt, "jobID", id);
    for (Node& child : children) job.Child(std::move(child));
    return job;
}

TEST(JobFilterTest, IdListCapacity)
{
    Answered<CJobIdListFilter> answer(
        {Job("ulvo:jobinfo", "J1"), Job("ulvo:jobinfo", "J2"), Blank("ulvo:jobinfo"), Job("ulvo:jobinfo", "J3")});
    char slots[2][PP_JOB_ID_SIZE] = {"keep", "keep"};
    uint32_t count = 2;
    // The count goes in as the number of slots and comes back as the number of ids. With room for
    // two and three ids found, the call returns 9, reports 3 and writes no slot at all, so the
    // caller can retry with a larger array. The jobinfo element without a jobID is not counted.
    EXPECT_EQ(answer.filter.fetchJobIdList(slots, &count), 9u);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(slots[0], "keep");

    char more[4][PP_JOB_ID_SIZE] = {};
    // The count has to be set to the new capacity before the retry, because the previous call
    // overwrote it.
    count = 4;
    ASSERT_EQ(answer.filter.fetchJobIdList(more, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(more[2], "J3");
}

TEST(JobFilterTest, WaitTextAndTest)
{
    Answered<CJobDetailFilter> answer(
        {Job("ulvo:jobinfo", "b2"), Job("ulvo:jobcompletion_info", "a1"), Job("ulvo:jobinfo", "a1")});
    std::string text;
    ASSERT_EQ(answer.filter.ExtractValueText(text), 0u);
    // Ids from queued and completed elements are joined into one text, sorted and without repeats:
    // b2, a1, a1 becomes "a1,b2".
    EXPECT_EQ(text, "a1,b2");

    const char ids[2][PP_JOB_ID_SIZE] = {"b2", "a1"};
    // The ids are given in another order than in the text, because the test asks only whether each
    // wanted id occurs. The second member limits how many entries are looked at.
    JobListTestContext both{ids, 2};
    EXPECT_EQ(JobIdListContainsAll("a1,b2", 0, &both), 1);
    EXPECT_EQ(JobIdListContainsAll("a1", 0, &both), 0);
    EXPECT_EQ(JobIdListContainsAll("A1,b2", 0, &both), 0);  // exact
    // Items are not trimmed, so " b2" with its leading space is not b2.
    EXPECT_EQ(JobIdListContainsAll("a1, b2", 0, &both), 0);
    JobListTestContext none{ids, 0};
    // With no id wanted the condition already holds, even for empty text. A null text, by
    // contrast, does not match when ids are wanted.
    EXPECT_EQ(JobIdListContainsAll("", 0, &none), 1);
    EXPECT_EQ(JobIdListContainsAll(nullptr, 0, &both), 0);
}

TEST(JobFilterTest, QueuedAndCompletedDetailsMerge)
{
    Node progress = Blank("ulvo:jobprogress_detail");
    progress.Child(Element("ulvo:state", "printing")).Child(Element("ulvo:reason", "none"));
    Answered<CJobDetailFilter> answer({
        Job("ulvo:jobinfo", "Job7",
            {Element("ulvo:jobname", "poster"), Element("ulvo:jobprogress", "processing"),
             Element("ulvo:jobcopies", "3"), Element("ulvo:impression_num", ""), progress}),
        Job("ulvo:jobcompletion_info", "JOB7", {Element("ulvo:jobcompletion_status", "success")}),
        Job("ulvo:jobcompletion_info", "Job8", {Element("ulvo:jobcompletion_status", "error")}),
    });
    std::vector<JOB_DETAIL> list;
    // Both calls work on the same vector: the first adds the queued job, the second merges
    // completed jobs into it or appends them. The order matters, since the later call overwrites
    // the fields it finds.
    ASSERT_EQ(answer.filter.fetchJobDetail(&list, true), 0u);
    ASSERT_EQ(answer.filter.fetchJobDetail(&list, false), 0u);
    // "Job7" and "JOB7" count as the same job, so ids are matched without regard to case here,
    // unlike in JobIdListContainsAll, and three elements give two entries.
    ASSERT_EQ(list.size(), 2u);
    const JOB_DETAIL& merged = list[0];
    EXPECT_STREQ(merged.jobID, "JOB7");  // the id as the last element named it
    EXPECT_STREQ(merged.jobname, "poster");
    // The completion status goes into the same field as the queued progress, so "success" replaces
    // "processing". Fields that the completed element lacks, such as the name and state, keep
    // their queued values.
    EXPECT_STREQ(merged.jobprogress, "success");
    EXPECT_STREQ(merged.state, "printing");
    EXPECT_STREQ(merged.reason, "none");
    EXPECT_EQ(merged.jobcopies, 3u);
    EXPECT_EQ(merged.impression_num, 0u);
    EXPECT_STREQ(list[1].jobID, "Job8");
    EXPECT_STREQ(list[1].jobprogress, "error");
    // Job8 occurs only as a completed job, so its name is an empty string held in the record.
    EXPECT_STREQ(list[1].jobname, "");
}

TEST(JobFilterTest, TextTooLongForItsField)
{
    const std::string name255(255, 'n');
    // 255 units is the longest name accepted. One more makes the call return 1; the name is not
    // cut short to fit.
    for (const std::string& name : {name255, name255 + "n"}) {
        Answered<CJobDetailFilter> answer({Job("ulvo:jobinfo", "J", {Element("ulvo:jobname", name)})});
        std::vector<JOB_DETAIL> list;
        EXPECT_EQ(answer.filter.fetchJobDetail(&list, true), name.size() == 255 ? 0u : 1u) << name.size();
    }
    // Units, not bytes: 255 three-byte characters still fit.
    std::string wide;
    // Each round adds one character of three UTF-8 bytes, 765 bytes in total, so a limit counted
    // in bytes would wrongly refuse this name.
    for (int i = 0; i < 255; ++i) wide += "\xE3\x81\x82";
    Answered<CJobDetailFilter> answer({Job("ulvo:jobinfo", "J", {Element("ulvo:jobname", wide)})});
    std::vector<JOB_DETAIL> list;
    ASSERT_EQ(answer.filter.fetchJobDetail(&list, true), 0u);
    EXPECT_EQ(std::string(list[0].jobname), wide);
}

// ---- output holders, sequences ----

TEST(OutputHolderTest, ApplyTable)
{
    struct Case {
        uint32_t result;
        uint32_t valueResult, valueFlags;      // CStatusOutputInfo (bit 0x1)
        uint32_t noValueResult, noValueFlags;  // CCurrentPaperTypeOutputInfo (bit 0x8)
    };
    // Result 10 becomes success without setting a bit, and 8 is passed on. They differ on 11: the
    // holder with a value leaves its bit unset, while the one without a value sets it, since for
    // it an empty answer still counts as present.
    const Case cases[] = {
        {0, 0, 0x101, 0, 0x108},
        {10, 0, 0x100, 0, 0x100},
        {11, 0, 0x100, 0, 0x108},
        {8, 8, 0x100, 8, 0x100},
    };
    for (const Case& c : cases) {
        // The bit 0x100 belongs to neither holder, so its survival shows that Apply changes only
        // its own bit. The flags are set again before the second holder so that the first cannot
        // influence it.
        uint32_t flags = 0x100;
        EXPECT_EQ(CStatusOutputInfo().Apply(c.result, &flags), c.valueResult);
        EXPECT_EQ(flags, c.valueFlags) << c.result;
        flags = 0x100;
        EXPECT_EQ(CCurrentPaperTypeOutputInfo().Apply(c.result, &flags), c.noValueResult);
        EXPECT_EQ(flags, c.noValueFlags) << c.result;
    }
    uint32_t flags = 0x9;  // a failure clears the holder's bit only where it holds a value
    EXPECT_EQ(CStatusOutputInfo().Apply(8, &flags), 8u);
    EXPECT_EQ(flags, 0x8u);
    EXPECT_EQ(CCurrentPaperTypeOutputInfo().Apply(8, &flags), 8u);
    EXPECT_EQ(flags, 0x8u);
}

TEST(SequenceGeneratorTest, ClassByOperation)
{
    // Inside this test the enumerator Job hides the helper function of the same name.
    enum Kind { Simple, Job, Encrypt };
    const std::pair<int, Kind> cases[] = {{0, Simple}, {1, Simple}, {13, Simple}, {20, Simple}, {24, Simple},
                                          {26, Simple}, {2, Job},     {3, Job},     {12, Job},    {21, Job},
                                          {22, Job},    {4, Encrypt}, {5, Encrypt}, {23, Encrypt}};
    for (auto [operation, kind] : cases) {
        std::unique_ptr<CSequence> sequence = CSequenceGenerator::generate(operation);
        ASSERT_TRUE(sequence);
        const bool encrypt = dynamic_cast<CJobWithEncryptSeq*>(sequence.get()) != nullptr;
        // The encrypting class is excluded explicitly, so the check stays right whether or not it
        // derives from CJobSeq.
        const bool job = dynamic_cast<CJobSeq*>(sequence.get()) != nullptr && !encrypt;
        const bool simple = dynamic_cast<CSimpleSeq*>(sequence.get()) != nullptr;
        EXPECT_EQ(kind == Simple, simple) << operation;
        EXPECT_EQ(kind == Job, job) << operation;
        EXPECT_EQ(kind == Encrypt, encrypt) << operation;
        // A fresh sequence returns an empty description, not a null pointer, so callers can read
        // it before any job has run.
        EXPECT_STREQ(sequence->GetJobDescription(), "") << operation;
    }
    EXPECT_EQ(RunPrintRequest(nullptr, 16, nullptr), 1u);
    CRawFilter raw;
    EXPECT_EQ(raw.setup(), 1u);  // nothing to render yet
}

}  // namespace

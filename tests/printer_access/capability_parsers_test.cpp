// The readers of printer answers over the real XML library: head-height
// names read from device answers and connection-id files, saved into
// connection-id files and read back by xmllint; the print purposes and
// output bins of hand-made print-capability documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/capability_parsers/device_capability_parser.h"
#include "common/capability_parsers/print_capability_parser.h"
#include "common/foundation/app_log.h"
#include "tests/support/test_support.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using xmltest::Xmllint;
using xmltest::XmllintCount;

// The messages the parsers log while the object lives.
class LoggedMessages {
public:
    LoggedMessages()
    {
        // The observer holds a pointer to this object, so the object has to stay where it is until
        // its destructor has run.
        SetAppLogObserverForTesting([this](int, const char* file, unsigned, const char*, const char*,
                                           const std::string& message) {
            // The expected texts begin with "DeviceCapabilityParser.cpp: ", so the comparisons
            // rely on the logger passing the file name without its folder.
            messages_.push_back(std::string(file) + ": " + message);
        });
    }
    // This clears the observer instead of putting an earlier one back, so two of these objects
    // should not be alive at once.
    ~LoggedMessages() { SetAppLogObserverForTesting(nullptr); }
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

std::string DeviceAnswer(const std::string& elements)
{
    // The ulvo prefix is declared on the root, which lets the inserted fragment use it without a
    // declaration of its own.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cmd xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\">"
           "<ulvo:contents><ulvo:param_set>" +
           elements + "</ulvo:param_set></ulvo:contents></cmd>\n";
}

std::string HeadHeight(const std::string& attribute, const std::string& keyword)
{
    // The attribute is inserted as written, name and quotes included, so a row can also pass a
    // wrong name or a value that is no number.
    return "<ulvo:head_height_name " + attribute + ">" + keyword + "</ulvo:head_height_name>";
}

// ---------------------------------------------------------------- head heights

struct AttributeRow {
    const char* name;
    std::vector<XPATTRIBUTE> pairs;
    // The number the reader must return; -1 stands for an attribute that is missing or unusable.
    int32_t expected;
};

TEST(HeadHeightAttribute, ReadAsTheStandardConversionReadsIt)
{
    // The reading follows strtol: white space and a sign may come first, and the first other
    // character ends the number, so "12abc" gives 12. The limit is that of int32_t: 2147483647 is
    // accepted and one more gives -1. Names must match in case, pairs without a value are passed
    // over, and the first pair left decides.
    const std::vector<AttributeRow> rows = {
        {"plain", {{"head_height", "3"}}, 3},
        {"white space first", {{"head_height", " \t7"}}, 7},
        {"letters after the digits", {{"head_height", "12abc"}}, 12},
        {"plus sign", {{"head_height", "+5"}}, 5},
        {"negative comes back", {{"head_height", "-2"}}, -2},
        {"largest", {{"head_height", "2147483647"}}, 2147483647},
        {"too large", {{"head_height", "2147483648"}}, -1},
        {"far too large", {{"head_height", "99999999999999999999999"}}, -1},
        {"no digits", {{"head_height", "abc"}}, -1},
        {"empty", {{"head_height", ""}}, -1},
        {"name differs in case", {{"Head_Height", "4"}}, -1},
        {"other attribute first", {{"id", "9"}, {"head_height", "4"}}, 4},
        {"pair without value skipped", {{"head_height", nullptr}, {"head_height", "6"}}, 6},
        {"first pair decides", {{"head_height", "1"}, {"head_height", "2"}}, 1},
        {"none", {}, -1},
    };
    for (const AttributeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty vector may return a null data pointer. The row without attributes is meant to
        // test a count of 0, so it gets a valid address; the null array is checked on its own
        // after the loop.
        const XPATTRIBUTE* pairs = row.pairs.empty() ? nullptr : row.pairs.data();
        static const XPATTRIBUTE kNone{};
        EXPECT_EQ(GetHeadHeightAttribute(static_cast<int32_t>(row.pairs.size()), pairs ? pairs : &kNone),
                  row.expected);
    }
    EXPECT_EQ(GetHeadHeightAttribute(1, nullptr), -1);
}

struct ParseRow {
    const char* name;
    std::string elements;
    int result;
    HeadHeightNameMap names;
    const char* logged;  // a message the parse logs, or null
};

TEST(HeadHeightNames, ParsedFromADeviceAnswer)
{
    // Success is 0 and failure is 17. An answer without matching elements is a success with an
    // empty map. A failure ends the reading but keeps what came before it: heights 0, -2 and 3
    // leave just the entry for 0.
    const std::vector<ParseRow> rows = {
        {"ordered by height", HeadHeight("head_height=\"1\"", "n_0_standard") + HeadHeight("head_height=\"0\"", "n_lower_1_min"),
         0, {{0, "n_lower_1_min"}, {1, "n_0_standard"}}, nullptr},
        {"a later element of a height wins",
         HeadHeight("head_height=\"1\"", "a") + HeadHeight("head_height=\"2\"", "b") + HeadHeight("head_height=\"1\"", "c"),
         0, {{1, "c"}, {2, "b"}}, nullptr},
        {"digits then letters", HeadHeight("head_height=\"12mm\"", "n_auto"), 0, {{12, "n_auto"}}, nullptr},
        {"no element", "<ulvo:support_service>print</ulvo:support_service>", 0, {}, nullptr},
        {"negative height stops, earlier entries stay",
         HeadHeight("head_height=\"0\"", "a") + HeadHeight("head_height=\"-2\"", "b") + HeadHeight("head_height=\"3\"", "c"),
         17, {{0, "a"}}, "attribute is negative value."},
        {"not a number", HeadHeight("head_height=\"x\"", "a"), 17, {},
         "val Attribute of HeadHeightName is not a number or too large number."},
        {"no attribute", "<ulvo:head_height_name>a</ulvo:head_height_name>", 17, {},
         "failed to read node contents or there is no attribute."},
        {"only another attribute", HeadHeight("height=\"1\"", "a"), 17, {}, nullptr},
        {"no text", "<ulvo:head_height_name head_height=\"1\"/>", 17, {}, "Node Value is nullptr."},
        {"another namespace is not read",
         "<o:head_height_name xmlns:o=\"urn:other\" head_height=\"1\">a</o:head_height_name>", 0, {}, nullptr},
    };
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.Path() / "temp.dat";
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::WriteFile(file, DeviceAnswer(row.elements));
        // Created inside the loop so that each row sees its own messages and not those of the row
        // before.
        LoggedMessages log;
        // The entry for 99 is in none of the expected maps, so every row, the failing ones
        // included, also proves that the parser empties the map first.
        HeadHeightNameMap names{{99, "left over"}};
        EXPECT_EQ(ParseHeadHeightName(file.string(), &names, kDeviceHeadHeightXPath,
                                      DeviceCapabilityNamespaces().c_str()),
                  row.result);
        EXPECT_EQ(names, row.names);
        // A null here means that the messages are not checked, not that the parser has to stay
        // silent.
        if (row.logged != nullptr) {
            ASSERT_FALSE(log.Messages().empty());
            // Just the last message is compared, so the parser may log others before it.
            EXPECT_EQ(log.Messages().back(), std::string("DeviceCapabilityParser.cpp: ") + row.logged);
        }
    }
}

TEST(HeadHeightNames, ParseFailuresOfTheFileAndTheArguments)
{
    testsupport::TempDir dir;
    HeadHeightNameMap names;
    {
        // The inner scope ends the recording before the next call, which keeps the count of one
        // message exact.
        LoggedMessages log;
        EXPECT_EQ(ParseHeadHeightName((dir.Path() / "missing.xml").string(), &names, kDeviceHeadHeightXPath,
                                      DeviceCapabilityNamespaces().c_str()),
                  17);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("failed to read file"), std::string::npos);
    }
    const std::filesystem::path file = dir.Path() / "a.xml";
    // A well-formed answer, so that the next two failures come from the arguments and not from the
    // file.
    testsupport::WriteFile(file, DeviceAnswer(HeadHeight("head_height=\"1\"", "a")));
    EXPECT_EQ(ParseHeadHeightName(file.string(), nullptr, kDeviceHeadHeightXPath, nullptr), 17);
    {
        // The prefix is not declared: the selection itself fails.
        LoggedMessages log;
        EXPECT_EQ(ParseHeadHeightName(file.string(), &names, "/cmd/nope:contents", nullptr), 17);
        ASSERT_FALSE(log.Messages().empty());
        EXPECT_EQ(log.Messages().back(), "DeviceCapabilityParser.cpp: failed to select nodes by XPath.");
    }
    testsupport::WriteFile(file, "<cmd><unclosed></cmd>");
    EXPECT_EQ(ParseHeadHeightName(file.string(), &names, kDeviceHeadHeightXPath, nullptr), 17);
}

// A connection-id file as the package store writes it.
std::string ConnectIdFile(const std::string& extraItems = "", const std::string& secondEntry = "")
{
    // The extra items go in after mac_address, as the last children of the first entry, and the
    // second entry follows its closing tag. Without extra items mac_address is the last child,
    // which the check of the element order relies on.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<printer_connect_id_info value=\"1.0.0\">\n"
           "  <printer_connect_id_items>\n"
           "    <updata_time>1765000000</updata_time>\n"
           "    <serial_number>SIM0000001</serial_number>\n"
           "    <mac_address>00:26:AB:5C:10:7E</mac_address>\n" +
           extraItems +
           "  </printer_connect_id_items>\n" + secondEntry + "</printer_connect_id_info>\n";
}

struct SaveRow {
    const char* name;
    std::string file;
    HeadHeightNameMap saved;
};

TEST(HeadHeightNames, SavedIntoTheConnectionIdFileAndReadBack)
{
    // Two elements share height 1 and one has height 7. Saving just height 1 must remove all
    // three, so replacing elements height by height would not be enough.
    const std::string duplicates = "    <head_height_name head_height=\"1\">old</head_height_name>\n"
                                   "    <head_height_name head_height=\"1\">older</head_height_name>\n"
                                   "    <head_height_name head_height=\"7\">gone</head_height_name>\n";
    const std::string secondEntry = "  <printer_connect_id_items><serial_number>B</serial_number>"
                                    "<head_height_name head_height=\"5\">kept</head_height_name>"
                                    "</printer_connect_id_items>\n";
    // The map is compared in its own iteration order with the positions in the file, so the order
    // in which a row lists its entries does not matter.
    const std::vector<SaveRow> rows = {
        {"no head heights before", ConnectIdFile(), {{2, "n_0_standard"}, {1, "n_lower_1_min"}, {127, "n_auto"}}},
        {"duplicates before are all replaced", ConnectIdFile(duplicates), {{1, "n_0_standard"}}},
        {"empty map removes them all", ConnectIdFile(duplicates), {}},
        {"text that needs escaping", ConnectIdFile(), {{3, "a<b & \"c\""}}},
    };
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.Path() / "printer-connect-id.xml";
    for (const SaveRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::WriteFile(file, row.file);
        // An assertion rather than an expectation, because the checks below would mean nothing on
        // a file that was not saved.
        ASSERT_EQ(SaveHeadHeightName(file.string(), row.saved), 0);

        ASSERT_TRUE(xmltest::IsWellFormed(file));
        EXPECT_EQ(XmllintCount(file, "//head_height_name"), static_cast<int>(row.saved.size()));
        // XPath positions count from 1.
        int position = 1;
        for (const auto& [height, keyword] : row.saved) {
            const std::string element = "//printer_connect_id_items/head_height_name[" + std::to_string(position++) + "]";
            EXPECT_EQ(Xmllint(file, "string(" + element + "/@head_height)"), std::to_string(height));
            // The string() function returns the text with its entities resolved, so the keyword
            // with < and & is compared in its plain form.
            EXPECT_EQ(Xmllint(file, "string(" + element + ")"), keyword);
        }
        // The rest of the entry stays, ahead of the new elements.
        EXPECT_EQ(Xmllint(file, "string(//serial_number)"), "SIM0000001");
        // The path matches mac_address only where it is the last child. That holds when nothing
        // was saved and gives 1; otherwise the new elements follow it and the count is 0.
        EXPECT_EQ(XmllintCount(file, "//printer_connect_id_items/*[last()][self::mac_address]"),
                  row.saved.empty() ? 1 : 0);

        HeadHeightNameMap reread;
        // The elements of this file carry no prefix, so no namespace list is passed.
        EXPECT_EQ(ParseHeadHeightName(file.string(), &reread, kConnectIdHeadHeightXPath, nullptr), 0);
        EXPECT_EQ(reread, row.saved);
    }

    // Only the first entry receives the new elements; every old one goes.
    testsupport::WriteFile(file, ConnectIdFile(duplicates, secondEntry));
    // The file starts with four elements, three in the first entry and one in the second. A total
    // of 1 afterwards shows that the second entry lost its own as well.
    ASSERT_EQ(SaveHeadHeightName(file.string(), {{4, "n_higher_1"}}), 0);
    EXPECT_EQ(XmllintCount(file, "//head_height_name"), 1);
    EXPECT_EQ(Xmllint(file, "string(/printer_connect_id_info/printer_connect_id_items[1]/head_height_name)"),
              "n_higher_1");
}

TEST(HeadHeightNames, ANegativeHeightIsSavedButNotReadBack)
{
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.Path() / "printer-connect-id.xml";
    testsupport::WriteFile(file, ConnectIdFile());
    // Saving does not check the sign. The negative element comes first in the file, so reading
    // stops before any entry is stored, and the map stays empty although height 0 would be valid.
    ASSERT_EQ(SaveHeadHeightName(file.string(), {{-3, "n_lower_3"}, {0, "n_0"}}), 0);
    EXPECT_EQ(Xmllint(file, "string(//head_height_name[1]/@head_height)"), "-3");
    HeadHeightNameMap reread;
    LoggedMessages log;
    EXPECT_EQ(ParseHeadHeightName(file.string(), &reread, kConnectIdHeadHeightXPath, nullptr), 17);
    EXPECT_TRUE(reread.empty());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "DeviceCapabilityParser.cpp: attribute is negative value.");
}

TEST(HeadHeightNames, AFailedSaveLeavesTheFileAsItWas)
{
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.Path() / "printer-connect-id.xml";
    struct Row {
        const char* name;
        std::string content;
        HeadHeightNameMap saved;
        const char* logged;
    };
    // The second row uses the control character 0x01, which XML 1.0 cannot hold even when escaped.
    // The third has nothing to save and must still fail, because the file is parsed first.
    const std::vector<Row> rows = {
        {"no entry to add to", "<printer_connect_id_info value=\"1.0.0\"/>\n", {{1, "a"}},
         "failed to select nodes by XPath."},
        {"a keyword XML cannot hold",
         ConnectIdFile("    <head_height_name head_height=\"1\">old</head_height_name>\n"), {{1, std::string("a\x01", 2)}},
         "failed to add nodes."},
        {"not XML", "printer", {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::WriteFile(file, row.content);
        LoggedMessages log;
        EXPECT_EQ(SaveHeadHeightName(file.string(), row.saved), 17);
        // In the row with the unusable keyword the old element must still be there, so the file
        // may be written only after every new node has been added.
        EXPECT_EQ(testsupport::ReadFile(file), row.content);
        if (row.logged != nullptr) {
            ASSERT_FALSE(log.Messages().empty());
            EXPECT_EQ(log.Messages().back(), std::string("DeviceCapabilityParser.cpp: ") + row.logged);
        }
    }
    EXPECT_EQ(SaveHeadHeightName((dir.Path() / "missing.xml").string(), {}), 17);
    // A failed save must not create the file either.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing.xml"));
    EXPECT_EQ(SaveHeadHeightName("", {}), 17);
}

// ---------------------------------------------------------------- print capability

std::string CapabilityDocument(const std::string& parameterSet, const std::string& contents = "ulvo:contents")
{
    // XML prefixes are case-sensitive, so all three spellings the rows use are declared for the
    // same namespace. The response element ahead of the contents makes sure that the parser
    // searches for the contents and does not just take the first child.
    return "<cmd xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\" xmlns:ULVO=\"http://www.oxlen.com/ns/cmd/2008/07/common/\" xmlns:Ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\"><ulvo:response/><" + contents + ">" +
           parameterSet + "</" + contents + "></cmd>";
}

struct CapabilityRow {
    const char* name;
    std::string document;
    int result;
    // The whole list expected after the parse, including what was in it before.
    std::vector<std::string> purposes;
    std::map<std::string, std::string> outputBins;
};

TEST(PrintCapabilityParser, ReadsPurposesAndOutputBins)
{
    // Both lists start filled, which shows what the parser does to them. A purpose list that is
    // read replaces the old one; output bins are added, and a bin already present keeps its id, so
    // basket stays KEPT and does not become FRONT_01.
    const std::vector<std::string> before = {"earlier"};
    const std::map<std::string, std::string> beforeBins = {{"basket", "KEPT"}};
    // The ids stand in the opposite order to the names, so they have to be matched by their
    // outputbin attribute and not by position.
    const std::string bins = "<ulvo:outputbin>basket,top</ulvo:outputbin>"
                             "<ulvo:outputbinid outputbin=\"top\">TOP_01</ulvo:outputbinid>"
                             "<ulvo:outputbinid outputbin=\"basket\">FRONT_01</ulvo:outputbinid>";
    // Missing or empty elements are no error: the result is 0 and the list stays as it was.
    // Splitting keeps empty pieces, so "photo,,cad," gives four. A purpose list is read up to 127
    // characters; one of 128 is passed over, still with result 0. Without a parameter set the
    // result is 17, but a missing contents element is accepted if a parameter set is found.
    const std::vector<CapabilityRow> rows = {
        {"both", CapabilityDocument("<ulvo:param_set><ulvo:print_purpose>photo,cad</ulvo:print_purpose>" + bins +
                                    "</ulvo:param_set>"),
         0, {"photo", "cad"}, {{"basket", "KEPT"}, {"top", "TOP_01"}}},
        {"no print purpose element", CapabilityDocument("<ulvo:param_set>" + bins + "</ulvo:param_set>"), 0, before,
         {{"basket", "KEPT"}, {"top", "TOP_01"}}},
        {"empty print purpose",
         CapabilityDocument("<ulvo:param_set><ulvo:print_purpose></ulvo:print_purpose></ulvo:param_set>"), 0,
         before, beforeBins},
        {"empty pieces kept",
         CapabilityDocument("<ulvo:param_set><ulvo:print_purpose>photo,,cad,</ulvo:print_purpose></ulvo:param_set>"),
         0, {"photo", "", "cad", ""}, beforeBins},
        {"a bin without id is left out",
         CapabilityDocument("<ulvo:param_set><ulvo:outputbin>rear,top</ulvo:outputbin>"
                            "<ulvo:outputbinid outputbin=\"top\">TOP_01</ulvo:outputbinid></ulvo:param_set>"),
         0, before, {{"basket", "KEPT"}, {"top", "TOP_01"}}},
        {"names in capitals",
         CapabilityDocument("<ULVO:PARAM_SET><Ulvo:Print_Purpose>fluorescence</Ulvo:Print_Purpose></ULVO:PARAM_SET>",
                            "ULVO:CONTENTS"),
         0, {"fluorescence"}, beforeBins},
        {"only the first parameter set",
         CapabilityDocument("<ulvo:param_set/><ulvo:param_set><ulvo:print_purpose>cad</ulvo:print_purpose>"
                            "</ulvo:param_set>"),
         0, before, beforeBins},
        {"purpose list of 127 characters",
         CapabilityDocument("<ulvo:param_set><ulvo:print_purpose>" + std::string(127, 'p') +
                            "</ulvo:print_purpose></ulvo:param_set>"),
         0, {std::string(127, 'p')}, beforeBins},
        {"purpose list of 128 characters is not read",
         CapabilityDocument("<ulvo:param_set><ulvo:print_purpose>" + std::string(128, 'p') +
                            "</ulvo:print_purpose></ulvo:param_set>"),
         0, before, beforeBins},
        {"no parameter set", CapabilityDocument("<ulvo:print_purpose>photo</ulvo:print_purpose>"), 17, before,
         beforeBins},
        {"an answer of our transport: no contents",
         "<ulvo:answer xmlns:ulvo=\"http://www.oxlen.com/ns/cmd/2008/07/common/\" service=\"print\">"
         "<ulvo:param_set><ulvo:response>OK</ulvo:response><ulvo:print_purpose>photo</ulvo:print_purpose>"
         "</ulvo:param_set></ulvo:answer>",
         0, {"photo"}, beforeBins},
        {"neither contents nor parameter set", "<cmd><ulvo:print_purpose xmlns:ulvo=\"urn:x\">photo</ulvo:print_purpose></cmd>",
         17, before, beforeBins},
        {"not XML", "<cmd><ulvo:contents>", 17, before, beforeBins},
        {"empty", "", 17, before, beforeBins},
    };
    for (const CapabilityRow& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectorCapabilityLists lists;
        lists.printPurposes = before;
        lists.outputBinIds = beforeBins;
        CPrintCapabilityParser parser;
        // The document goes in as pointer and length, so the empty row is a call with length 0.
        EXPECT_EQ(parser.Parse(row.document.data(), row.document.size(), &lists), row.result);
        EXPECT_EQ(lists.printPurposes, row.purposes);
        EXPECT_EQ(lists.outputBinIds, row.outputBins);
    }
    CPrintCapabilityParser parser;
    const std::string document = CapabilityDocument("<ulvo:param_set/>");
    // An empty parameter set is accepted in the table above, so the 17 here comes from the missing
    // lists.
    EXPECT_EQ(parser.Parse(document.data(), document.size(), nullptr), 17);
}

}  // namespace

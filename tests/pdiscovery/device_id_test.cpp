/*
 * Tests how a printer's device ID text is split into key and value fields, and how those fields
 * become a model, a serial number, a command set and a word of flags. Parsed fields are copied
 * into a plain key list, which the flag parser reads and which must be freed afterwards. One table
 * of flag cases runs against both the linked function and the one exported by the shared library,
 * so the two have to agree.
 */
#include "src/pdiscovery/device_id_1284.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ulvo/service_library.h"

namespace {

using pdiscovery::BuildDeviceIdKeyList;
using pdiscovery::CDeviceID1284;
using pdiscovery::FreeDeviceIdKeyList;
using pdiscovery::ParseDeviceIdFlags;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The fields are copied in their iteration order, so comparing the result checks the order as well
// as the content.
Pairs FieldsOf(const CDeviceID1284& id)
{
    return Pairs(id.Fields().begin(), id.Fields().end());
}

// The expected fields are listed in key order, not in the order of the text. ulvo is the answer of
// IsUlvoPrinter, which ignores case.
struct ParseCase {
    const char* name;
    const char* text;
    Pairs fields;
    const char* model;
    const char* serial;
    const char* commandSet;
    bool ulvo;
};

TEST(DeviceIdTest, ParsesFieldsAsPrintersSendThem)
{
    // A field ends at its semicolon and splits at its first colon. Thus " MDL : A:B ;" gives the
    // key " MDL " with its blanks, which is not MDL, and the model stays empty. Command sets are
    // split at commas without trimming, so " ULVO" after a comma does not match. SERIALNUMBER is
    // preferred to PSE, just as the long model and command set keys are preferred to the short
    // ones.
    const ParseCase cases[] = {
        {"null text", nullptr, {}, "", "", "", false},
        {"empty", "", {}, "", "", "", false},
        {"last field without ';' is ignored", "MFG:Oxlen;CMD:ULVO", {{"MFG", "Oxlen"}}, "", "", "", false},
        {"second CMD wins", "CMD:ULVO;CMD:VKM;", {{"CMD", "VKM"}}, "", "", "VKM", false},
        {"empty key is skipped", ":x;CMD:;", {{"CMD", ""}}, "", "", "", false},
        {"field without colon", "garbage;MDL:P;", {{"MDL", "P"}}, "P", "", "", false},
        {"value keeps blanks and colons", " MDL : A:B ;", {{" MDL ", " A:B "}}, "", "", "", false},
        {"ULVO in lower case", "CMD:ulvo;", {{"CMD", "ulvo"}}, "", "", "ulvo", true},
        {"blank after the comma", "CMD:VKM, ULVO;", {{"CMD", "VKM, ULVO"}}, "", "", "VKM, ULVO", false},
        {"keys keep their case", "model:x;Mdl:y;", {{"Mdl", "y"}, {"model", "x"}}, "", "", "", false},
        {"MODEL before MDL, COMMAND SET before CMD",
         "MDL:short;MODEL:long;CMD:VKM;COMMAND SET:ULVO;PSE:P1;SERIALNUMBER:S1;",
         {{"CMD", "VKM"}, {"COMMAND SET", "ULVO"}, {"MDL", "short"}, {"MODEL", "long"}, {"PSE", "P1"},
          {"SERIALNUMBER", "S1"}},
         "long", "S1", "ULVO", true},
        {"a large-format printer of ours",
         "MFG:Oxlen;CMD:ULVO,VKM,DRNQu;MDL:SC-P9500 Series;CLS:PRINTER;DES:Oxlen SC-P9500 Series;PSE:X3AB001234;",
         {{"CLS", "PRINTER"}, {"CMD", "ULVO,VKM,DRNQu"}, {"DES", "Oxlen SC-P9500 Series"}, {"MDL", "SC-P9500 Series"},
          {"MFG", "Oxlen"}, {"PSE", "X3AB001234"}},
         "SC-P9500 Series", "X3AB001234", "ULVO,VKM,DRNQu", true},
        {"an office laser printer",
         "MFG:Hewlett-Packard;CMD:PJL,PML,PCLXL,POSTSCRIPT,PCL;MDL:HP LaserJet 400 M401dn;CLS:PRINTER;DES:HP LaserJet "
         "400;MEM:MEM=79MB;",
         {{"CLS", "PRINTER"}, {"CMD", "PJL,PML,PCLXL,POSTSCRIPT,PCL"}, {"DES", "HP LaserJet 400"}, {"MDL",
          "HP LaserJet 400 M401dn"}, {"MEM", "MEM=79MB"}, {"MFG", "Hewlett-Packard"}},
         "HP LaserJet 400 M401dn", "", "PJL,PML,PCLXL,POSTSCRIPT,PCL", false},
        {"long keys of an older ID",
         "MANUFACTURER:Oxlen;COMMAND SET:ESC/P,ULVO;MODEL:PX-1;CLASS:PRINTER;",
         {{"CLASS", "PRINTER"}, {"COMMAND SET", "ESC/P,ULVO"}, {"MANUFACTURER", "Oxlen"}, {"MODEL", "PX-1"}},
         "PX-1", "", "ESC/P,ULVO", true},
        {"UTF-8 value", "MDL:Drucker \xC3\xBC;", {{"MDL", "Drucker \xC3\xBC"}}, "Drucker \xC3\xBC", "", "", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceID1284 id;
        // Parsing something else first shows that the next Parse starts afresh, even when its text
        // is null or empty.
        id.Parse("OLD:value;");
        id.Parse(c.text);
        EXPECT_EQ(FieldsOf(id), c.fields);
        EXPECT_EQ(id.GetModel(), c.model);
        EXPECT_EQ(id.GetSerialNumber(), c.serial);
        EXPECT_EQ(id.GetCommandSet(), c.commandSet);
        EXPECT_EQ(id.IsUlvoPrinter(), c.ulvo);
    }
}

// Keys are ordered by UTF-16 code units: U+FF21 (one unit) after a
// character above U+FFFF (a surrogate pair, 0xD8xx), unlike UTF-8 byte order.
TEST(DeviceIdTest, OrdersKeysByUtf16Units)
{
    CDeviceID1284 id;
    // The printer sign U+1F5A8 becomes the units D83D DDA8, and D83D is below FF21. By UTF-8 bytes
    // the order would be reversed, since EF is below F0.
    id.Parse("\xEF\xBC\xA1:fullwidth;\xF0\x9F\x96\xA8:printer;B:b;");
    const Pairs expected = {{"B", "b"}, {"\xF0\x9F\x96\xA8", "printer"}, {"\xEF\xBC\xA1", "fullwidth"}};
    EXPECT_EQ(FieldsOf(id), expected);
}

TEST(DeviceIdTest, KeyListCopiesTheFieldsInOrder)
{
    CDeviceID1284 id;
    // No fields means no list at all, so callers have to expect null here.
    EXPECT_EQ(BuildDeviceIdKeyList(id.Fields()), nullptr);
    id.Parse("MDL:P;CMD:ULVO;");
    DeviceIdKeyList* list = BuildDeviceIdKeyList(id.Fields());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->entries[0].key, "CMD");
    EXPECT_STREQ(list->entries[0].value, "ULVO");
    EXPECT_STREQ(list->entries[1].key, "MDL");
    EXPECT_STREQ(list->entries[1].value, "P");
    // Freeing takes the address of the pointer and sets it to null, which makes the second call
    // harmless. A null address is accepted too.
    FreeDeviceIdKeyList(&list);
    EXPECT_EQ(list, nullptr);
    FreeDeviceIdKeyList(&list);
    FreeDeviceIdKeyList(nullptr);
}

struct FlagCase {
    const char* text;
    int flags;
};

// ULVO in the command set gives 0x1; in the VKM field DRNQ gives 0x10000 and DRNQu gives 0x20000.
// Items are compared whole and with case, so DRNQu does not also count as DRNQ. CMD:ulvo gives 0
// here although IsUlvoPrinter accepts it.
const FlagCase kFlagCases[] = {
    {"CMD:ULVO;", 0x1},
    {"COMMAND SET:VKM,ULVO;", 0x1},
    {"CMD:ulvo;", 0},
    {"CMD:VKM, ULVO;", 0},
    {"CMD:VKM;", 0},
    {"CMD:ULVO;VKM:DRNQ;", 0x10001},
    {"VKM:DRNQu;", 0x20000},
    {"VKM:DRNQ,DRNQu;", 0x30000},
    {"VKM:drnq,DRNQU;", 0},
    {"CMD:VKM;VKM:DRNQ;", 0x10000},
    {"vkm:DRNQ;", 0},
    {"", 0},
};

// Takes the parser as a pointer so that the same cases can run against either implementation. The
// empty text produces a null list, which must also parse to 0.
void ExpectFlagsOfTable(int (*parse)(const DeviceIdKeyList*))
{
    for (const FlagCase& c : kFlagCases) {
        CDeviceID1284 id;
        id.Parse(c.text);
        DeviceIdKeyList* list = BuildDeviceIdKeyList(id.Fields());
        EXPECT_EQ(parse(list), c.flags) << c.text;
        FreeDeviceIdKeyList(&list);
    }
    EXPECT_EQ(parse(nullptr), 0);
}

TEST(DeviceIdTest, ParseDeviceIdReportsCommandSetsExactly)
{
    ExpectFlagsOfTable(&ParseDeviceIdFlags);
    // A null entry array has to give 0 whatever the count says.
    DeviceIdKeyList empty{nullptr, 3};
    EXPECT_EQ(ParseDeviceIdFlags(&empty), 0);
}

// Entries the caller built: null keys and values are passed over, and the
// first VKM entry decides even when a later one would say more.
TEST(DeviceIdTest, ParseDeviceIdReadsCallerBuiltLists)
{
    char cmd[] = "CMD";
    char ulvo[] = "ULVO";
    char vkm[] = "VKM";
    char drnq[] = "DRNQ";
    char both[] = "DRNQ,DRNQu";
    // The CMD entry without a value does not use up the key: the later CMD still adds 0x1. The
    // first VKM adds 0x10000, and the last entry's DRNQu is ignored, so 0x20000 is missing from
    // the result.
    DeviceIdKeyValue entries[] = {{nullptr, ulvo}, {cmd, nullptr}, {vkm, drnq}, {cmd, ulvo}, {vkm, both}};
    DeviceIdKeyList list{entries, 5};
    EXPECT_EQ(ParseDeviceIdFlags(&list), 0x10001);
}

TEST(DeviceIdTest, ExportedParserOfTheLibrary)
{
    faketransport::ServiceLibrary library("libqunbclPDiscovery.so");
    // The function is looked up by name, so the signature written here must match the export. The
    // lists are built on the test's side and read by the library, which requires the same struct
    // layout on both.
    ExpectFlagsOfTable(library.Fn<int(const DeviceIdKeyList*)>("PDParseDeviceId"));
}

}  // namespace

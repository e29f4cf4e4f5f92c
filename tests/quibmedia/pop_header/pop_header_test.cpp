// The POP header through the exports: fixtures that bind the common
// namespace to different prefixes, read and written, with xmllint as the
// outside reader of what was written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "src/shared/maker_namespace.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "tests/quibmedia/mit_files/mit_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/xmlpxd/xml_oracle.h"

namespace {

using xmltest::Xmllint;
using xmltest::XmllintCount;

// The same header content under three prefix bindings. A loop over this list expects the same
// values from every file, so a fourth fixture must hold the same record and the same three paper
// types.
const char* const kFixtures[] = {"POP_header.xml", "POP_header_other_prefix.xml", "POP_header_default_namespace.xml"};
// The namespace the fixtures are written with; the build may name another host.
const std::string kFixtureNamespace = "http://www.oxlen.com/ns/cmd/2008/07/common/";

// Fixture edits and expectations both take the URI from here, so a build with another host changes
// both sides together.
std::string CommonNamespace()
{
    return core::MakerNamespaceUri(core::kCommonCommandPath);
}

// An XPath step for an element of the common namespace.
std::string Common(const std::string& localName)
{
    // The step compares local name and URI because a prefixed step would need that prefix made
    // known to xmllint, and the prefix is what varies here. Callers put the axis in front: "//" +
    // Common("visible") finds the element at any depth, "/" + Common("param_set") matches the root
    // alone.
    return "*[local-name()='" + localName + "' and namespace-uri()='" + CommonNamespace() + "']";
}

class PopHeaderTest : public ::testing::Test {
protected:
    // The fixture in the temp folder, with its text edited (each `from` must
    // occur) and the build's namespace host.
    std::filesystem::path File(const std::string& fixture, const std::vector<std::pair<std::string, std::string>>& edits = {})
    {
        // The text comes from the source tree and is written back to the temp folder, so a test
        // that writes its header leaves the fixture itself alone.
        std::string text = testsupport::ReadFile(testsupport::SourceFolder() / "tests/fixtures/media/pop" / fixture);
        // Edits run in the given order, each on the text the earlier ones left, and each replaces
        // the first occurrence alone. A `from` that isn't found fails the test but doesn't stop
        // it; the text then stays as it was.
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        // The search goes on at `at + 1` instead of starting over. When the build's namespace
        // equals the fixture's, the replaced text matches again at the same place, and a search
        // from the start would loop forever.
        for (size_t at = text.find(kFixtureNamespace); at != std::string::npos;
             at = text.find(kFixtureNamespace, at + 1))
            text.replace(at, kFixtureNamespace.size(), CommonNamespace());
        // The counter gives every call its own name, pop1.xml, pop2.xml and so on. The case tables
        // below build all their files before the first one is used, so a fixed name would leave
        // them all with the last text.
        const auto file = dir / ("pop" + std::to_string(++files) + ".xml");
        testsupport::WriteFile(file, text);
        return file;
    }

    // The record handed out belongs to the fixture: it lives until the next Read, a Release or
    // TearDown. Pointers taken from `data`, such as an id, end with it.
    int32_t Read(const std::filesystem::path& file)
    {
        // The export overwrites `data`, so the earlier record has to go back first or nothing
        // would point to it any more.
        Release();
        return media.ReadPopHeaderFile(file.c_str(), &data);
    }
    void Release()
    {
        // The null check matters because the export answers a null record with 6, which would fail
        // the expected 0.
        if (data != nullptr) {
            EXPECT_EQ(media.ReleasePopHeaderData(data), 0);
        }
        // Cleared so that a Read or TearDown after this one doesn't release the same record twice.
        data = nullptr;
    }
    // Runs also when an ASSERT has left the test early. The members are still alive at that point,
    // so `media` can take the record back.
    void TearDown() override { Release(); }

    mittest::MitLibrary media;
    testsupport::TempDir dir;
    POP_HEADER_DATA* data = nullptr;
    int files = 0;
};

TEST_F(PopHeaderTest, ReadsTheSameRecordWhateverThePrefix)
{
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        const auto file = File(fixture);
        ASSERT_EQ(Read(file), 0);
        EXPECT_STREQ(data->dbFormatVer, "1.02");
        // Product ids are hexadecimal text: "04A4" is 0x4A4, 1188 in decimal.
        EXPECT_EQ(data->productId, 0x4A4u);  // not the vendor's product_id
        EXPECT_EQ(data->maxMediumNum, 120u);
        EXPECT_EQ(data->popDbTime, 1695787499);
        // An ASSERT, since the loop below indexes three entries and must not run on a shorter
        // list.
        ASSERT_EQ(data->paperTypeCount, 3u);
        const uint8_t visible[] = {1, 1, 0};
        const uint32_t checksums[] = {0x1A2B, 0xFF, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            // XPath counts from 1, hence i + 1. The parentheses make the index count over the
            // whole document; without them it would count among the children of each parent.
            const std::string at = "(//" + Common("papertype_info") + ")[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(data->paperTypeList[i].id, Xmllint(file, "string(" + at + "/@id)"));
            EXPECT_EQ(data->paperTypeList[i].visible, visible[i]);
            EXPECT_EQ(data->paperTypeList[i].checksum, checksums[i]);
        }
    }
}

TEST_F(PopHeaderTest, MissingAndEmptyValues)
{
    // The result tells a missing element or attribute (10) from one that is there but empty (11).
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        int32_t result;
    };
    // The checks after the loop pick cases by index, 0 to 4, 7 and 8, so a new case belongs at the
    // end. The first case turns the list's tags into comment marks, which hides the entries
    // between them and keeps the document well-formed.
    const Case cases[] = {
        {"no paper types", {{"<ulvo:papertype_info_list>", "<!--"}, {"</ulvo:papertype_info_list>", "-->"}}, 10},
        {"no db_format_ver", {{"<ulvo:db_format_ver>1.02</ulvo:db_format_ver>", ""}}, 10},
        {"an empty db_format_ver", {{"<ulvo:db_format_ver>1.02<", "<ulvo:db_format_ver><"}}, 11},
        {"an empty product id", {{">04A4<", "><"}}, 11},
        {"a paper type without id", {{" id=\"custom-media-type-oxlen-0001\"", ""}}, 10},
        {"a paper type without visible", {{"<ulvo:visible>ON</ulvo:visible>", ""}}, 10},
        {"missing wins over empty", {{">04A4<", "><"}, {"<ulvo:max_medium_num>120</ulvo:max_medium_num>", ""}}, 10},
        {"other visible text", {{">OFF<", ">no<"}}, 0},
        {"a negative time", {{">1695787499<", "> -5 <"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read(File("POP_header.xml", c.edits)), c.result);
        // A record comes out even with 10 or 11, holding whatever could be read. The caller has to
        // release it as after a 0.
        ASSERT_NE(data, nullptr);
    }
    ASSERT_EQ(Read(File("POP_header.xml", cases[0].edits)), 10);
    EXPECT_EQ(data->paperTypeCount, 0u);
    // Without entries the list is null and the count 0, the one pairing of an empty list that the
    // release accepts.
    EXPECT_EQ(data->paperTypeList, nullptr);
    ASSERT_EQ(Read(File("POP_header.xml", cases[1].edits)), 10);
    // A missing version is a null pointer, while the empty one below is an empty string; callers
    // can tell the two apart.
    EXPECT_EQ(data->dbFormatVer, nullptr);
    ASSERT_EQ(Read(File("POP_header.xml", cases[2].edits)), 11);
    EXPECT_STREQ(data->dbFormatVer, "");
    ASSERT_EQ(Read(File("POP_header.xml", cases[3].edits)), 11);
    EXPECT_EQ(data->productId, 0u);
    ASSERT_EQ(Read(File("POP_header.xml", cases[4].edits)), 10);
    // The id goes another way than the version: a missing attribute gives an empty string, not
    // null.
    EXPECT_STREQ(data->paperTypeList[0].id, "");
    ASSERT_EQ(Read(File("POP_header.xml", cases[7].edits)), 0);
    // The third paper type says "no" instead of "OFF". That reads as hidden and isn't an error.
    EXPECT_EQ(data->paperTypeList[2].visible, 0);
    ASSERT_EQ(Read(File("POP_header.xml", cases[8].edits)), 0);
    // The edited text is " -5 " with spaces around it: the number is signed and the blanks are
    // passed over.
    EXPECT_EQ(data->popDbTime, -5);
}

TEST_F(PopHeaderTest, ReadFailuresHandOutNothing)
{
    faketransport::CapturedLog log;
    struct Case {
        const char* name;
        std::filesystem::path file;
        int32_t result;
    };
    // Numbers that can't be read fail the whole read with 1, unlike missing or empty ones, which
    // still yield a record. 123456789 is read as hexadecimal and needs 33 bits, one more than the
    // field has; 1A2G breaks off at the G.
    const Case cases[] = {
        {"a negative product id", File("POP_header.xml", {{">04A4<", ">-1<"}}), 1},
        {"a product id beyond 32 bits", File("POP_header.xml", {{">04A4<", ">123456789<"}}), 1},
        {"a checksum that is no number", File("POP_header.xml", {{">1A2B<", ">1A2G<"}}), 1},
        {"a time that is no number", File("POP_header.xml", {{">1695787499<", ">soon<"}}), 1},
        {"not well-formed", File("POP_header.xml", {{"</ulvo:param_set>", ""}}), 1},
        {"no such file", dir / "absent.xml", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data = nullptr;
        EXPECT_EQ(media.ReadPopHeaderFile(c.file.c_str(), &data), c.result);
        EXPECT_EQ(data, nullptr);
    }
    // Counted before the null-argument calls below, so the six lines are those of the six cases,
    // one each.
    EXPECT_EQ(log.Count("fail get PopHeaderFile"), 6);
    EXPECT_EQ(log.Count("ReadPopHeaderFile end (result = 1)"), 6);
    EXPECT_EQ(media.ReadPopHeaderFile(nullptr, &data), 6);
    // Reading this file would fail with 1 because of its negative id. The 6 shows that the
    // arguments are checked before the file is looked at.
    EXPECT_EQ(media.ReadPopHeaderFile(cases[0].file.c_str(), nullptr), 6);
}

TEST_F(PopHeaderTest, WritesTheRecordIntoEachFixtureKeepingItsPrefixes)
{
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        const auto file = File(fixture);
        // name() returns the name with its prefix as it stands in the file. It has to be taken
        // before the write, to be compared with the name found afterwards.
        const std::string prefixOfProductId = Xmllint(file, "name(//" + Common("product_id") + ")");
        ASSERT_EQ(Read(file), 0);
        // Reordered, one hidden, one dropped, one new.
        char newId[] = "custom-media-type-oxlen-0009";
        // These are shallow copies: the ids of the first two still point into the list that `data`
        // owns, so `data` must not be released before the write is done. The old second entry is
        // the one left out.
        PAPERTYPE_INFO entries[3] = {data->paperTypeList[2], data->paperTypeList[0], {newId, 1, 0xAB}};
        entries[0].visible = 1;
        entries[1].visible = 0;
        // `record` shares its version text with `data` and points to a list on the stack, so it
        // must not be given to the release export.
        POP_HEADER_DATA record = *data;
        // Five hexadecimal digits, to show that the four-digit padding is a minimum: the text
        // becomes "12345", with nothing cut off.
        record.productId = 0x12345;
        record.popDbTime = -42;
        record.maxMediumNum = 7;
        record.paperTypeList = entries;
        record.paperTypeCount = 3;
        ASSERT_EQ(media.WritePopHeaderFile(file.c_str(), &record), 0);

        EXPECT_TRUE(xmltest::IsWellFormed(file));
        EXPECT_EQ(Xmllint(file, "string(//" + Common("product_id") + ")"), "12345");
        EXPECT_EQ(Xmllint(file, "name(//" + Common("product_id") + ")"), prefixOfProductId);
        EXPECT_EQ(Xmllint(file, "string(//" + Common("pop-db-time") + ")"), "-42");
        EXPECT_EQ(Xmllint(file, "string(//" + Common("max_medium_num") + ")"), "7");
        EXPECT_EQ(Xmllint(file, "string(//" + Common("db_format_ver") + ")"), "1.02");
        // The vendor's element has the same local name in another namespace and must keep its own
        // value, so the writer can't go by local name.
        EXPECT_EQ(Xmllint(file, "string(//*[local-name()='product_id' and namespace-uri()!='" + CommonNamespace() +
                                    "'])"),
                  "FFFF");
        ASSERT_EQ(XmllintCount(file, "//" + Common("papertype_info")), 3);
        // Counts the list's children by any name. Together with the count above, it shows that
        // nothing but the three entries is left in the list.
        EXPECT_EQ(XmllintCount(file, "//" + Common("papertype_info_list") + "/*"), 3);
        const char* ids[] = {"custom-media-type-oxlen-0003", "custom-media-type-oxlen-0001", newId};
        const char* visible[] = {"ON", "OFF", "ON"};
        // Checksums are padded with zeros to four digits: 0 becomes "0000" and 0xAB becomes
        // "00AB".
        const char* checksums[] = {"0000", "1A2B", "00AB"};
        for (int i = 0; i < 3; ++i) {
            const std::string at = "(//" + Common("papertype_info") + ")[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(Xmllint(file, "string(" + at + "/@id)"), ids[i]);
            EXPECT_EQ(Xmllint(file, "string(" + at + "/" + Common("visible") + ")"), visible[i]);
            EXPECT_EQ(Xmllint(file, "string(" + at + "/" + Common("checksum") + ")"), checksums[i]);
            // Entries are written with the ulvo prefix in all three fixtures, whatever prefix the
            // list has. As `at` also asks for the common namespace, the prefix must be bound to it
            // there.
            EXPECT_EQ(Xmllint(file, "name(" + at + ")"), "ulvo:papertype_info");
        }
        // What the library reads back is what was written.
        ASSERT_EQ(Read(file), 0);
        EXPECT_EQ(data->productId, 0x12345u);
        EXPECT_EQ(data->popDbTime, -42);
        EXPECT_STREQ(data->paperTypeList[2].id, newId);
        EXPECT_EQ(data->paperTypeList[2].checksum, 0xABu);
    }
}

TEST_F(PopHeaderTest, AddsMissingElementsBelowParamSet)
{
    const auto file = File("POP_header_bare.xml");
    char version[] = "2.00";
    // Zeroed, so the list is null and the count 0, which the writer accepts as a header without
    // paper types.
    POP_HEADER_DATA record{};
    record.dbFormatVer = version;
    record.productId = 0x4A4;
    record.maxMediumNum = 50;
    record.popDbTime = 12;
    ASSERT_EQ(media.WritePopHeaderFile(file.c_str(), &record), 0);
    EXPECT_TRUE(xmltest::IsWellFormed(file));
    // This is the order in which the writer puts the elements it adds, and the loop below checks
    // it by position.
    const char* order[] = {"db_format_ver", "product_id", "pop-db-time", "max_medium_num", "papertype_info_list"};
    // The product id is padded to four hexadecimal digits, the time and the medium number are
    // plain decimal, and the list has no text.
    const char* values[] = {"2.00", "04A4", "12", "50", ""};
    ASSERT_EQ(XmllintCount(file, "/" + Common("param_set") + "/*"), 5);
    for (int i = 0; i < 5; ++i) {
        const std::string at = "/" + Common("param_set") + "/*[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(Xmllint(file, "name(" + at + ")"), std::string("ulvo:") + order[i]);
        EXPECT_EQ(Xmllint(file, "namespace-uri(" + at + ")"), CommonNamespace());
        EXPECT_EQ(Xmllint(file, "string(" + at + ")"), values[i]);
    }
    ASSERT_EQ(Read(file), 10);  // no paper types
    EXPECT_EQ(data->productId, 0x4A4u);

    // Written again with no paper types: the list stays, empty.
    const auto full = File("POP_header.xml");
    ASSERT_EQ(media.WritePopHeaderFile(full.c_str(), &record), 0);
    // All three entries of the fixture are gone, but the list element itself must survive.
    EXPECT_EQ(XmllintCount(full, "//" + Common("papertype_info_list")), 1);
    EXPECT_EQ(XmllintCount(full, "//" + Common("papertype_info")), 0);
}

TEST_F(PopHeaderTest, AFailedWriteLeavesTheFile)
{
    faketransport::CapturedLog log;
    char version[] = "2.00";
    POP_HEADER_DATA record{};
    record.dbFormatVer = version;
    struct Case {
        const char* name;
        std::filesystem::path file;
        int32_t result;
    };
    // The writer needs exactly one param_set of the common namespace. The first case has two, the
    // next two have none, as the right name in another namespace doesn't count; all three give 8.
    // The last fails earlier, while parsing, with 1.
    const Case cases[] = {
        {"two param_set elements",
         File("POP_header_other_prefix.xml", {{"</response>", "<c:param_set/></response>"}}), 8},
        {"no param_set", File("POP_header_other_prefix.xml", {{"<c:param_set>", "<c:params>"}, {"</c:param_set>", "</c:params>"}}), 8},
        {"a param_set of another namespace", File("POP_header_other_prefix.xml", {{"<c:param_set>", "<ulvo:param_set>"}, {"</c:param_set>", "</ulvo:param_set>"}}), 8},
        {"not well-formed", File("POP_header.xml", {{"</ulvo:param_set>", ""}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = testsupport::ReadFile(c.file);
        EXPECT_EQ(media.WritePopHeaderFile(c.file.c_str(), &record), c.result);
        EXPECT_EQ(testsupport::ReadFile(c.file), before);
    }
    // The document that isn't well-formed gets no such line, so three of the four cases are
    // counted.
    EXPECT_EQ(log.Count("fail xmlparser SelectNodes get count XPATH_PARAM_SET"), 3);

    // A null text, and a count without its list.
    const auto file = File("POP_header.xml");
    const std::string before = testsupport::ReadFile(file);
    // Each copy differs from the good record in one field, so the failure can come from nothing
    // else.
    POP_HEADER_DATA nullVersion = record;
    nullVersion.dbFormatVer = nullptr;
    EXPECT_EQ(media.WritePopHeaderFile(file.c_str(), &nullVersion), 1);
    POP_HEADER_DATA noList = record;
    noList.paperTypeCount = 2;
    EXPECT_EQ(media.WritePopHeaderFile(file.c_str(), &noList), 1);
    EXPECT_EQ(testsupport::ReadFile(file), before);

    // A save that the disk refuses: a file-size limit below the document.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write call fail with an error instead. That has to be in place before the limit
    // is set.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t result = media.WritePopHeaderFile(file.c_str(), &record);
    // Limit and signal are restored before the result is checked, because output of the test run
    // that goes to a file would fall under the limit too.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 1);
    // The old bytes must still be there after the refused save; a writer that cut the file down
    // before writing would show here.
    EXPECT_EQ(testsupport::ReadFile(file), before);

    EXPECT_EQ(media.WritePopHeaderFile(nullptr, &record), 6);
    EXPECT_EQ(media.WritePopHeaderFile(file.c_str(), nullptr), 6);
}

// A header answer as the transport writes it out: indented, in the build's
// namespace; `declaration` may be quoted another way, which the XML
// library reads alike and writes back in its own quotes.
using LaidOutEntry = std::tuple<std::string, std::string, std::string>;  // id, visible, checksum
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const char* const kSingleQuotedDeclaration = "<?xml version='1.0' encoding='UTF-8'?>";

// The exact bytes count: indentation, line ends and attribute order must match what the XML
// library saves, or the own-dump test below fails. Values go in without escaping, so callers pass
// text that is already fit for XML.
std::string LaidOutHeader(const std::vector<LaidOutEntry>& entries, const std::string& productId = "9B0A",
                          const char* declaration = kDeclaration)
{
    std::string text = std::string(declaration) + "\n<ulvo:answer xmlns:ulvo=\"" + CommonNamespace() +
                       "\" xmlns:vxn=\"urn:vendor\" service=\"media\" operation=\"GetCapability\">\n"
                       "  <ulvo:param_set>\n"
                       "    <ulvo:response>OK</ulvo:response>\n"
                       "    <ulvo:db_format_ver>1.02</ulvo:db_format_ver>\n"
                       "    <ulvo:product_id>" + productId + "</ulvo:product_id>\n"
                       "    <ulvo:pop-db-time>1700000000</ulvo:pop-db-time>\n"
                       "    <ulvo:max_medium_num>300</ulvo:max_medium_num>\n";
    // An empty list is one self-closing tag, because the saved form has to be byte for byte the
    // same as this text.
    if (entries.empty()) {
        text += "    <ulvo:papertype_info_list/>\n";
    } else {
        text += "    <ulvo:papertype_info_list>\n";
        for (const auto& [id, visible, checksum] : entries)
            text += "      <ulvo:papertype_info id=\"" + id + "\">\n        <ulvo:visible>" + visible +
                    "</ulvo:visible>\n        <ulvo:checksum>" + checksum +
                    "</ulvo:checksum>\n      </ulvo:papertype_info>\n";
        text += "    </ulvo:papertype_info_list>\n";
    }
    return text + "  </ulvo:param_set>\n</ulvo:answer>\n";
}

// No entry, one and three. The last entry has "on" in lower case and a one-digit checksum, forms
// the writer doesn't produce, so that both ways of reading have to agree on them too.
const std::vector<std::vector<LaidOutEntry>> kLaidOutLists = {
    {},
    {{"custom-media-type-oxlen-0001", "ON", "1A2B"}},
    {{"custom-media-type-oxlen-0001", "ON", "1A2B"},
     {"custom-media-type-oxlen-0002", "OFF", "00FF"},
     {"custom-media-type-oxlen-0003", "on", "0"}},
};

// Headers in the layout are read, written and saved without the XML tree;
// the results must be the very ones the tree gives, which it gives for the
// same header whose declaration is quoted otherwise.
TEST_F(PopHeaderTest, LaidOutHeadersReadAsTheTreeReadsThem)
{
    for (const auto& list : kLaidOutLists) {
        SCOPED_TRACE(list.size());
        // The second id is no number. The test sets no result code of its own: whatever the tree
        // read gives is what the fast read must give.
        for (const char* productId : {"9B0A", "not-hex"}) {
            const auto fast = dir / "fast.xml";
            const auto tree = dir / "tree.xml";
            testsupport::WriteFile(fast, LaidOutHeader(list, productId));
            testsupport::WriteFile(tree, LaidOutHeader(list, productId, kSingleQuotedDeclaration));
            // This second record isn't covered by the fixture's Release, so the loop gives it back
            // itself.
            POP_HEADER_DATA* expected = nullptr;
            const int32_t treeResult = media.ReadPopHeaderFile(tree.c_str(), &expected);
            ASSERT_EQ(Read(fast), treeResult);
            // When the tree read hands out no record, the fast one must hand out none either, and
            // there is nothing to compare or release.
            if (expected == nullptr) {
                EXPECT_EQ(data, nullptr);
                continue;
            }
            ASSERT_NE(data, nullptr);
            EXPECT_STREQ(data->dbFormatVer, expected->dbFormatVer);
            EXPECT_EQ(data->productId, expected->productId);
            EXPECT_EQ(data->maxMediumNum, expected->maxMediumNum);
            EXPECT_EQ(data->popDbTime, expected->popDbTime);
            ASSERT_EQ(data->paperTypeCount, expected->paperTypeCount);
            for (uint32_t n = 0; n < data->paperTypeCount; ++n) {
                EXPECT_STREQ(data->paperTypeList[n].id, expected->paperTypeList[n].id);
                EXPECT_EQ(data->paperTypeList[n].visible, expected->paperTypeList[n].visible);
                EXPECT_EQ(data->paperTypeList[n].checksum, expected->paperTypeList[n].checksum);
            }
            EXPECT_EQ(media.ReleasePopHeaderData(expected), 0);
        }
    }
}

TEST_F(PopHeaderTest, LaidOutHeadersAreWrittenAsTheTreeWritesThem)
{
    char first[] = "custom-media-type-oxlen-0001";
    char added[] = "custom-media-type-oxlen-0009";
    char odd[] = "custom media";  // no plain value: the tree writes it
    char version[] = "2.00";
    // The six-digit checksum goes beyond the padding width, and the third entry repeats the first
    // id: duplicates are kept, not merged.
    PAPERTYPE_INFO entries[] = {{first, 1, 0x1A2B}, {added, 0, 0x123456}, {first, 1, 0}};
    struct Case {
        const char* name;
        uint32_t count;
        int64_t time;
        char* id;
    };
    const Case cases[] = {
        {"none", 0, 1700000001, nullptr},
        {"one", 1, -42, nullptr},
        {"three, one hidden and one beyond four digits", 3, 1797581104, nullptr},
        {"an id to escape", 2, 5, odd},
    };
    for (size_t list = 0; list < kLaidOutLists.size(); ++list) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(list) + ": " + c.name);
            PAPERTYPE_INFO written[3] = {entries[0], entries[1], entries[2]};
            // A case's own id replaces that of the second entry, so it takes a count of at least 2
            // to have any effect.
            if (c.id != nullptr) written[1].id = c.id;
            // Filled by member order, so a change to the struct's order changes the meaning here.
            // List and count have to agree: null goes with 0.
            POP_HEADER_DATA record{version, 0x9B0A, 250, c.time, c.count == 0 ? nullptr : written, c.count};
            const auto fast = dir / "fast.xml";
            const auto tree = dir / "tree.xml";
            testsupport::WriteFile(fast, LaidOutHeader(kLaidOutLists[list]));
            testsupport::WriteFile(tree, LaidOutHeader(kLaidOutLists[list], "9B0A", kSingleQuotedDeclaration));
            ASSERT_EQ(media.WritePopHeaderFile(tree.c_str(), &record), 0);
            ASSERT_EQ(media.WritePopHeaderFile(fast.c_str(), &record), 0);
            // Compares whole files, declaration included. This works because saving the tree turns
            // the single quotes of its input into double ones.
            EXPECT_EQ(testsupport::ReadFile(fast), testsupport::ReadFile(tree));
        }
    }
}

// The answer is saved as its own text: the XML library parses a laid-out
// header and dumps it back to the same bytes.
TEST_F(PopHeaderTest, LaidOutHeadersAreTheirOwnDump)
{
    CXmlpxdWrapper xmlpxd;
    ASSERT_TRUE(xmlpxd.Initialize());
    for (const auto& list : kLaidOutLists) {
        const std::string text = LaidOutHeader(list);
        int error = 0;
        PXDDOC document = xmlpxd.CreateDocByBin(text.data(), text.size(), 0, &error);
        ASSERT_NE(document, nullptr);
        const auto saved = dir / "saved.xml";
        EXPECT_EQ(xmlpxd.Save(document, saved.c_str()), 0);
        xmlpxd.DeleteDoc(document);
        EXPECT_EQ(testsupport::ReadFile(saved), text);
    }
}

TEST_F(PopHeaderTest, ReleaseChecksCountAndList)
{
    EXPECT_EQ(media.ReleasePopHeaderData(nullptr), 6);
    // On the heap because the last call below succeeds and takes the record over. Zeroed, so each
    // step sets just the field it is about.
    auto* record = static_cast<POP_HEADER_DATA*>(std::calloc(1, sizeof(POP_HEADER_DATA)));
    record->paperTypeCount = 2;
    // A refused release frees nothing: the record stays with the caller, who goes on using it
    // here.
    EXPECT_EQ(media.ReleasePopHeaderData(record), 8);
    record->paperTypeCount = 0;
    record->paperTypeList = static_cast<PAPERTYPE_INFO*>(std::calloc(1, sizeof(PAPERTYPE_INFO)));
    EXPECT_EQ(media.ReleasePopHeaderData(record), 8);
    // The refused call left the list alone, so it has to be freed here before the pointer is
    // cleared.
    std::free(record->paperTypeList);
    record->paperTypeList = nullptr;
    EXPECT_EQ(media.ReleasePopHeaderData(record), 0);
}

}  // namespace

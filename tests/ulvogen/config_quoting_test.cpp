// The quoting shared by the writer and the reader of job configuration
// files: whatever the writer quotes, the reader gives back unchanged.

#include "src/ulvogen/cfg_value_quoting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/ulvogen/job_config.h"
#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

// Checks the quoting of configuration values from two sides: a table of good and malformed texts
// for the unquoting and the comment search, then a round trip through a real file. The round trip
// quotes awkward values, writes them as settings of [ULVO] and lets the job configuration reader
// take them apart again. The reader hands them back as overrides in file order, which the
// comparison by index relies on.
TEST(ConfigQuotingTest, UnquoteAcceptsOnlyWellFormedValues)
{
    const struct {
        const char* quoted;
        bool ok;
        const char* value;
    } cases[] = {
        {"\"plain\"", true, "plain"},
        {"\"a\"\"b\"", true, "a\"b"},
        {"\"\"\"\"", true, "\""},
        {"\"C:\\dir\\\"", true, "C:\\dir\\"},
        {"\"#\"", true, "#"},
        {"\"\"", true, ""},
        {"plain", false, ""},
        {"\"open", false, ""},
        {"\"a\"b\"", false, ""},
        {"\"a\" ", false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(ulvogen::UnquoteCfgValue(c.quoted, value), c.ok) << c.quoted;
        // The test says nothing about value after a refusal; it is compared on success alone.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.quoted;
        }
    }
    // The search counts from 0 and skips a # between quotes: in the first text the # at 4 is
    // passed over and the one at 8 starts the comment. A doubled quote does not end the quoted
    // part, so the second text has no comment.
    EXPECT_EQ(ulvogen::FindCfgCommentStart("k=\"a#b\" # c"), 8u);
    EXPECT_EQ(ulvogen::FindCfgCommentStart("k=\"a\"\"#\"\"b\""), std::string::npos);
}

TEST(ConfigQuotingTest, WrittenValuesReadBackUnchanged)
{
    const std::vector<std::string> values = {
        "/home/user/My #1 Prints/TestPrint.prn",
        "say \"cheese\"",
        "\"",
        "ends with backslash\\",
        "\\\" backslash quote",
        "<![CDATA[name]]>",
        "  padded  ",
        "# leading hash",
        "ULVOGEN_SUPPRESSION",
        "\xE5\x90\x8D\xE5\x89\x8D",
    };
    testsupport::TempDir dir;
    std::string text = "[Global]\n[ULVO]\n";
    for (size_t i = 0; i < values.size(); ++i) {
        text += "key" + std::to_string(i) + "=" + ulvogen::QuoteCfgValue(values[i]) + "\n";
    }
    // This key names a template, so the reader stores it in config.templates and not among the
    // overrides, whose count stays at ten.
    text += "StartJobXmlFile=" + ulvogen::QuoteCfgValue(values[0]) + "\n";
    ulvogen_test::WriteText(dir / "round.cfg", text);

    FILE* sink = std::fopen("/dev/null", "w");
    ulvogen::GenJobConfig config;
    config.cfgFolder = dir.Path().string();
    std::vector<ulvogen::OverridePair> overrides;
    bool vendor = false;
    // Without "[SGRaster]" the reader fails at the end of the file, after
    // reading every line.
    try {
        ulvogen::parseParameter((dir / "round.cfg").string(), "", config, overrides, vendor,
                                ulvogen::GenDiagnostics{sink, sink});
    } catch (const ulvogen::GenFailure& failure) {
        EXPECT_EQ(failure.code, -9);
    }
    std::fclose(sink);
    ASSERT_EQ(overrides.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(overrides[i].value, values[i]) << i;
    EXPECT_EQ(config.templates[ulvogen::kStartJob], values[0]);
}

}  // namespace

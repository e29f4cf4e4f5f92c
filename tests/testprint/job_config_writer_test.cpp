// "TestPrint.cfg" as the program writes it, compared with golden files and
// read back with the generator's own reader; the generator run.

#include <gtest/gtest.h>

#include "common/foundation/program_libraries.h"
#include "common/testprint/ulvo_gen_admin.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"
#include "tests/testprint/testprint_test_support.h"

namespace {

using testprint_test::ModeScope;
using testprint_test::ParseWithGenerator;
namespace fs = std::filesystem;

// Fills a CUlvoGenAdmin from a JobCase, lets it write the job file and checks the text in two
// ways: byte for byte against a golden file, and through the generator's own parser. The layout
// depends on the mode in force, so a ModeScope comes before the write. Other tests take single
// rules: how values are quoted, which input makes the write fail, where the job key comes from and
// what happens when margins exceed the paper. The last test covers refusals to start the
// generator.
struct JobCase {
    // Name of a file in the golden folder; cases that are not compared with one leave it empty.
    const char* golden;
    // Writer does not read this, so the test has to open a ModeScope itself.
    int mode;
    bool immediateJob;
    bool fileNameCaption;
    bool cutNone;
    // Includes the file name caption: the golden case with a file name and two captions has 3
    // here.
    int captions;
    const char* paperSize;
    JobPaperSize size;
    JobMargins margins;
    const char* outputBin;
};

// Each test gets fresh folders. machine_ reads the path of config_ when it is built, so config_
// has to be declared before it.
class JobConfigWriterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    testsupport::TempDir config_;
    testsupport::ScopedEnv machine_{"TVL_MACHINE_CONFIG_DIR", config_.Path().string()};

    // A filled writer whose images exist, so that the generator's reader
    // accepts the paths.
    CUlvoGenAdmin Writer(const JobCase& c)
    {
        CUlvoGenAdmin job((dir_ / "TestPrint.prn").string(), c.immediateJob, c.fileNameCaption, c.cutNone);
        // Fixed names keep the written text the same on every machine and account, which the
        // golden files depend on.
        job.SetNameSources([] { return std::string("WORKSTATION7"); }, [] { return std::string("operator"); });
        job.SetTestPrintParams("0001abcd", "photo", "roll_1", c.paperSize, c.size, c.margins, c.outputBin);
        job.quality = "3";
        job.colorModeIntent = "none";
        job.tempBuffer = true;
        job.imagePath = Touch("TestPrintImage.tif");
        job.resolution = "600";
        // The three lists run in parallel: entry i of each belongs to the same caption. The
        // offsets are 1200, 1310, 1420 and so on, so an offset found in the file tells which
        // caption it came from.
        for (int i = 0; i < c.captions; ++i) {
            job.captionImages.push_back(Touch("caption" + std::to_string(i) + ".tif"));
            job.captionWidths.push_back(100);
            job.captionOffsets.push_back(1200 + 110 * i);
        }
        return job;
    }

    std::string Touch(const std::string& name)
    {
        testsupport::WriteFile(dir_ / name, "x");
        return (dir_ / name).string();
    }

    std::string Golden(const std::string& name)
    {
        std::string text = testsupport::ReadFile(testsupport::SourceFolder() / "tests/testprint/golden" / name);
        // Each pass searches from the start and replaces one five-character marker, until none is
        // left.
        for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir_.Path().string());
        // The golden files are kept with plain line ends; the program writes
        // CR LF after a byte-order mark.
        std::string crlf = "\xEF\xBB\xBF";
        // A CR already in the stored text would be doubled here, giving CR CR LF, and the
        // comparison would fail.
        for (char ch : text) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
        }
        return crlf;
    }
};

TEST_F(JobConfigWriterTest, GoldenFilesForEachModeReadBackByTheGenerator)
{
    const JobCase cases[] = {
        {"mode0_two_captions.cfg", 0, false, false, false, 2, "A4", {21000, 29700}, {300, 500, 300, 500}, ""},
        {"mode0_roll_four_captions.cfg", 0, true, true, true, 4, "UserDefinitionSize", {15000, 40000},
         {100, 200, 300, 400}, "FRONT_KEY_1"},
        {"mode1_file_name_and_two_captions.cfg", 1, false, true, false, 3, "UserDefinitionSize", {15000, 9000},
         {0, 0, 0, 0}, ""},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.golden);
        ModeScope mode(c.mode);
        CUlvoGenAdmin job = Writer(c);
        const fs::path file = dir_ / "TestPrint.cfg";
        ASSERT_TRUE(job.WriteJobConfig(file.string(), c.fileNameCaption));
        // The byte comparison also catches changes in line ends and in the byte-order mark, which
        // parsed values alone need not show.
        EXPECT_EQ(testsupport::ReadFile(file), Golden(c.golden));

        const auto parsed = ParseWithGenerator(file);
        ASSERT_EQ(parsed.code, 0) << parsed.errors;
        EXPECT_EQ(parsed.config.outFilePath, (dir_ / "TestPrint.prn").string());
        EXPECT_EQ(parsed.config.splitDataSize, 0);
        EXPECT_EQ(parsed.config.resolutionH, 600);
        // The test image takes the first entry, which is why caption i is read from index i + 1
        // below.
        ASSERT_EQ(parsed.config.images.size(), static_cast<size_t>(1 + c.captions));
        for (int i = 0; i < c.captions; ++i) {
            const auto& image = parsed.config.images[static_cast<size_t>(i) + 1];
            EXPECT_EQ(image.startY, 1200 + 110 * i);
            EXPECT_EQ(image.imageFiles[ulvogen::kFileRGB], (dir_ / ("caption" + std::to_string(i) + ".tif")).string());
            EXPECT_EQ(image.writerMode, 3004);
        }
        EXPECT_EQ(parsed.Override("computername"), "<![CDATA[WORKSTATION7]]>");
        EXPECT_EQ(parsed.Override("custom_papertype"), "0001abcd");
        // Writer sets an intent in both modes, so its absence in mode 0 comes from the layout and
        // not from an unset value.
        EXPECT_EQ(parsed.Override("printcolormode_intent"), c.mode == 1 ? "none" : "<absent>");
    }
}

TEST_F(JobConfigWriterTest, ImmediateJobInModeZeroNeedsAThirdCaption)
{
    ModeScope mode(0);
    const JobCase c{"", 0, true, false, false, 2, "A4", {21000, 29700}, {0, 0, 0, 0}, ""};
    CUlvoGenAdmin job = Writer(c);
    // The sections are listed by the job's settings and not by the captions filled in, so one
    // listed caption section has no image here.
    EXPECT_EQ(job.SectionEntries(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
    const fs::path file = dir_ / "TestPrint.cfg";
    EXPECT_FALSE(job.WriteJobConfig(file.string(), false));
    // What was written before the missing section stays.
    EXPECT_NE(testsupport::ReadFile(file).find("StartingPositionY=1310"), std::string::npos);

    // Mode 1 skips listed sections that have no lines.
    ModeScope longLayout(1);
    CUlvoGenAdmin longJob = Writer(c);
    EXPECT_TRUE(longJob.WriteJobConfig(file.string(), false));
}

TEST_F(JobConfigWriterTest, MoreCaptionsThanTheLayoutHoldsAreRefused)
{
    ModeScope mode(0);
    // An immediate job with a file name holds four captions in mode 0, as the roll golden case
    // shows; the fifth is one too many.
    CUlvoGenAdmin job = Writer({"", 0, true, true, false, 5, "A4", {21000, 29700}, {0, 0, 0, 0}, ""});
    EXPECT_FALSE(job.PrepareJobValues(true));
    // A value needs both a known section and a known key. This call has an unknown key in a known
    // section, the next a known key in an unknown section.
    EXPECT_FALSE(job.SetJobValue(kJobSectionFileNameCaption, 99, "x"));
    EXPECT_FALSE(job.SetJobValue(42, kJobKeyColorSpace, "2"));
}

// Digits stay bare only without a leading zero, so 0 and 600 are bare while 00 is quoted and keeps
// both characters. A quote inside a value is doubled; backslashes are left single.
TEST(JobValueFormat, NumbersStandBareAndEverythingElseIsQuotedAsTheGeneratorReadsIt)
{
    const struct {
        const char* value;
        const char* written;
    } rows[] = {
        {"0", "0"},
        {"1", "1"},
        {"600", "600"},
        {"00", "\"00\""},
        {"", "\"\""},
        {"cut", "\"cut\""},
        {"a\"b", "\"a\"\"b\""},
        // Bare, these would lose their blank or everything from the "#".
        {" 5", "\" 5\""},
        {"5#x", "\"5#x\""},
        {"C:\\x\\TestPrint.prn", "\"C:\\x\\TestPrint.prn\""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FormatJobValue(row.value), row.written) << row.value;
    }
}

TEST_F(JobConfigWriterTest, UserNamesReachTheJobWhole)
{
    ModeScope mode(0);
    // A CDATA section ends at its first "]]>", so a name holding those characters is split over
    // two sections: the first ends with "]]" and the second starts with ">". A reader joins them
    // to the full name again.
    const struct {
        const char* name;
        const char* wrapped;
    } rows[] = {
        {"abcdefghijklmnopqrst", "<![CDATA[abcdefghijklmnopqrst]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"say \"hi\" #1", "<![CDATA[say \"hi\" #1]]>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WrapInCdata(row.name), row.wrapped);
        CUlvoGenAdmin job = Writer({"", 0, false, false, false, 2, "A4", {21000, 29700}, {0, 0, 0, 0}, ""});
        const std::string name = row.name;
        job.SetNameSources([] { return std::string("PC"); }, [name] { return name; });
        const fs::path file = dir_ / "TestPrint.cfg";
        ASSERT_TRUE(job.WriteJobConfig(file.string(), false));
        // The third name also has quotes and a "#", so this reads it back through the quoting of
        // the job file as well as the CDATA wrapping.
        const auto parsed = ParseWithGenerator(file);
        ASSERT_EQ(parsed.code, 0) << parsed.errors;
        EXPECT_EQ(parsed.Override("username"), row.wrapped);
        // An XML reader gets the name back from the element.
        const auto read = testsupport::RunCommand(
            {"python3", "-c",
             "import sys, xml.etree.ElementTree as E; sys.stdout.write(E.fromstring(sys.stdin.read()).text)"},
            "<u>" + parsed.Override("username") + "</u>");
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.output, row.name);
    }
}

TEST_F(JobConfigWriterTest, MissingNamesAndLineEndsFailTheWrite)
{
    ModeScope mode(0);
    const JobCase c{"", 0, false, false, false, 0, "A4", {21000, 29700}, {0, 0, 0, 0}, ""};
    CUlvoGenAdmin noUser = Writer(c);
    // An empty user name counts as missing.
    noUser.SetNameSources([] { return std::string("PC"); }, [] { return std::string(); });
    EXPECT_FALSE(noUser.PrepareJobValues(false));
    // Preparing the values must not create the file, and the write below has to refuse before it
    // opens one. A missing caption section, by contrast, leaves a partial file.
    EXPECT_FALSE(fs::exists(dir_ / "never.cfg"));
    EXPECT_FALSE(noUser.WriteJobConfig((dir_ / "never.cfg").string(), false));
    EXPECT_FALSE(fs::exists(dir_ / "never.cfg"));

    CUlvoGenAdmin lineEnd = Writer(c);
    // Written as it stands, this value would end its line early and put a section header on the
    // next one.
    lineEnd.quality = "1\r\n[Global]";
    EXPECT_FALSE(lineEnd.WriteJobConfig((dir_ / "bad.cfg").string(), false));
}

TEST_F(JobConfigWriterTest, JobKeyComesFromTheMachineSettings)
{
    // This test has stored no key yet, so the default comes back.
    EXPECT_EQ(ReadTestPrintJobKey(), "00000000");
    const auto store = platform::SettingsStore::Default();
    // A stored key in lower case or with too few characters is not corrected but replaced by the
    // default.
    for (const auto& [stored, used] : std::vector<std::pair<std::string, std::string>>{
             {"1A2B3C4D", "1A2B3C4D"}, {"1a2b3c4d", "00000000"}, {"123", "00000000"}}) {
        ASSERT_TRUE(store.WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Oxlen\\Tavolin", "TestPrintJobKey",
                                      stored));
        EXPECT_EQ(ReadTestPrintJobKey(), used) << stored;
    }
    ModeScope mode(0);
    CUlvoGenAdmin job = Writer({"", 0, false, false, false, 2, "A4", {21000, 29700}, {0, 0, 0, 0}, ""});
    // The key is stored after the job was built, so it has to be read during the write for the new
    // value to appear in the file.
    store.WriteString(platform::Hive::LocalMachine, "SOFTWARE\\Oxlen\\Tavolin", "TestPrintJobKey", "CAFE0042");
    ASSERT_TRUE(job.WriteJobConfig((dir_ / "TestPrint.cfg").string(), false));
    EXPECT_EQ(ParseWithGenerator(dir_ / "TestPrint.cfg").Override("jkey1"), "CAFE0042");
}

TEST_F(JobConfigWriterTest, MarginsWiderThanThePaperGiveAnEmptyArea)
{
    ModeScope mode(0);
    CUlvoGenAdmin job = Writer({"", 0, false, false, false, 2, "A4", {1000, 1000}, {800, 800, 800, 800}, ""});
    ASSERT_TRUE(job.WriteJobConfig((dir_ / "TestPrint.cfg").string(), false));
    const auto parsed = ParseWithGenerator(dir_ / "TestPrint.cfg");
    // 1000 - 800 - 800 would be -600; the area stops at 0 and the write still succeeds.
    EXPECT_EQ(parsed.Override("printarea_width"), "0");
    EXPECT_EQ(parsed.Override("printarea_height"), "0");
}

TEST_F(JobConfigWriterTest, GeneratorRunsFromTheProgramFolderOnly)
{
    const fs::path config = dir_ / "TestPrint.cfg";
    EXPECT_FALSE(RunJobDataGenerator(std::string(300, 'a')));
    EXPECT_FALSE(RunJobDataGenerator((dir_ / "missing.cfg").string()));
    {
        testsupport::TempDir empty;
        SetProgramLibraryFolderForTesting(empty.Path());
        testsupport::WriteFile(config, "[Global]\n");
        // The config file exists this time, so the refusal comes from the program folder, which is
        // empty.
        EXPECT_FALSE(RunJobDataGenerator(config.string()));
        // The override is cleared while the folder still exists, so that later code does not look
        // in a deleted one. The check above is an EXPECT, which carries on after a failure, so
        // this line is still reached.
        SetProgramLibraryFolderForTesting(std::nullopt);
    }
}

}  // namespace

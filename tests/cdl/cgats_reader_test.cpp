// Reading CGATS.17 files: the accepted syntax, its refusals and what a read
// leaves in the instance.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cdl/cdl_test_support.h"
#include "tests/support/test_support.h"

namespace {

using cdltest::Cgats;
using testsupport::TempDir;

// Joins lines with the given line end.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\n")
{
    // The end is added after the last line as well, so cases that need an open last line cut it
    // off again.
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// The usual small Lab file, with its format and data lines replaceable.
std::vector<std::string> LabFile(const std::string& format = "SAMPLE_ID LAB_L LAB_A LAB_B",
                                 const std::vector<std::string>& data = {"1 50.5 -20.25 10", "2 100 -128 128"},
                                 const std::string& sets = "NUMBER_OF_SETS 2")
{
    // Cases below cut this layout by byte counts: substr(9) drops the CGATS.17 line with its line
    // end, substr(28) also the 19 bytes of the NUMBER_OF_FIELDS line, and taking 9 bytes off the
    // end removes END_DATA. Changing these lines or their order moves those cuts. The sets
    // argument is a whole line, so a case can leave out its number or pass two lines in one.
    std::vector<std::string> lines = {"CGATS.17", "NUMBER_OF_FIELDS 4", "BEGIN_DATA_FORMAT", format,
                                      "END_DATA_FORMAT", sets, "BEGIN_DATA"};
    lines.insert(lines.end(), data.begin(), data.end());
    lines.push_back("END_DATA");
    return lines;
}

// The file name is the same for each call, so a test can read several texts in turn from one
// directory. Tests pass a Cgats object as handle, which converts to the raw instance pointer.
uint32_t Read(const TempDir& dir, const std::string& text, uint32_t mask, void* handle)
{
    auto file = dir / "in.txt";
    testsupport::WriteFile(file, text);
    return VRXCDL_ReadCGATS(handle, file.c_str(), mask);
}

// One row of the table: a text to read, the kinds to ask for and what must come back. A refused
// row has an empty lab, which makes the test also require that nothing was kept.
struct ReaderCase {
    const char* name;
    std::string text;
    // 4 asks for Lab, 16 for spectra and 32 for extra channels. The rows pin down odd masks: 0x104
    // works as 4, while 0x100 and 64 are refused with 107.
    uint32_t mask;
    // 0 is success, 102 a damaged or unsupported file, 105 a value out of range and 107 an
    // unusable argument.
    uint32_t result;
    std::vector<double> lab;  // expected Lab sets after the read
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, ReadsOrRefuses)
{
    const ReaderCase& c = GetParam();
    TempDir dir;
    Cgats cgats;
    EXPECT_EQ(Read(dir, c.text, c.mask, cgats), c.result);
    // Checked after a refusal too: in TooFewTokens the first data line is valid, yet its set must
    // be gone once the second line fails.
    EXPECT_EQ(cdltest::Lab(cgats), c.lab);
}

// The two default data lines of LabFile without their sample numbers, in the order L, a, b.
const std::vector<double> kTwoSets = {50.5, -20.25, 10, 100, -128, 128};

// The first line end comes after 9 + 2100 = 2109 bytes; apart from that the file is the usual one,
// whose own first line is cut off with substr(9).
std::string NoLineEndFor2048Bytes()
{
    // A long first line whose end lies beyond the probe.
    return "CGATS.17 " + std::string(2100, 'x') + "\n" + Lines(LabFile()).substr(9);
}

// The last argument names each test after its row, so names must be unique and made of letters,
// digits and underscores. Some refusals with 102 come from the set count: a data line with a
// comment at its end is skipped whole, which leaves 1 set against the 2 announced, and a
// NUMBER_OF_SETS line that starts with blanks or carries a comment gives no number. A valid second
// number is ignored even if it is 7, but a malformed one still damages the file.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderCases,
    ::testing::Values(
        ReaderCase{"MinimalLab", Lines(LabFile()), 4, 0, kTwoSets},
        ReaderCase{"CrLf", Lines(LabFile(), "\r\n"), 4, 0, kTwoSets},
        ReaderCase{"LoneCr", Lines(LabFile(), "\r"), 4, 0, kTwoSets},
        ReaderCase{"TrailingEmptyLines", Lines(LabFile()) + "\n\n", 4, 0, kTwoSets},
        ReaderCase{"NoEndOnLastLine", Lines(LabFile()).substr(0, Lines(LabFile()).size() - 1), 4, 0, kTwoSets},
        ReaderCase{"MixedLineEnds", "CGATS.17\r\nNUMBER_OF_FIELDS 4\rBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A "
                                    "LAB_B\r\nEND_DATA_FORMAT\rNUMBER_OF_SETS 2\nBEGIN_DATA\r1 50.5 -20.25 10\r\n2 "
                                    "100 -128 128\rEND_DATA",
                   4, 0, kTwoSets},
        ReaderCase{"TabsAndRunsOfBlanks", Lines(LabFile("SAMPLE_ID\tLAB_L \t LAB_A\tLAB_B",
                                                        {"1\t50.5  -20.25\t\t10", "  2 100 -128 128  "})),
                   4, 0, kTwoSets},
        ReaderCase{"NoLineEndInFirst2048Bytes", NoLineEndFor2048Bytes(), 4, 102, {}},
        ReaderCase{"FormatOneFieldPerLine",
                   Lines({"CGATS.17", "NUMBER_OF_FIELDS 3", "BEGIN_DATA_FORMAT", "LAB_L", "LAB_A", "LAB_B",
                          "END_DATA_FORMAT", "NUMBER_OF_SETS 1", "BEGIN_DATA", "50 1 2", "END_DATA"}),
                   4, 102, {}},
        // Fields are taken by name: the a column is not range-checked as L.
        ReaderCase{"LabFieldsInAnotherOrder",
                   Lines(LabFile("SAMPLE_ID LAB_A LAB_L LAB_B", {"1 -20.25 50.5 10", "2 -128 100 128"})), 4, 0,
                   kTwoSets},
        ReaderCase{"SampleNameColumnIgnored", Lines(LabFile("SAMPLE_NAME LAB_L LAB_A LAB_B",
                                                            {"A01 50.5 -20.25 10", "patch_2 100 -128 128"})),
                   4, 0, kTwoSets},
        ReaderCase{"SampleNameWithBlank", Lines(LabFile("SAMPLE_NAME LAB_L LAB_A LAB_B",
                                                        {"A 01 50.5 -20.25 10", "B 100 -128 128"})),
                   4, 102, {}},
        ReaderCase{"MissingLabField", Lines(LabFile("SAMPLE_ID LAB_L LAB_A XX", {"1 1 2 3", "2 1 2 3"})), 4,
                   102, {}},
        ReaderCase{"RepeatedLabField", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_A", {"1 1 2 3", "2 1 2 3"})), 4,
                   102, {}},
        ReaderCase{"CommentedDataLineMissingFromCount",
                   Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 50.5 -20.25 10", "2 100 -128 128 # last"})),
                   4, 102, {}},
        ReaderCase{"CommentedDataLineSkipped",
                   Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 50.5 -20.25 10", "# a note", "2 100 -128 128"})),
                   4, 0, kTwoSets},
        ReaderCase{"SetsNumberAfterBlanks", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "  NUMBER_OF_SETS 2")), 4, 102, {}},
        ReaderCase{"SetsNumberCommented", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS 2 # two")), 4, 102, {}},
        ReaderCase{"SetsNumberMissing", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS")), 4, 102, {}},
        ReaderCase{"SetsNumberWrong", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS 3")), 4, 102, {}},
        // A number of 0 counts as no number.
        ReaderCase{"SetsNumberZero", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS 0")), 4, 102, {}},
        ReaderCase{"SecondSetsNumberIgnored", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS 2\nNUMBER_OF_SETS 7")), 4, 0, kTwoSets},
        ReaderCase{"SecondSetsNumberInvalid", Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 50.5 -20.25 10", "2 100 -128 128"}, "NUMBER_OF_SETS 2\nNUMBER_OF_SETS x")), 4, 102, {}},
        ReaderCase{"FieldsNumberZero",
                   "CGATS.17\nNUMBER_OF_FIELDS 0\n" + Lines(LabFile()).substr(28), 4, 102, {}},
        ReaderCase{"DecimalComma", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 1,25 -0,5 ,5", "2 100 -128 128"})),
                   4, 0, {1.25, -0.5, 0.5, 100, -128, 128}},
        ReaderCase{"Exponent", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 5e1 0 0", "2 100 -128 128"})), 4,
                   102, {}},
        ReaderCase{"PlusSign", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 +50 0 0", "2 100 -128 128"})), 4,
                   102, {}},
        ReaderCase{"DataLineWithoutSeparator",
                   Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 50 0 0", "2;100;0;0"})), 4, 102, {}},
        ReaderCase{"TooFewTokens", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 50 0 0", "2 100 0"})), 4, 102,
                   {}},
        ReaderCase{"LightnessAboveRange", Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 100.01 0 0", "2 1 0 0"})),
                   4, 105, {}},
        ReaderCase{"ChromaBelowRange",
                   Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 50 0 -128.001", "2 1 0 0"})), 4, 105, {}},
        ReaderCase{"MissingEndData", Lines(LabFile()).substr(0, Lines(LabFile()).size() - 9), 4, 102, {}},
        ReaderCase{"KeywordsTwice", Lines(LabFile()) + "BEGIN_DATA\nEND_DATA\n", 4, 102, {}},
        ReaderCase{"HeaderCommentWithKeyword",
                   "CGATS.17\n# see BEGIN_DATA below\nORIGINATOR \"x\"\n" + Lines(LabFile()).substr(9), 4, 102, {}},
        ReaderCase{"MaskHighBitsIgnored", Lines(LabFile()), 0x104, 0, kTwoSets},
        ReaderCase{"MaskZero", Lines(LabFile()), 0x100, 107, {}},
        ReaderCase{"MaskAbove63", Lines(LabFile()), 64, 107, {}},
        // Lab is not asked for: nothing is read and NUMBER_OF_SETS matches no kind.
        ReaderCase{"KindNotInFile", Lines(LabFile()), 1, 102, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A value is read whole or the file is damaged: the longest number at the
// start of "60-5" would be a measurement the instrument never made.
// python3's float() (after "," becomes ".") judges the same tokens.
TEST(CgatsReader, AValueIsOneWholeNumber)
{
    TempDir dir;
    const struct {
        const char* token;
        bool number;
        double value;
    } cases[] = {
        {"-", false, 0},     {"60-5", false, 0},   {"6.0.5", false, 0}, {",", false, 0},    {".", false, 0},
        {"--5", false, 0},   {"5-", false, 0},     {"1,2.5", false, 0}, {"-12.25", true, -12.25},
        {"-0,5", true, -0.5}, {".5", true, 0.5},   {"5.", true, 5},     {"007", true, 7},
    };
    // One python3 run judges every token: a line "1" for a number, "0" for
    // none.
    std::vector<std::string> command = {"python3", "-c",
                                        "import sys\n"
                                        "for t in sys.argv[1:]:\n"
                                        "    try: float(t.replace(',', '.')); print(1)\n"
                                        "    except ValueError: print(0)\n"};
    // Everything after the -c program goes to sys.argv, so "-" and "--5" are not taken as Python
    // options.
    for (const auto& c : cases) command.push_back(c.token);
    const auto python = testsupport::RunCommand(command);
    ASSERT_EQ(python.exitCode, 0);
    std::string verdicts;
    // Checks the table's own verdicts before the reader is held to them. Tokens such as 5e1 or +50
    // do not fit this table: Python accepts them, while the reader refuses them with 102.
    for (const auto& c : cases) verdicts += c.number ? "1\n" : "0\n";
    EXPECT_EQ(python.output, verdicts);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        Cgats cgats;
        // The token becomes the a value of the first set, so a numeric one must also lie within
        // -128 to 128 to be accepted. The second data line keeps the count of 2 right.
        const std::string line = std::string("1 50 ") + c.token + " 0";
        EXPECT_EQ(Read(dir, Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {line, "2 100 -128 128"})), 4, cgats),
                  c.number ? 0u : 102u);
        if (c.number) {
            EXPECT_EQ(cdltest::Lab(cgats), (std::vector<double>{50, c.value, 0, 100, -128, 128}));
        } else {
            EXPECT_TRUE(cdltest::Lab(cgats).empty());
        }
    }
    // The other kinds' values are held to the same syntax.
    Cgats spectral;
    // 0.6.1 begins with the valid number 0.6, so reading only a prefix would accept the line.
    EXPECT_EQ(Read(dir,
                   Lines({"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_ID SPECTRAL_400 SPECTRAL_410", "END_DATA_FORMAT",
                          "NUMBER_OF_SETS 1", "BEGIN_DATA", "1 0.5 0.6.1", "END_DATA"}),
                   16, spectral),
              102u);
}

// A format line after the data gives the kinds more fields than the earlier
// data lines have values (the fixture was found by fuzzing; it made the
// reader copy spectral values from past the end of those it kept).
TEST(CgatsReader, FieldsAddedAfterTheDataAreADamagedFile)
{
    TempDir dir;
    const std::filesystem::path fuzzed =
        std::filesystem::path(TVL_SOURCE_DIR) / "tests/cdl/fixtures/cgats-spectral-overflow.txt";
    // 16 asks for spectra alone, 63 for six kinds together, 1 + 2 + 4 + 8 + 16 + 32.
    for (uint32_t mask : {16u, 63u}) {
        Cgats cgats;
        EXPECT_EQ(VRXCDL_ReadCGATS(cgats, fuzzed.c_str(), mask), 102u) << mask;
        EXPECT_TRUE(cdltest::Spectral(cgats).sets.empty());
    }

    // The same mismatch for each kind, in a file whose keywords are in
    // order: a commented keyword is not counted but still opens a format
    // block, where a line names the kind's last field after the data.
    const struct {
        const char* kind;
        uint32_t mask;
        // format is in force when the data lines are read, more comes after them. For spectra the
        // two lines hold 2 values each, 4 together, while the added SPECTRAL_420 would ask for 2 x
        // 3 = 6.
        std::string format, more;
    } kinds[] = {
        {"spectral", 16, "SAMPLE_ID SPECTRAL_400 SPECTRAL_410", "X SPECTRAL_420"},
        {"Lab", 4, "SAMPLE_ID LAB_L LAB_A", "X LAB_B"},
        {"extra channels", 32, "SAMPLE_ID PC3_1 PC3_2", "X PC3_3"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Cgats cgats;
        // NUMBER_OF_SETS agrees with the two data lines, so the count of sets gives no cause for a
        // refusal.
        EXPECT_EQ(Read(dir,
                       Lines({"CGATS.17", "NUMBER_OF_SETS 2", "BEGIN_DATA_FORMAT", k.format, "END_DATA_FORMAT",
                              "BEGIN_DATA", "1 1 2", "2 3 4", "# BEGIN_DATA_FORMAT", k.more, "END_DATA"}),
                       k.mask, cgats),
                  102u);
        EXPECT_TRUE(cdltest::Lab(cgats).empty());
        EXPECT_TRUE(cdltest::Spectral(cgats).sets.empty());
        EXPECT_TRUE(cdltest::Alpha(cgats).values.empty());
    }
}

TEST(CgatsReader, KindsOfOneFileAndTheirRanges)
{
    TempDir dir;
    // The fields stand in another order than the getters return: 4 1 2 3 under K C M Y comes back
    // as 1, 2, 3, 4. SAMPLE_ID and NAME are passed over.
    const std::string text = Lines({"CGATS.17", "NUMBER_OF_FIELDS 15", "BEGIN_DATA_FORMAT",
                                    "SAMPLE_ID CMYK_K CMYK_C CMYK_M CMYK_Y RGB_B RGB_G RGB_R XYZ_Z XYZ_Y XYZ_X LAB_L "
                                    "LAB_A LAB_B NAME",
                                    "END_DATA_FORMAT", "NUMBER_OF_SETS 1", "BEGIN_DATA",
                                    "1 4 1 2 3 30 20 10 300 200 100 50 1 2 x", "END_DATA"});
    Cgats cgats;
    ASSERT_EQ(Read(dir, text, 1 | 2 | 4 | 8, cgats), 0u);
    EXPECT_EQ(cdltest::Cmyk(cgats), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(cdltest::Rgb(cgats), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(cdltest::Xyz(cgats), (std::vector<double>{100, 200, 300}));  // XYZ has no upper bound
    EXPECT_EQ(cdltest::Lab(cgats), (std::vector<double>{50, 1, 2}));

    // Bounds are inclusive; XYZ has none.
    struct {
        // Columns follow the format line above: id, K C M Y, B G R, Z Y X, L a b, name. So 255 is
        // a B value, 100 a K value, and -1 and -5 are Z and X, which a file may hold although
        // VRXCDL_SetXYZ refuses negative values.
        const char* values;
        uint32_t result;
    } ranges[] = {{"1 0 0 0 0 255 0 0 0 0 0 0 0 0 x", 0},     {"1 0 0 0 0 255.01 0 0 0 0 0 0 0 0 x", 105},
                  {"1 100 0 0 0 0 0 0 0 0 0 0 0 0 x", 0},     {"1 100.5 0 0 0 0 0 0 0 0 0 0 0 0 x", 105},
                  {"1 0 0 0 0 0 0 0 -1 0 -5 0 0 0 x", 0}};
    // Must match the data line of text exactly: otherwise find gives npos and replace throws
    // std::out_of_range.
    const std::string sample = "1 4 1 2 3 30 20 10 300 200 100 50 1 2 x";
    for (const auto& r : ranges) {
        Cgats other;
        std::string file = text;
        file.replace(file.find(sample), sample.size(), r.values);
        EXPECT_EQ(Read(dir, file, 1 | 2 | 4 | 8, other), r.result) << r.values;
    }
}

TEST(CgatsReader, ExtraChannelsByCount)
{
    TempDir dir;
    // PC20_k names channel k of 20. Each value equals its channel number, so a value in the wrong
    // place shows.
    std::string format = "SAMPLE_ID";
    std::string data = "1";
    for (int k = 20; k >= 1; --k) {  // listed from the last channel down
        format += " PC20_" + std::to_string(k);
        data += " " + std::to_string(k);
    }
    Cgats cgats;
    ASSERT_EQ(Read(dir,
                   Lines({"CGATS.17", "NUMBER_OF_FIELDS 21", "BEGIN_DATA_FORMAT", format, "END_DATA_FORMAT",
                          "NUMBER_OF_SETS 1", "BEGIN_DATA", data, "END_DATA"}),
                   32, cgats),
              0u);
    auto alpha = cdltest::Alpha(cgats);
    EXPECT_EQ(alpha.channels, 20);
    ASSERT_EQ(alpha.values.size(), 20u);
    // Values come back in channel order although listed in reverse: index 0 holds PC20_1, which is
    // 1.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(alpha.values[k], k + 1);

    // PC1_1 names no channel count; the six-channel file must give six values.
    Cgats one;
    EXPECT_EQ(Read(dir,
                   Lines({"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_ID PC1_1", "END_DATA_FORMAT", "NUMBER_OF_SETS 1",
                          "BEGIN_DATA", "1 5", "END_DATA"}),
                   32, one),
              102u);
    Cgats short6;
    // The names promise six channels but three are present; the data line itself fits the three
    // fields.
    EXPECT_EQ(Read(dir,
                   Lines({"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_ID PC6_1 PC6_2 PC6_3", "END_DATA_FORMAT",
                          "NUMBER_OF_SETS 1", "BEGIN_DATA", "1 5 6 7", "END_DATA"}),
                   32, short6),
              102u);
    Cgats range;
    EXPECT_EQ(Read(dir,
                   Lines({"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_ID PC2_1 PC2_2", "END_DATA_FORMAT",
                          "NUMBER_OF_SETS 1", "BEGIN_DATA", "1 5 100.5", "END_DATA"}),
                   32, range),
              105u);
}

std::string SpectralFile(int from, int to, int step, bool descending)
{
    std::string format = "SAMPLE_ID";
    std::string data = "1";
    std::vector<int> waves;
    // Reaches to only when the span is a multiple of step; 380 to 730 by 10 gives 36 wavelengths.
    for (int w = from; w <= to; w += step) waves.push_back(w);
    // Reversing the list before the names and values are built keeps each value under its own
    // wavelength.
    if (descending) std::reverse(waves.begin(), waves.end());
    for (int w : waves) {
        format += " SPECTRAL_" + std::to_string(w);
        // The value encodes the wavelength, 380 giving 0.38, so a test can tell which field a
        // value came from.
        data += " " + std::to_string(w / 1000.0);
    }
    return Lines({"CGATS.17", "BEGIN_DATA_FORMAT", format, "END_DATA_FORMAT", "NUMBER_OF_SETS 1", "BEGIN_DATA", data,
                  "END_DATA"});
}

TEST(CgatsReader, SpectraRunByWavelength)
{
    TempDir dir;
    for (bool descending : {false, true}) {
        Cgats cgats;
        ASSERT_EQ(Read(dir, SpectralFile(380, 730, 10, descending), 16, cgats), 0u);
        auto spectra = cdltest::Spectral(cgats);
        ASSERT_EQ(spectra.sets.size(), 1u);
        // Both listings must report the same range: a descending file still starts at 380 and has
        // a positive step.
        EXPECT_EQ(spectra.sets[0].start, 380);
        EXPECT_EQ(spectra.sets[0].end, 730);
        EXPECT_EQ(spectra.sets[0].step, 10);
        ASSERT_EQ(spectra.values[0].size(), 36u);
        // Value i belongs to start + i * step whatever the order of the fields.
        for (int i = 0; i < 36; ++i) EXPECT_DOUBLE_EQ(spectra.values[0][i], (380 + 10 * i) / 1000.0) << i;
    }
    Cgats uneven;
    // Steps of 10 and then 20 cannot be expressed by one start, end and step.
    EXPECT_EQ(Read(dir,
                   Lines({"CGATS.17", "BEGIN_DATA_FORMAT", "SAMPLE_ID SPECTRAL_400 SPECTRAL_410 SPECTRAL_430",
                          "END_DATA_FORMAT", "NUMBER_OF_SETS 1", "BEGIN_DATA", "1 1 2 3", "END_DATA"}),
                   16, uneven),
              102u);
}

TEST(CgatsReader, ReadsOnceAndReleasesOnFailure)
{
    TempDir dir;
    Cgats cgats;
    ASSERT_EQ(Read(dir, Lines(LabFile()), 4, cgats), 0u);
    // A successful read uses up the instance: a second one gets 106 and the first sets stay as
    // they were.
    EXPECT_EQ(Read(dir, Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 1 1 1", "2 2 2 2"})), 4, cgats), 106u);
    EXPECT_EQ(cdltest::Lab(cgats), kTwoSets);

    // A failed read drops every set, also those of kinds not asked for, and
    // the instance may read again.
    Cgats failed;
    const double rgb[] = {1, 2, 3};
    ASSERT_EQ(VRXCDL_SetRGB(failed, rgb, 1), 0u);
    // Only Lab is asked for and L = 101 is refused, yet the RGB set given earlier goes too.
    EXPECT_EQ(Read(dir, Lines(LabFile("SAMPLE_ID LAB_L LAB_A LAB_B", {"1 101 0 0", "2 1 1 1"})), 4, failed), 105u);
    EXPECT_TRUE(cdltest::Rgb(failed).empty());
    // A missing file and a directory give the same code, and neither uses up the instance, since
    // the valid read after them succeeds.
    EXPECT_EQ(VRXCDL_ReadCGATS(failed, (dir / "missing.txt").c_str(), 4), 104u);
    EXPECT_EQ(VRXCDL_ReadCGATS(failed, dir.Path().c_str(), 4), 104u);
    EXPECT_EQ(Read(dir, Lines(LabFile()), 4, failed), 0u);
    EXPECT_EQ(cdltest::Lab(failed), kTwoSets);

    // Sets given before the read count for NUMBER_OF_SETS and stay when their
    // kind is not read.
    Cgats mixed;
    const double rgb3[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(VRXCDL_SetRGB(mixed, rgb3, 3), 0u);
    // NUMBER_OF_SETS 3 matches the three RGB sets (9 values / 3), so the file passes with two Lab
    // lines. On an empty instance the same mismatch is refused, as in SetsNumberWrong.
    EXPECT_EQ(Read(dir, Lines(LabFile({"SAMPLE_ID LAB_L LAB_A LAB_B"}, {"1 1 1 1", "2 2 2 2"}, "NUMBER_OF_SETS 3")),
                   4, mixed),
              0u);
    EXPECT_EQ(cdltest::Rgb(mixed).size(), 9u);
}

// Only a regular file of a measurement file's size is read: a device or a
// pipe may never end, and a huge file would be held in memory whole.
TEST(CgatsReader, ReadsOnlyRegularFilesOfBoundedSize)
{
    TempDir dir;
    {
        Cgats cgats;
        EXPECT_EQ(VRXCDL_ReadCGATS(cgats, "/dev/zero", 4), 104u);
    }
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        Cgats cgats;
        // Opening a pipe for reading normally waits for a writer, and none exists here, so a
        // reader that simply opened the path would hang the test.
        EXPECT_EQ(VRXCDL_ReadCGATS(cgats, fifo.c_str(), 4), 104u);
    }
    // A valid file padded far past any measurement file (sparse, so cheap).
    const auto huge = dir / "huge.txt";
    testsupport::WriteFile(huge, Lines(LabFile()));
    // 200 << 20 is 209,715,200 bytes. The Lab text at the front is unchanged and the added part
    // reads as zero bytes.
    std::filesystem::resize_file(huge, std::uintmax_t{200} << 20);
    {
        Cgats cgats;
        EXPECT_EQ(VRXCDL_ReadCGATS(cgats, huge.c_str(), 4), 108u);
        EXPECT_TRUE(cdltest::Lab(cgats).empty());
    }
    // Without a line end in the first 2048 bytes nothing more is read.
    testsupport::WriteFile(huge, std::string(3000, 'x'));
    std::filesystem::resize_file(huge, std::uintmax_t{200} << 20);
    {
        Cgats cgats;
        // The size is the same as before but the code is 102, not 108: the search for a line end
        // comes ahead of the refusal by size.
        EXPECT_EQ(VRXCDL_ReadCGATS(cgats, huge.c_str(), 4), 102u);
    }
}

TEST(CgatsReader, InstrumentNameFromTheHeaderOnly)
{
    TempDir dir;
    Cgats cgats;
    auto lines = LabFile();
    lines.insert(lines.begin() + 1, "INSTRUMENTATION \"Spectro 9\" # probe");
    // Goes in after the first INSTRUMENTATION line; the name kept is the earlier one.
    lines.insert(lines.begin() + 2, "INSTRUMENTATION \"second\"");
    ASSERT_EQ(Read(dir, Lines(lines), 4, cgats), 0u);

    uint32_t length = 0;
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(cgats, nullptr, &length), 0u);
    EXPECT_EQ(length, 10u);
    std::string name(length, 'x');
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(cgats, name.data(), &length), 0u);
    // The name has 9 characters and a terminating zero; the explicit length 10 makes that zero
    // part of the comparison.
    EXPECT_EQ(name, std::string("Spectro 9\0", 10));
    char shortName[4] = {'x', 'x', 'x', 'x'};
    length = 4;
    // A short buffer gets a cut but terminated name and success, unlike VRXCDL_GetCMYK, which
    // refuses too little room with 108.
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(cgats, shortName, &length), 0u);
    EXPECT_EQ(std::string(shortName, 4), std::string("Spe\0", 4));

    // One quote gives an empty name, which still counts as held.
    Cgats unquoted;
    lines = LabFile();
    lines.insert(lines.begin() + 1, "INSTRUMENTATION \"open");
    ASSERT_EQ(Read(dir, Lines(lines), 4, unquoted), 0u);
    length = 99;
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(unquoted, nullptr, &length), 0u);
    // 1 is the terminator alone; an instance without a name reports 0.
    EXPECT_EQ(length, 1u);
}

}  // namespace

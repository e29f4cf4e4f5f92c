// Writing CGATS.17 files and text exports; every file written is read back by
// our reader and by lcms2's CGATS parser.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cdl/cdl_test_support.h"
#include "tests/support/test_support.h"

namespace {

using cdltest::Cgats;
using testsupport::TempDir;

// Cuts the text at its CR LF pairs and drops them. "a\r\nb\r\n" gives "a" and "b" and ends with
// start at 6, the size of the text. A lone LF is no cut and stays inside its line, so a wrong line
// end shows up in the comparisons of the callers.
std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last CR LF is not added to the lines; it leaves start short of the size and
    // fails here. Empty text passes and gives no lines.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// '9' in the pattern stands for any decimal digit.
bool MatchesDigitPattern(const std::string& text, const std::string& pattern)
{
    // Equal lengths come first, since the loop uses one index for both strings.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok = pattern[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// Fills a record whose codes SensorRecordLines expects back as words: backing 1 as "white",
// illumination 2 as D50, observer angle 0 as 2 degrees, filter 1 as UVcut. Temperature and
// humidity are written as the numbers they are.
SENSOR_INFO Sensor(const char* name)
{
    SENSOR_INFO sensor{};
    // strncpy adds no terminator when it fills its range. The last byte is left out of the range
    // and is zero from the initialisation above, so a longer name is cut but still ends.
    std::strncpy(sensor.instrument, name, sizeof sensor.instrument - 1);
    sensor.backing = 1;
    sensor.temperature = 23;
    sensor.humidity = 45;
    sensor.illumination = 2;
    sensor.observer_angle = 0;
    sensor.filter = 1;
    return sensor;
}

// Pins the whole layout for the smallest useful file, then reads it with both parsers. The values
// make the rounding to two decimals visible: 127.996 is written as 128.00 and comes back as 128.
TEST(CgatsWriter, TwoLabSetsLayoutAndReadBack)
{
    TempDir dir;
    Cgats cgats;
    const double lab[] = {50.123, -20.005, 10.0, 100, -128, 127.996};
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 2), 0u);
    auto file = dir / "out.cgats";
    ASSERT_EQ(VRXCDL_WriteCGATS(cgats, file.c_str()), 0u);

    auto lines = SplitCrLf(testsupport::ReadFile(file));
    // Nine fixed lines and one line for each of the two sets.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "CGATS.17");
    // This line holds the time of writing, so its shape is compared and not its text.
    EXPECT_TRUE(MatchesDigitPattern(lines[1], "CREATED\t\"99/99/9999\" # Time: 99:99")) << lines[1];
    const std::vector<std::string> rest = {"NUMBER_OF_FIELDS\t4", "BEGIN_DATA_FORMAT", "SAMPLE_ID\tLAB_L\tLAB_A\tLAB_B",
                                           "END_DATA_FORMAT",     "NUMBER_OF_SETS\t2", "BEGIN_DATA",
                                           "1\t50.12\t-20.00\t10.00",  // -20.005 is just above -20.005 in binary
                                           "2\t100.00\t-128.00\t128.00", "END_DATA"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), rest);

    Cgats back;
    ASSERT_EQ(VRXCDL_ReadCGATS(back, file.c_str(), 4), 0u);
    // The comparison can be exact: both sides are the double nearest to the same short decimal,
    // not the values passed to the setter.
    EXPECT_EQ(cdltest::Lab(back), (std::vector<double>{50.12, -20.0, 10, 100, -128, 128}));

    cdltest::It8File lcms(file);
    ASSERT_TRUE(lcms.ok());
    EXPECT_EQ(lcms.sets(), 2);
    EXPECT_EQ(*lcms.column("LAB_L"), (std::vector<double>{50.12, 100}));
    EXPECT_EQ(*lcms.column("LAB_A"), (std::vector<double>{-20.0, -128}));
    EXPECT_EQ(*lcms.column("LAB_B"), (std::vector<double>{10, 128}));
}

TEST(CgatsWriter, SensorRecordLines)
{
    TempDir dir;
    Cgats cgats;
    const double lab[] = {50, 0, 0};
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 1), 0u);
    ASSERT_EQ(VRXCDL_SetSensorInfo(cgats, Sensor("X")), 0u);
    auto file = dir / "sensor.cgats";
    ASSERT_EQ(VRXCDL_WriteCGATS(cgats, file.c_str()), 0u);
    auto lines = SplitCrLf(testsupport::ReadFile(file));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], "INSTRUMENTATION\t\"X\"");
    // One quoted value holds four settings with tabs between them. The tabs are part of the value
    // here, while the one before the quote separates it from the keyword.
    EXPECT_EQ(lines[3], "MEASUREMENT_SOURCE\t\"Filter=UVcut\tIllumination=D50\tObserverAngle=2\tWhiteBase=Abs\"");
    EXPECT_EQ(lines[4], "SAMPLE_BACKING\t\"white\"");
    EXPECT_EQ(lines[5], "INSIDE_TEMPERATURE\t23");
    EXPECT_EQ(lines[6], "INSIDE_HUMIDITY\t45");
    EXPECT_EQ(lines[7], "NUMBER_OF_FIELDS\t4");

    // The instrument name of the file is the reader's; the sensor record is not.
    Cgats back;
    // The mask 4 asks for Lab alone; the instrument name is kept all the same.
    ASSERT_EQ(VRXCDL_ReadCGATS(back, file.c_str(), 4), 0u);
    char name[8] = {};
    // The length goes in as the room in the buffer, terminator included.
    uint32_t length = sizeof name;
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(back, name, &length), 0u);
    EXPECT_STREQ(name, "X");

    cdltest::It8File lcms(file);
    ASSERT_TRUE(lcms.ok());
    EXPECT_EQ(lcms.property("INSTRUMENTATION"), "X");
    EXPECT_EQ(lcms.property("SAMPLE_BACKING"), "white");
    EXPECT_EQ(*lcms.column("LAB_L"), std::vector<double>{50});
}

// The name is written between quotes on one line, so a quote or a line end
// in it is refused rather than written into a file no reader accepts.
TEST(CgatsWriter, InstrumentNamesThatCannotBeWrittenAreRefused)
{
    TempDir dir;
    // A line break that would smuggle in a keyword, a quote that would end the value early, and
    // two control characters, 0x07 and 0x7F. Each name gets a new handle, so no result depends on
    // the name before it.
    for (const char* name : {"a\r\nNUMBER_OF_SETS 9", "a\"b", "bell\a", "del\x7f"}) {
        Cgats cgats;
        EXPECT_EQ(VRXCDL_SetSensorInfo(cgats, Sensor(name)), 105u) << name;
    }
    Cgats cgats;
    const double lab[] = {50, 0, 0};
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 1), 0u);
    // The counterpart to the refused names: a tab is a control character but is allowed, '#'
    // starts no comment inside quotes, and the last two bytes are one UTF-8 letter that must come
    // back unchanged.
    ASSERT_EQ(VRXCDL_SetSensorInfo(cgats, Sensor("Spectro\t9 (#2) \xc3\xa9")), 0u);
    auto file = dir / "sensor.cgats";
    ASSERT_EQ(VRXCDL_WriteCGATS(cgats, file.c_str()), 0u);
    cdltest::It8File lcms(file);
    ASSERT_TRUE(lcms.ok());
    EXPECT_EQ(lcms.property("INSTRUMENTATION"), "Spectro\t9 (#2) \xc3\xa9");
    Cgats back;
    ASSERT_EQ(VRXCDL_ReadCGATS(back, file.c_str(), 4), 0u);
    char read[40] = {};
    uint32_t length = sizeof read;
    ASSERT_EQ(VRXCDL_GetInstrumentInfo(back, read, &length), 0u);
    EXPECT_STREQ(read, "Spectro\t9 (#2) \xc3\xa9");
}

// Every kind at once, in the writer's field order, read back by both parsers.
TEST(CgatsWriter, AllKindsReadBackByBothParsers)
{
    TempDir dir;
    Cgats cgats;
    const uint32_t sets = 3;
    std::vector<double> rgb, cmyk, lab, xyz, alpha;
    std::vector<std::vector<double>> spectra(sets);
    std::vector<SPECTROREF_DATA> spectral(sets);
    for (uint32_t i = 0; i < sets; ++i) {
        // The third value, 0.004, is below half of the last decimal and is written as 0.00. The
        // middle one, 12.345 * i, puts digits in the third decimal so that rounding has work to
        // do.
        rgb.insert(rgb.end(), {255.0 - i, 12.345 * i, 0.004});
        cmyk.insert(cmyk.end(), {100.0, 33.333 * i, 0, 50.505});
        lab.insert(lab.end(), {1.0 + i, -127.5, 64.25});
        xyz.insert(xyz.end(), {95.047, 100.0 + i, 108.883});
        for (int k = 1; k <= 20; ++k) alpha.push_back(k * 5.0 - i);
        // 380 to 730 in steps of 10 is 36 values. Set 0 starts with 0.08 and 0.09; the fifth
        // decimal of 0.12345 makes the later sets need rounding to four.
        for (int w = 380; w <= 730; w += 10) spectra[i].push_back((w - 300) / 1000.0 + i * 0.12345);
        // The record borrows the numbers of spectra[i], so it is filled after the last push_back,
        // which could still have moved them, and spectra has to outlive the setter call.
        spectral[i] = SPECTROREF_DATA{380, 730, 10, spectra[i].data()};
    }
    ASSERT_EQ(VRXCDL_SetRGB(cgats, rgb.data(), sets), 0u);
    ASSERT_EQ(VRXCDL_SetCMYK(cgats, cmyk.data(), sets), 0u);
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab.data(), sets), 0u);
    ASSERT_EQ(VRXCDL_SetXYZ(cgats, xyz.data(), sets), 0u);
    // Set after Lab and XYZ, yet its columns stand between CMYK and Lab in the file: the field
    // order is the writer's and not that of the calls.
    ASSERT_EQ(VRXCDL_SetCMYK_ALPHA(cgats, alpha.data(), 20, sets), 0u);
    ASSERT_EQ(VRXCDL_SetSpectroRef(cgats, spectral.data(), sets), 0u);
    auto file = dir / "all.cgats";
    ASSERT_EQ(VRXCDL_WriteCGATS(cgats, file.c_str()), 0u);

    auto lines = SplitCrLf(testsupport::ReadFile(file));
    std::string format = "SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K";
    for (int k = 1; k <= 20; ++k) format += "\tPC20_" + std::to_string(k);
    format += "\tLAB_L\tLAB_A\tLAB_B\tXYZ_X\tXYZ_Y\tXYZ_Z";
    for (int w = 380; w <= 730; w += 10) format += "\tSPECTRAL_" + std::to_string(w);
    // 70 fields, the leading 1 being SAMPLE_ID.
    EXPECT_EQ(lines[2], "NUMBER_OF_FIELDS\t" + std::to_string(1 + 3 + 4 + 20 + 3 + 3 + 36));
    EXPECT_EQ(lines[4], format);
    EXPECT_EQ(lines[8].substr(0, 26), "1\t255.00\t0.00\t0.00\t100.00\t");
    EXPECT_NE(lines[8].find("\t0.0800\t0.0900\t"), std::string::npos) << "spectra with 4 decimals";

    Cgats back;
    // 63 sets the six lowest bits, one for each kind written above.
    ASSERT_EQ(VRXCDL_ReadCGATS(back, file.c_str(), 63), 0u);
    cdltest::It8File lcms(file);
    ASSERT_TRUE(lcms.ok());
    ASSERT_EQ(lcms.sets(), 3);

    // Our values, read back, equal lcms2's for every column; both equal the
    // written values rounded to 2 (spectra: 4) decimals.
    auto compare = [&](const std::vector<double>& ours, const std::vector<double>& written,
                       const std::vector<std::string>& names, int decimals) {
        const size_t width = names.size();
        // An ASSERT inside the lambda leaves the lambda and not the test, so the kinds compared
        // after a failed one still run.
        ASSERT_EQ(ours.size(), width * sets);
        // Rounding moves a value by at most half a unit of the last decimal, 0.005 for two
        // decimals. The 1e-9 allows for binary error in ties such as 0.08 + 0.12345 = 0.20345.
        const double tolerance = 0.5 * std::pow(10.0, -decimals) + 1e-9;
        for (size_t c = 0; c < width; ++c) {
            auto column = lcms.column(names[c]);
            ASSERT_TRUE(column) << names[c];
            for (uint32_t i = 0; i < sets; ++i) {
                EXPECT_EQ(ours[i * width + c], (*column)[i]) << names[c] << " set " << i;
                EXPECT_NEAR(ours[i * width + c], written[i * width + c], tolerance) << names[c];
            }
        }
    };
    compare(cdltest::Rgb(back), rgb, {"RGB_R", "RGB_G", "RGB_B"}, 2);
    compare(cdltest::Cmyk(back), cmyk, {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}, 2);
    compare(cdltest::Lab(back), lab, {"LAB_L", "LAB_A", "LAB_B"}, 2);
    compare(cdltest::Xyz(back), xyz, {"XYZ_X", "XYZ_Y", "XYZ_Z"}, 2);
    std::vector<std::string> channelNames, waveNames;
    for (int k = 1; k <= 20; ++k) channelNames.push_back("PC20_" + std::to_string(k));
    compare(cdltest::Alpha(back).values, alpha, channelNames, 2);
    for (int w = 380; w <= 730; w += 10) waveNames.push_back("SPECTRAL_" + std::to_string(w));
    std::vector<double> ourSpectra, writtenSpectra;
    auto readSpectra = cdltest::Spectral(back);
    for (uint32_t i = 0; i < sets; ++i) {
        // Puts the spectra of the sets one after the other, the row order that compare indexes
        // with i * width + c.
        ourSpectra.insert(ourSpectra.end(), readSpectra.values[i].begin(), readSpectra.values[i].end());
        writtenSpectra.insert(writtenSpectra.end(), spectra[i].begin(), spectra[i].end());
    }
    compare(ourSpectra, writtenSpectra, waveNames, 4);
}

TEST(CgatsWriter, NumberTextIgnoresTheProcessLocale)
{
    TempDir dir;
    auto locales = dir / "locales";
    std::filesystem::create_directories(locales);
    // Only the decimal comma matters; a single-byte charmap compiles in a
    // fraction of the time UTF-8 takes.
    auto made = testsupport::RunCommand(
        {"localedef", "-i", "de_DE", "-f", "ISO-8859-1", (locales / "de_DE.ISO-8859-1").string()});
    // glibc looks for locales in LOCPATH, so it has to be set before setlocale runs.
    testsupport::ScopedEnv locpath("LOCPATH", locales.string());
    // The exit code is tested first, so the process locale is left alone when no locale was made.
    if (made.exitCode != 0 || std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    // Proves that printf really writes a comma now; without this the test could pass in a locale
    // that changes nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    Cgats cgats;
    // -0.004 rounds to zero and keeps its sign in the text, "-0.00".
    const double lab[] = {12.5, -0.004, 0.5};
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 1), 0u);
    auto file = dir / "out.txt";
    ASSERT_EQ(VRXCDL_WriteText(cgats, file.c_str(), 1), 0u);
    EXPECT_EQ(testsupport::ReadFile(file), "12.50\t-0.00\t0.50\r\n");
    ASSERT_EQ(VRXCDL_WriteCGATS(cgats, file.c_str()), 0u);
    Cgats back;
    EXPECT_EQ(VRXCDL_ReadCGATS(back, file.c_str(), 4), 0u);
    // -0.0 equals 0.0 in this comparison, so the sign is checked in the text above and not here.
    EXPECT_EQ(cdltest::Lab(back), (std::vector<double>{12.5, -0.0, 0.5}));
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.ISO-8859-1") << "the reader leaves the locale alone";
    // Later tests in the same process expect the decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

// The last argument picks the separator, 0 for a comma and 1 for a tab. 0.125 is exact in binary,
// a true tie, and goes to the even digit: 0.12. The second export replaces the file of the first.
TEST(CgatsWriter, TextExport)
{
    TempDir dir;
    Cgats cgats;
    const double lab[] = {50, 1.5, -2, 60, 0, 0.125};
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 2), 0u);
    auto file = dir / "lab.csv";
    ASSERT_EQ(VRXCDL_WriteText(cgats, file.c_str(), 0), 0u);
    EXPECT_EQ(testsupport::ReadFile(file), "50.00,1.50,-2.00\r\n60.00,0.00,0.12\r\n");
    ASSERT_EQ(VRXCDL_WriteText(cgats, file.c_str(), 1), 0u);
    EXPECT_EQ(testsupport::ReadFile(file), "50.00\t1.50\t-2.00\r\n60.00\t0.00\t0.12\r\n");
    auto other = dir / "other.csv";
    EXPECT_EQ(VRXCDL_WriteText(cgats, other.c_str(), 2), 107u);
    // The separator is refused before a file is created.
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST(CgatsWriter, NothingToWriteOrNowhereToWrite)
{
    TempDir dir;
    auto file = dir / "x.cgats";
    Cgats empty;
    EXPECT_EQ(VRXCDL_WriteCGATS(empty, file.c_str()), 103u);
    EXPECT_EQ(VRXCDL_WriteText(empty, file.c_str(), 0), 103u);

    Cgats uneven;
    const double lab[] = {50, 0, 0, 60, 0, 0};
    // Three RGB sets against two Lab sets. Both setters accept their data; the mismatch is found
    // when the file is written.
    const double rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(VRXCDL_SetLAB(uneven, lab, 2), 0u);
    ASSERT_EQ(VRXCDL_SetRGB(uneven, rgb, 3), 0u);
    EXPECT_EQ(VRXCDL_WriteCGATS(uneven, file.c_str()), 103u);
    // None of the three refused writes to this path left a file behind.
    EXPECT_FALSE(std::filesystem::exists(file));

    Cgats cgats;
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab, 2), 0u);
    EXPECT_EQ(VRXCDL_WriteCGATS(cgats, (dir / "no" / "x.cgats").c_str()), 104u);
    EXPECT_EQ(VRXCDL_WriteText(cgats, (dir / "no" / "x.txt").c_str(), 0), 104u);
    EXPECT_EQ(VRXCDL_WriteCGATS(nullptr, file.c_str()), 107u);
}

// A write that fails after the file was opened (here: the file size limit,
// as a full disk would) is reported, and the earlier file stays whole.
TEST(CgatsWriter, FailedWriteIsReportedAndKeepsTheOldFile)
{
    TempDir dir;
    auto file = dir / "kept.cgats";
    testsupport::WriteFile(file, "old content");
    Cgats cgats;
    // 1000 sets of at least 19 bytes a row in either format, far more than the 4096 bytes allowed
    // below, so both writes run into the limit.
    std::vector<double> lab(3000, 50.0);
    ASSERT_EQ(VRXCDL_SetLAB(cgats, lab.data(), 1000), 0u);

    struct sigaction ignore {}, previous {};
    // By default SIGXFSZ ends the process. Ignored, it lets the write call fail with an error that
    // the writer can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit and keeps the hard one, so the saved value can be put back without
    // privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and compared after the limit and the signal handler are restored, so a
    // failed expectation cannot leave the process limited.
    uint32_t written = VRXCDL_WriteCGATS(cgats, file.c_str());
    uint32_t text = VRXCDL_WriteText(cgats, file.c_str(), 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(written, 101u);
    EXPECT_EQ(text, 101u);
    EXPECT_EQ(testsupport::ReadFile(file), "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

}  // namespace

/*
 * Sets up the input of the test-print suites and captures what the code under test does with it. A
 * fixture description is turned into a small TIFF, a job configuration is run through the
 * generator's parser with its messages and failure code kept as data, and a presenter answers the
 * builder from plain fields that a test sets beforehand. The presenter also keeps the file names
 * it is given, so a test sets fields, runs the builder, then reads the records. The operating mode
 * is state of the whole process, which is why it is held by a scope object.
 */
#pragma once

// Shared pieces of the test-print suites: the operating mode for one test,
// small TIFF fixtures, the generator's own reader of job configurations,
// and a recording presenter for the builder.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/operating_mode.h"
#include "common/testprint/test_print_builder.h"
#include "src/ulvogen/job_config.h"

namespace testprint_test {

namespace fs = std::filesystem;

// The defaults describe an uncompressed little-endian RGB image of 4 by 2 pixels; a test changes
// just the fields it is about.
struct TiffFixture {
    uint32_t width = 4;
    uint32_t height = 2;
    uint16_t samples = 3;
    uint16_t compression = COMPRESSION_NONE;
    bool bigEndian = false;
    float dpi = 300;
};

// Writes a small TIFF with libtiff: a red-to-blue ramp in RGB, grey ramps
// otherwise.
inline void WriteTiffFixture(const fs::path& file, const TiffFixture& f)
{
    // In libtiff's mode string, b forces big-endian and l little-endian byte order, so the file
    // does not depend on the machine.
    TIFF* tiff = TIFFOpen(file.c_str(), f.bigEndian ? "wb" : "wl");
    // A fatal assertion leaves this helper, not the test that called it; the caller goes on unless
    // it checks for the failure itself.
    ASSERT_NE(tiff, nullptr);
    // The layout tags have to be set before the first scanline, because libtiff fixes the layout
    // when writing starts.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, f.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, f.dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, f.dpi);
    std::vector<uint8_t> row(f.width * f.samples);
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
            for (uint16_t s = 0; s < f.samples; ++s) {
                // In the default image the pixel at x = 3, y = 1 is 3 * 255 / 4 = 191, then 40,
                // then 1. The first sample never reaches 255, and the third wraps after row 255.
                row[x * f.samples + s] = static_cast<uint8_t>(s == 0 ? x * 255 / f.width : s == 2 ? y : 40);
            }
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

// The destructor sets mode 0, not the mode found at construction, so an inner scope would not
// bring back the mode of an outer one.
class ModeScope {
public:
    explicit ModeScope(int mode) { OperatingMode::SetMode(mode); }
    ~ModeScope() { OperatingMode::SetMode(0); }
};

// A configuration as the generator reads it.
struct ParsedConfig {
    int32_t code = 0;  // 0, or the reader's result code
    std::string errors;
    ulvogen::GenJobConfig config;
    std::vector<ulvogen::OverridePair> overrides;

    // The first pair with the key wins. The marker text tells a missing key from one whose value
    // is empty.
    std::string Override(const std::string& key) const
    {
        for (const auto& pair : overrides) {
            if (pair.key == key) return pair.value;
        }
        return "<absent>";
    }
};

// Turns a GenFailure into a code so that tests can compare it; any other exception passes through
// to the test. After a failure, config and overrides hold whatever the reader had stored by then.
inline ParsedConfig ParseWithGenerator(const fs::path& file)
{
    ParsedConfig parsed;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    parsed.config.cfgFolder = file.parent_path().string();
    bool vendor = false;
    try {
        ulvogen::parseParameter(file.string(), (file.parent_path() / "out.dat").string(), parsed.config,
                                parsed.overrides, vendor, ulvogen::GenDiagnostics{out, err});
    } catch (const ulvogen::GenFailure& failure) {
        parsed.code = failure.code;
    }
    // The stream's buffer pointer and size are valid only after a flush or close, so both streams
    // are closed before errText is read. The buffers then belong to this function, which has to
    // free them.
    std::fclose(out);
    std::fclose(err);
    parsed.errors = errText != nullptr ? errText : "";
    std::free(outText);
    std::free(errText);
    return parsed;
}

// The presenter of the builder tests: answers from its fields and records
// what the builder asked.
class RecordingPresenter : public ITestPrintPresenter {
public:
    std::string workFolder;
    std::map<int, int> resolutions{{0, 300}, {1, 300}, {2, 600}};
    uint32_t groupResult = 0;
    // Reports success by default; a test that needs a failing or a real send replaces it.
    std::function<uint32_t(const std::string&)> send = [](const std::string&) { return 0u; };

    std::vector<std::string> groupFiles;  // photo, CAD, fluorescence of the last call
    std::vector<std::string> sentFiles;

    uint32_t PullMitParam(const std::string&, int parameter, std::string* value) override
    {
        *value = parameter == 23 ? "7" : "0";
        return 0;
    }
    uint32_t GetMediaGroupFileName(const std::string&, const std::string& groupId, const std::string& photo,
                                   const std::string& cad, const std::string& fluorescence, int, int flag) override
    {
        // Holds five entries after a call: the three file names, then the group id and the flag as
        // text. A later call replaces them.
        groupFiles = {photo, cad, fluorescence, groupId, std::to_string(flag)};
        return groupResult;
    }
    bool PullQualityResolutionMap(const std::string&, int, std::map<int, int>* map) override
    {
        *map = resolutions;
        return true;
    }
    // Answers with the work folder, so a test has to set that field before it runs the builder.
    std::string GetModelName() override { return workFolder; }
    uint32_t StartTestPrint(const std::string& printFile) override
    {
        // Recorded before sending, so a file whose send fails is listed too.
        sentFiles.push_back(printFile);
        return send(printFile);
    }
};

}  // namespace testprint_test

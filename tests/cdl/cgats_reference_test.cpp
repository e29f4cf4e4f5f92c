// CGATS files written by other tools (the reference files of Debian's
// argyll-ref package) read by our reader and by lcms2's parser: where our
// reader accepts a file, both give the same values.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cdl/cdl_test_support.h"
#include "tests/support/test_support.h"

namespace {

const std::filesystem::path kReferenceFolder = "/usr/share/color/argyll/ref";

struct Kind {
    uint32_t bit;
    std::vector<std::string> names;
    std::vector<double> (*get)(void*);
};

TEST(CgatsReference, ThirdPartyFilesAgreeWithLcms2)
{
    if (!std::filesystem::is_directory(kReferenceFolder)) GTEST_SKIP() << "argyll-ref is not installed";
    const std::vector<Kind> kinds = {
        {1, {"RGB_R", "RGB_G", "RGB_B"}, cdltest::Rgb},
        {2, {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}, cdltest::Cmyk},
        {4, {"LAB_L", "LAB_A", "LAB_B"}, cdltest::Lab},
        {8, {"XYZ_X", "XYZ_Y", "XYZ_Z"}, cdltest::Xyz},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kReferenceFolder)) {
        auto ext = entry.path().extension();
        if (ext == ".cie" || ext == ".ti1" || ext == ".ti2" || ext == ".ti3") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    int accepted = 0, compared = 0;
    std::map<uint32_t, int> refusals;
    for (const auto& file : files) {
        cdltest::It8File lcms(file);
        // Each kind on its own, so that a kind our reader refuses (an
        // exponent, a range) does not hide the others.
        for (const Kind& kind : kinds) {
            cdltest::Cgats ours;
            uint32_t result = VRXCDL_ReadCGATS(ours, file.c_str(), kind.bit);
            if (result != 0) {
                ++refusals[result];
                continue;
            }
            ++accepted;
            std::vector<double> values = kind.get(ours);
            if (values.empty()) continue;
            // Some of these files contradict their own NUMBER_OF_FIELDS, which
            // lcms2 refuses and our reader does not look at.
            if (!lcms.ok()) continue;
            const size_t width = kind.names.size();
            ASSERT_EQ(values.size(), static_cast<size_t>(lcms.sets()) * width) << file;
            for (size_t c = 0; c < width; ++c) {
                auto column = lcms.column(kind.names[c]);
                ASSERT_TRUE(column) << file << " " << kind.names[c];
                for (size_t i = 0; i < column->size(); ++i) {
                    EXPECT_NEAR(values[i * width + c], (*column)[i], 1e-12) << file << " " << kind.names[c] << " " << i;
                    ++compared;
                }
            }
        }
    }
    // The folder holds several plain Lab and device-value files; they must read.
    EXPECT_GE(accepted, 5);
    EXPECT_GE(compared, 500);
    for (const auto& [code, count] : refusals) std::printf("refused with %u: %d reads\n", code, count);
}

TEST(CgatsReference, ColorCheckerLabValues)
{
    auto file = kReferenceFolder / "ColorChecker.cie";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "argyll-ref is not installed";
    cdltest::Cgats ours;
    ASSERT_EQ(VRXCDL_ReadCGATS(ours, file.c_str(), 4), 0u);
    auto lab = cdltest::Lab(ours);
    ASSERT_EQ(lab.size(), 24u * 3);
    // A01 of the file: 37.99 13.56 14.06.
    EXPECT_DOUBLE_EQ(lab[0], 37.99);
    EXPECT_DOUBLE_EQ(lab[1], 13.56);
    EXPECT_DOUBLE_EQ(lab[2], 14.06);
}

}  // namespace

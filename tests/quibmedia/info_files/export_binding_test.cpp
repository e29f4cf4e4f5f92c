// Every export that opens a file reports a missing XML library as 1: a copy
// of the media library whose "admbase.ini" points at a folder without it.
#include <gtest/gtest.h>

#include <string>

#include "platform/module_loader.h"
#include "tests/quibmedia/info_files/media_info_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

// The nine file exports share one broken setup. Each opens the library for itself, so the order of
// the calls does not matter, and a new export that reads or writes a file belongs here with its
// own share of the counts at the end.
TEST(MediaExportBindingTest, AMissingXmlLibraryFailsEveryFileFunctionWith1)
{
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "empty");
    // The library is copied beside the prepared "admbase.ini" so that the real one in the binary
    // folder keeps its own settings for the other tests.
    std::filesystem::copy_file(testsupport::BinaryFolder() / "libqunbclMedia.so", dir / "libqunbclMedia.so");
    // The logger entry still names the real program folder. Without it the missing-library records
    // could not be captured and the counts below would fail.
    testsupport::WriteFile(dir / "admbase.ini", "[library]\nlibqunbclxmlpxd.so=" + (dir / "empty").string() +
                                                    "\nlibqunbclLogger.so=" + platform::ProgramFolder().string() +
                                                    "\n");
    faketransport::CapturedLog log;
    mediatest::MediaLibrary media(dir / "libqunbclMedia.so");
    const std::string path = mediatest::Fixture("hmi/HMI1.xml").string();

    HMI_DATA* hmi = nullptr;
    EXPECT_EQ(media.ReadHmiFile(path.c_str(), &hmi), 1u);
    HMI_DATA_EX* hmiEx = nullptr;
    EXPECT_EQ(media.ReadHmiFileEx(path.c_str(), &hmiEx), 1u);
    HMI_DATA record{};
    EXPECT_EQ(media.WriteHmiFile(path.c_str(), &record), 1u);
    int32_t quality = 0;
    EXPECT_EQ(media.ReadDefaultPrintQuality(path.c_str(), 1, 1, 1, &quality), 1u);
    HMN_DATA* hmn = nullptr;
    EXPECT_EQ(media.ReadHmnFile(path.c_str(), &hmn), 1u);
    HMN_DATA2* hmn2 = nullptr;
    EXPECT_EQ(media.ReadHmnFile2(path.c_str(), &hmn2), 1u);
    HMN_DATA names{};
    uint32_t languages = 1;
    EXPECT_EQ(media.WriteHmnFile(path.c_str(), &names, &languages), 1u);
    MEDIA_NAMES* mediaNames = nullptr;
    EXPECT_EQ(media.pmdReadMediaNames(path.c_str(), &mediaNames), 1u);
    MEDIA_NAMES modify{};
    EXPECT_EQ(media.pmdModifyMediaNames(path.c_str(), &modify), 1u);
    // The five output pointers began as null, so this shows that a failed load hands out no record
    // and leaves nothing to release.
    EXPECT_EQ(hmi, nullptr);
    EXPECT_EQ(hmiEx, nullptr);
    EXPECT_EQ(hmn, nullptr);
    EXPECT_EQ(hmn2, nullptr);
    EXPECT_EQ(mediaNames, nullptr);
    // Functions that need no XML library still work.
    uint8_t category = 0;
    EXPECT_EQ(media.ConvertHmiMediumCategory("5", &category), 0u);

    // Nine calls give nine load failures, so the conversion above added none. The three texts
    // below add up to 6 + 1 + 1 = 8, as one export reports its failure with none of them.
    EXPECT_EQ(log.Count("LoadLibraryW() failed."), 9);
    EXPECT_EQ(log.Count("fail xmlparser initiallize"), 6);
    EXPECT_EQ(log.Count("failed to initialize xmlpxd-wrapper."), 1);
    EXPECT_EQ(log.Count("failed to initiallize xmlpxd-wrapper."), 1);
}

}  // namespace

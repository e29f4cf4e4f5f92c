// A send to several printer simulators at once, each starting from a media
// database of its own: every printer ends with exactly its own result, and
// the program's copy of each row is that row's printer. Fewer workers than
// printers make workers go on from one printer to the next.

#include <gtest/gtest.h>

#include "common/foundation/program_libraries.h"
#include "platform/clock.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/update_send/sim_fleet.h"

namespace {

namespace fs = std::filesystem;
using update_send::kStateSuccess;

class FleetSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        // Held open, the media library keeps the clock of its completion
        // waits: every job's wait passes at once.
        mediaLibrary = LoadMediaLibrary();
        ASSERT_TRUE(mediaLibrary.IsLoaded());
        mediaLibrary.Function<decltype(::MediaSetClockForTesting)>("MediaSetClockForTesting")(&jobClock);
    }
    void TearDown() override
    {
        if (mediaLibrary.IsLoaded())
            mediaLibrary.Function<decltype(::MediaSetClockForTesting)>("MediaSetClockForTesting")(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv tmp{"TMPDIR", dir.Path().string()};
    testsupport::ScopedEnv commonData{"TVL_COMMON_DATA_DIR", (dir / "common").string()};
    testsupport::ScopedEnv userData{"TVL_USER_DATA_DIR", (dir / "data").string()};
    platform::ManualClock jobClock;
    platform::DynamicLibrary mediaLibrary;
};

TEST_F(FleetSendTest, EveryPrinterHoldsExactlyItsOwnResult)
{
    fleet::SimFleet printers(TVL_DEMO_MEDIA_SET, dir / "printers", testsupport::BinaryFolder());
    std::string error;
    ASSERT_TRUE(printers.Start(4, error)) << error;
    testsupport::TransportSettingsScope transport(printers.Port());
    fleet::FleetSend send(printers);
    // One media the printers lack and one they hold: the first is added at
    // the end of each printer's own order, the second keeps its place in it.
    ASSERT_TRUE(send.Prepare(error, 1)) << error;
    ASSERT_EQ(send.Chosen().size(), 2u);

    const std::map<unsigned, uint32_t> results = send.Run(error, 2);
    EXPECT_EQ(error, "");
    EXPECT_EQ(results, (std::map<unsigned, uint32_t>{
                           {0, kStateSuccess}, {1, kStateSuccess}, {2, kStateSuccess}, {3, kStateSuccess}}));
    for (const std::string& fault : send.Check()) ADD_FAILURE() << fault;
}

// One printer that refuses the media's data: its row alone shows the
// failure, taken by a worker that goes on from another printer, and the
// printers after it still get theirs.
TEST_F(FleetSendTest, OnePrintersFailureStaysOnItsRow)
{
    fleet::SimFleet printers(TVL_DEMO_MEDIA_SET, dir / "printers", testsupport::BinaryFolder());
    std::string error;
    ASSERT_TRUE(printers.Start(5, error)) << error;
    printers.SetFaults(2, {"media/SendData ng"});
    testsupport::TransportSettingsScope transport(printers.Port());
    fleet::FleetSend send(printers);
    ASSERT_TRUE(send.Prepare(error, 1)) << error;

    const std::map<unsigned, uint32_t> results = send.Run(error, 2);
    EXPECT_EQ(error, "");
    ASSERT_EQ(results.size(), 5u);
    for (const auto& [row, state] : results) {
        if (row == 2) {
            EXPECT_NE(state, kStateSuccess);
        } else {
            EXPECT_EQ(state, kStateSuccess) << "row " << row;
        }
    }
    for (const std::string& fault : send.Check({2})) ADD_FAILURE() << fault;
}

}  // namespace

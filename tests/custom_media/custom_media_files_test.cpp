// The folders and files of a custom media and the engine's file size.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/custom_media/custom_media.h"
#include "common/foundation/app_log.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct LoggedRecord {
    int level;
    unsigned code;
    std::string message;
};

// Collects what the engine logs while it lives.
class LogRecorder {
public:
    // The observer captures this, so the recorder must stay alive while registered; the destructor
    // takes the observer out again.
    LogRecorder()
    {
        SetAppLogObserverForTesting([this](int level, const char*, unsigned code, const char*, const char*,
                                           const std::string& message) { records.push_back({level, code, message}); });
    }
    ~LogRecorder() { SetAppLogObserverForTesting(nullptr); }
    std::vector<LoggedRecord> records;
};

TEST(CustomMediaFiles, FileSizeOfEmptyMissingAndNoFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "empty", "");
    testsupport::WriteFile(dir / "five", "12345");
    LogRecorder log;
    // An empty file gives 0, which keeps it distinct from the -1 of a failure.
    EXPECT_EQ(GetFileSizeByStat((dir / "empty").c_str()), 0);
    EXPECT_EQ(GetFileSizeByStat((dir / "five").c_str()), 5);
    EXPECT_TRUE(log.records.empty());

    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(GetFileSizeByStat(missing.c_str()), -1);
    // Stops the test before records[0] is read from an empty list.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, APP_LOG_ERROR);
    // The logged code is the errno of the failed status call.
    EXPECT_EQ(log.records[0].code, static_cast<unsigned>(ENOENT));
    EXPECT_EQ(log.records[0].message, "Failed to get status information on a file. " + missing);

    EXPECT_EQ(GetFileSizeByStat(nullptr), -1);
    // Records add up over the test, so the null path's message is the second one, at index 1.
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[1].message, "Invalid parameter");
}

TEST(CustomMediaFiles, PathsBelowTheWorkFolder)
{
    const std::string id = "0A1B2C3D-0000-4000-8000-00000000ABCD";
    EXPECT_EQ(MediaArchiveFileName(id), "miniPOP_" + id + ".tar");
    EXPECT_EQ(MediaArchivePath("/w", id), "/w/mediaFile/miniPOP_" + id + ".tar");
    // The unpack folder has the same name as the archive but lies directly in the work folder, so
    // the two do not collide.
    EXPECT_EQ(MediaUnpackFolder("/w", id), "/w/miniPOP_" + id + ".tar");
    EXPECT_EQ(ExchangeFolder("/w"), "/w/custom");

    // The key already contains the id, but MiniPopFolderOf goes by MIT parameter 0 and returns an
    // empty path until that is set.
    CMiniPOP media("/w/mediaFile/miniPOP_" + id + ".tar", kCustomMediaKeyPrefix + id);
    media.SetFolderPath("/w/miniPOP_" + id + ".tar");
    EXPECT_EQ(MiniPopFolderOf(media), "") << "no MIT parameter 0 yet";
    media.GetMitData().SetStringParam(custommit::kMediaId, id);
    EXPECT_EQ(MiniPopFolderOf(media), "/w/miniPOP_" + id + ".tar/miniPOP_" + id);
}

}  // namespace

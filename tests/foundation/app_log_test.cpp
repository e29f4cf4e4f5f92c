/*
 * Checks how AppLogBinding reads its settings from an ini file, binds the logger library found in
 * a given folder and writes records through it, and how the process-wide functions pass records
 * on. The fixture tests write a settings file, call InitAppLog and then look at Info() or at the
 * log file itself. The last test runs a separate program, since the set-up it checks belongs to a
 * whole process and starts from that program's folder.
 */
#include "common/foundation/app_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/model/model_log.h"
#include "tests/scrivet/logger_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using loggertest::FromUtf16Le;
using loggertest::Split;

// Records of a log file, without the empty text after the last terminator.
std::vector<std::string> Records(const fs::path& file)
{
    auto records = Split(FromUtf16Le(testsupport::ReadFile(file)), "\r\n");
    if (!records.empty() && records.back().empty()) records.pop_back();
    return records;
}

class AppLogTest : public ::testing::Test {
protected:
    // Has no effect on the binding until the next Init().
    void Settings(const std::string& entries) { testsupport::WriteFile(dir / "qunptvl.ini", "[TVL]\n" + entries); }
    void Init() { binding.InitAppLog(testsupport::BinaryFolder(), dir / "qunptvl.ini"); }
    // Returns the binding's own answer: 0 for a record that was written, 1 for one that was
    // filtered out. The fixed arguments come back as fields of the record in the tests below.
    int Write(wchar_t letter, const char* message = "hello")
    {
        return binding.Write("/src/app.cpp", 12, 3, "t1", "t2", letter, message);
    }
    std::string Logs() const { return (dir.Path() / "logs").string(); }

    // Declared first because the initializer of "locks" uses its path.
    testsupport::TempDir dir;
    testsupport::ScopedEnv locks{"TVL_LOCK_DIR", dir.Path().string()};
    AppLogBinding binding;
};

TEST_F(AppLogTest, ReadsTheSettingsInOrderAndStopsAtTheFirstMissingOrBadKey)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // "key=value", "%LOGS%" stands for the log folder
        const char* appId;
        const char* levels;
        // True when the full path of app.log is expected; the folder differs from run to run, so
        // it cannot stand in the table.
        bool path;
        uint64_t maxSize;
        int32_t rotation;
    };
    // Listed in the order in which the binding asks for the keys. The blanks around 200 are
    // deliberate: the number must be read in spite of them.
    const std::string all[] = {"file_version=3.0.0.1", "app_log_level=ewi", "app_log_name=app.log",
                               "app_log_path=%LOGS%", "app_log_max_size= 200 ", "app_log_rotate_mode=2"};
    // A missing or bad key leaves its own field and the later ones empty or zero, and keeps the
    // earlier ones. With "200k" the path is kept but size and rotation are 0. "-1" is no bad key:
    // it wraps to UINT64_MAX and the rotation is still read. The order of lines in the file does
    // not matter, as the reversed last row shows.
    const Case cases[] = {
        {"complete", {all[0], all[1], all[2], all[3], all[4], all[5]}, "3.0.0.1", "ewi", true, 200, 2},
        {"no version", {all[1], all[2], all[3], all[4], all[5]}, "", "", false, 0, 0},
        {"no level", {all[0], all[2], all[3], all[4], all[5]}, "3.0.0.1", "", false, 0, 0},
        {"empty level", {all[0], "app_log_level=", all[2], all[3]}, "3.0.0.1", "", false, 0, 0},
        {"no name", {all[0], all[1], all[3], all[4]}, "3.0.0.1", "ewi", false, 0, 0},
        {"unit letter", {all[0], all[1], all[2], all[3], "app_log_max_size=200k", all[5]}, "3.0.0.1", "ewi",
         true, 0, 0},
        {"negative size", {all[0], all[1], all[2], all[3], "app_log_max_size=-1", all[5]}, "3.0.0.1", "ewi",
         true, UINT64_MAX, 2},
        {"no rotation", {all[0], all[1], all[2], all[3], all[4]}, "3.0.0.1", "ewi", true, 200, 0},
        {"keys in any order", {all[5], all[4], all[3], all[2], all[1], all[0]}, "3.0.0.1", "ewi", true, 200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entries;
        for (auto line : c.lines) {
            // 6 is the length of "%LOGS%". It is replaced before the file is written, so the
            // binding does not meet it as an environment reference.
            if (auto at = line.find("%LOGS%"); at != std::string::npos) line.replace(at, 6, Logs());
            entries += line + "\n";
        }
        Settings(entries);
        // The same binding is set up again for each row, so values of the row before must be
        // cleared: "no version" expects empty fields right after "complete" has filled them.
        Init();
        ASSERT_TRUE(binding.IsBound());
        const LOGGERINFO& info = binding.Info();
        EXPECT_STREQ(info.AppId, c.appId);
        EXPECT_STREQ(info.level, c.levels);
        EXPECT_EQ(info.path, c.path ? Logs() + "/app.log" : std::string());
        EXPECT_EQ(info.maxsize, c.maxSize);
        EXPECT_EQ(info.rotation, c.rotation);
    }
}

TEST_F(AppLogTest, WritesThroughTheRealLoggerOnlyWithALevelSet)
{
    Settings("file_version=3.0.0.1\napp_log_level=e\napp_log_name=app.log\napp_log_path=" + Logs() + "\n");
    Init();
    EXPECT_EQ(Write(L'e', "first"), 0);
    // The level setting holds only "e", so an information record is turned away with 1 and does
    // not reach the file.
    EXPECT_EQ(Write(L'i', "filtered"), 1);
    const auto records = Records(dir / "logs" / "app.log");
    ASSERT_EQ(records.size(), 1u);
    const auto fields = Split(records[0], ";");
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[1], "e");
    EXPECT_EQ(fields[4], "3.0.0.1");
    EXPECT_EQ(fields[5], "t1");
    EXPECT_EQ(fields[6], "t2");
    EXPECT_EQ(fields[7], "3");
    EXPECT_EQ(fields[8], "first");
    // The call passed "/src/app.cpp"; the record keeps only the file name.
    EXPECT_EQ(fields[9], "app.cpp");

    // Without a level set nothing is written, and nothing fails either.
    Settings("file_version=3.0.0.1\napp_log_name=other.log\napp_log_path=" + Logs() + "\n");
    Init();
    // Reading stops at the missing level, so the name and path given after it are not used and the
    // file is not created.
    EXPECT_EQ(Write(L'e'), 1);
    EXPECT_FALSE(fs::exists(dir / "logs" / "other.log"));
}

TEST_F(AppLogTest, LogFolderComesFromAnEnvironmentReferenceAndIsCreated)
{
    testsupport::ScopedEnv root("TVL_APP_LOG_TEST_ROOT", dir.Path().string());
    // The level "*" lets the warning below through although no letter is named.
    Settings("file_version=1\napp_log_level=*\napp_log_name=app.log\n"
             "app_log_path=%TVL_APP_LOG_TEST_ROOT%/one/two/three\n");
    Init();
    EXPECT_EQ(binding.Info().path, (dir.Path() / "one/two/three/app.log").string());
    EXPECT_TRUE(fs::is_directory(dir / "one/two/three"));
    EXPECT_EQ(Write(L'w'), 0);
    EXPECT_EQ(Records(dir / "one/two/three/app.log").size(), 1u);

    // A reference to a variable that is not set stays as written.
    Settings("file_version=1\napp_log_level=*\napp_log_name=app.log\napp_log_path=" + dir.Path().string() +
             "/%TVL_APP_LOG_TEST_UNSET%/x\n");
    Init();
    EXPECT_TRUE(fs::is_directory(dir / "%TVL_APP_LOG_TEST_UNSET%" / "x"));
}

TEST_F(AppLogTest, AFolderThatCannotBeMadeLeavesThePathEmpty)
{
    // A plain file stands where a parent folder would be needed, so creating "sub" below it has to
    // fail.
    testsupport::WriteFile(dir / "file", "");
    Settings("file_version=1\napp_log_level=*\napp_log_name=app.log\napp_log_path=" + (dir / "file/sub").string() +
             "\napp_log_max_size=5\n");
    Init();
    EXPECT_STREQ(binding.Info().path, "");
    // The failed folder counts as a bad key: reading ends there and the size of 5 is not taken
    // over.
    EXPECT_EQ(binding.Info().maxsize, 0u);
}

TEST_F(AppLogTest, WithoutTheLoggerLibraryLoggingIsOff)
{
    Settings("file_version=1\napp_log_level=*\n");
    // The temporary folder holds the settings but no logger library. The settings are then not
    // taken over either: the version stays empty although the file gives one.
    binding.InitAppLog(dir.Path(), dir / "qunptvl.ini");
    EXPECT_FALSE(binding.IsBound());
    EXPECT_STREQ(binding.Info().AppId, "");
    EXPECT_EQ(Write(L'e'), 0);
}

TEST(CreateLogFolder, CreatesMissingFoldersOutermostFirst)
{
    testsupport::TempDir dir;
    const std::string base = dir.Path().string();
    testsupport::WriteFile(dir / "plain", "");
    struct Case {
        std::string path;
        bool ok;
    };
    // The rows share one folder and run in order, so the third finds a/b/c already made and must
    // still succeed. Doubled and trailing slashes are accepted, while an existing plain file does
    // not pass as a folder.
    const Case cases[] = {
        {base, true},
        {base + "/a/b/c", true},
        {base + "/a/b/c/", true},
        {base + "//d//e", true},
        {base + "/plain", false},
        {base + "/plain/below", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CreateLogFolder(c.path), c.ok);
        if (c.ok) {
            EXPECT_TRUE(fs::is_directory(c.path));
        }
    }
}

TEST(WriteAppLog, RoutesModelRecordsAndShowsThemToTheObserver)
{
    std::vector<std::string> seen;
    SetAppLogObserverForTesting([&](int level, const char*, unsigned code, const char*, const char*,
                                    const std::string& message) {
        seen.push_back(std::to_string(level) + ":" + std::to_string(code) + ":" + message);
    });
    InstallModelLogWriter();
    // The percent sign at the end checks that a finished message is passed on as data and not read
    // as a format.
    WriteModelLog(0, __FILE__, __LINE__, 9, "fail ReadPopHeader 100%");
    SetModelLogWriter(nullptr);
    // Neither of these two calls may reach the observer: an unknown level is handed back as the
    // result, and a text of 2049 characters is too long and gives a negative one.
    EXPECT_EQ(WriteAppLog(7, __FILE__, __LINE__, 0, nullptr, nullptr, "not seen"), 7);
    EXPECT_LT(WriteAppLog(0, __FILE__, __LINE__, 0, nullptr, nullptr, "%s", std::string(2049, 'z').c_str()), 0);
    // The observer refers to the local "seen", so it has to be removed before the test returns.
    SetAppLogObserverForTesting(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:9:fail ReadPopHeader 100%"}));
}

// The process-wide set-up, from the folder of the program: a copy of the
// writer program beside a copy of the logger and a settings file.
TEST(WriteAppLog, ProgramSetsItselfUpFromItsOwnFolder)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv locks("TVL_LOCK_DIR", dir.Path().string());
    const fs::path program = dir / "prog";
    fs::create_directory(program);
    // Copied rather than run in place, so that the program finds the settings written here, and at
    // first no logger, in its own folder.
    fs::copy_file(testsupport::BinaryFolder() / "tvl_app_log_writer", program / "tvl_app_log_writer");
    const fs::path logs = dir / "logs";
    testsupport::WriteFile(program / "qunptvl.ini", "[TVL]\nfile_version=9.8.7\napp_log_level=ew\n"
                                                    "app_log_name=run.log\napp_log_path=" +
                                                        logs.string() + "\n");

    // Without the logger beside it every call answers 0 (and level 5 itself).
    auto run = testsupport::RunCommand({(program / "tvl_app_log_writer").string(), "1", "1"});
    EXPECT_EQ(run.output, "0\n-1\n5\n0\n");
    // Without a logger not even the log folder is created.
    EXPECT_FALSE(fs::exists(logs));

    fs::copy_file(testsupport::BinaryFolder() / "libqunbclLogger.so", program / "libqunbclLogger.so");
    run = testsupport::RunCommand({(program / "tvl_app_log_writer").string(), "4", "25"});
    ASSERT_EQ(run.exitCode, 0);
    // The 2048-character message is written, the 2049-character one dropped,
    // level 5 is refused and the information record filtered out.
    EXPECT_EQ(run.output, "0\n-1\n5\n1\n");
    const auto records = Records(logs / "run.log");
    // The arguments 4 and 25 give 100 records, and the one long message makes 101.
    ASSERT_EQ(records.size(), 101u);
    const auto first = Split(records[0], ";");
    ASSERT_EQ(first.size(), 11u);
    EXPECT_EQ(first[4], "9.8.7");
    EXPECT_EQ(first[5], "one");
    // The last character takes four bytes in UTF-8 but two units in the UTF-16 log file, so 2046 +
    // 2 comes to exactly the limit of 2048.
    EXPECT_EQ(first[8], std::string(2046, 'x') + "\xF0\x9F\x98\x80");
    EXPECT_EQ(first[9], "app_log_writer.cpp");
    for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(Split(records[i], ";")[1], "w");
}

}  // namespace

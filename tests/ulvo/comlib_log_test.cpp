/*
 * Checks the logging client, from reading its settings to the records that reach a log file. The
 * first tests call its parts directly in this process, and two of them catch the records in
 * memory. The fixtures further down copy a small writer program into a temporary folder and start
 * it, because the program's name and the files beside it decide what is logged. Data flows there
 * from settings file and environment variable through the client to a logger library, and the
 * tests read the resulting file back. One fixture uses a recording logger by default, the other
 * the real one.
 */
#include "src/shared/comlib_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/folders.h"
#include "platform/module_loader.h"
#include "platform/text.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

namespace fs = std::filesystem;
using faketransport::CapturedLog;
using faketransport::LogRecord;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// The state the tests expect when no settings apply. `info{}` zeroes the fields not set here, so
// the field separator starts out empty; 26214400 is 25 * 1024 * 1024.
LOGGERINFO Defaults(const std::string& path = "/state/oxlen_wq_brindles_comlib.log")
{
    LOGGERINFO info{};
    std::snprintf(info.path, sizeof info.path, "%s", path.c_str());
    std::snprintf(info.level, sizeof info.level, "e");
    info.maxsize = 26214400;
    info.rotation = 2;
    return info;
}

TEST(ComlibLogTest, SettingsFileSections)
{
    TempDir dir;
    ScopedEnv variable("TVL_LOG_TEST_DIR", dir.Path().string());
    struct Case {
        const char* name;
        std::string ini;
        bool ok;
        std::string path;
        std::string level;
        uint64_t maxsize;
        int32_t rotation;
        std::string fieldSep;
    };
    const std::string unchanged = "/state/oxlen_wq_brindles_comlib.log";
    // Size, rotation and separator count only if the section names a path other than the current
    // one. "/state/x/../oxlen_wq_brindles_comlib.log" normalizes to the current path, so its
    // maxsize=100 is ignored. A size of -1 wraps to 32 bits and becomes 4294967295. In "separator
    // too long" the path has already been replaced when the call fails, so a failure does not undo
    // earlier changes.
    const Case cases[] = {
        {"levels only", "[logging]\nlevel=de\nAppId=App\nmaxsize=100\nrotation=4\nFieldSep=|\n", true, unchanged, "de",
         26214400, 2, ""},
        {"same path", "[logging]\npath=/state/x/../oxlen_wq_brindles_comlib.log\nmaxsize=100\n", true, unchanged, "e",
         26214400, 2, ""},
        {"new path", "[Logging]\nPATH=%TVL_LOG_TEST_DIR%/sub/../app.log\nmaxsize=100\nrotation=4\nFieldSep=|\n", true,
         dir.Path().string() + "/app.log", "e", 100, 4, "|"},
        {"negative size", "[logging]\npath=/var/log/a.log\nmaxsize=-1\n", true, "/var/log/a.log", "e", 0xFFFFFFFFu, 2,
         ""},
        {"unknown variable stays", "[logging]\npath=%TVL_NO_SUCH_VARIABLE%/a.log\n", true,
         "%TVL_NO_SUCH_VARIABLE%/a.log", "e", 26214400, 2, ""},
        {"level too long", "[logging]\nlevel=" + std::string(64, 'e') + "\n", false, unchanged, "e", 26214400, 2, ""},
        {"separator too long", "[logging]\npath=/var/log/a.log\nFieldSep=abc\n", false, "/var/log/a.log", "e",
         26214400, 2, ""},
        {"other section", "[library]\nlevel=d\n", true, unchanged, "e", 26214400, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / "admbase.ini", c.ini);
        // Each case starts from fresh defaults, since ReadLoggingSettings changes the record in
        // place.
        LOGGERINFO info = Defaults();
        EXPECT_EQ(comlib::ReadLoggingSettings(dir / "admbase.ini", info), c.ok);
        EXPECT_EQ(info.path, c.path);
        // After a failure the path alone is checked, as the other fields may have been partly
        // filled.
        if (c.ok) {
            EXPECT_EQ(info.level, c.level);
            EXPECT_EQ(info.maxsize, c.maxsize);
            EXPECT_EQ(info.rotation, c.rotation);
            EXPECT_EQ(info.FieldSep, c.fieldSep);
        }
    }
    // A settings file that does not exist is no error: the call succeeds and the defaults stand.
    LOGGERINFO info = Defaults();
    EXPECT_TRUE(comlib::ReadLoggingSettings(dir / "missing.ini", info));
    EXPECT_EQ(info.path, unchanged);
}

TEST(ComlibLogTest, EnvironmentVariable)
{
    // The old entry shows that the vector is emptied even when the variable is not set, unlike
    // SplitString, which appends.
    std::vector<std::string> fields = {"old"};
    {
        ScopedEnv unset(comlib::kLoggingVariable, std::nullopt);
        EXPECT_FALSE(comlib::ReadLoggingEnvironment(fields));
        EXPECT_TRUE(fields.empty());
        // The buffer starts with "x" to show that a failed call leaves an empty string and not the
        // old text.
        char level[8] = "x";
        EXPECT_EQ(comlib::GetRuntimeLogLevel(level, sizeof level), 0);
        EXPECT_STREQ(level, "");
    }
    // Empty fields keep their place and blanks are not trimmed, so the last field is " x". The
    // position of a field carries its meaning, so dropping an empty one would shift the rest.
    ScopedEnv set(comlib::kLoggingVariable, "de,,prog, x");
    ASSERT_TRUE(comlib::ReadLoggingEnvironment(fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"de", "", "prog", " x"}));

    // "de" needs three bytes with its NUL: size 3 succeeds, size 2 fails and the level is not cut
    // short. A null buffer or size 0 fails too.
    char level[3] = {};
    EXPECT_EQ(comlib::GetRuntimeLogLevel(level, 3), 1);
    EXPECT_STREQ(level, "de");
    EXPECT_EQ(comlib::GetRuntimeLogLevel(level, 2), 0);
    EXPECT_EQ(comlib::GetRuntimeLogLevel(nullptr, 3), 0);
    EXPECT_EQ(comlib::GetRuntimeLogLevel(level, 0), 0);
}

TEST(ComlibLogTest, LogFileFromTheVariable)
{
    TempDir temp;
    ScopedEnv state("TVL_STATE_DIR", temp.Path().string());
    LOGGERINFO info = Defaults();
    // A bare file name is placed in the state folder. A name with a slash in it, absolute or
    // relative, is taken as it stands.
    ASSERT_TRUE(comlib::ResolveLogPath(info.path, "mine.log"));
    EXPECT_EQ(info.path, (temp / "mine.log").string());
    ASSERT_TRUE(comlib::ResolveLogPath(info.path, "/var/log/abs.log"));
    EXPECT_STREQ(info.path, "/var/log/abs.log");
    ASSERT_TRUE(comlib::ResolveLogPath(info.path, "sub/rel.log"));
    EXPECT_STREQ(info.path, "sub/rel.log");
    // No file named: the log stays where it was.
    ASSERT_TRUE(comlib::ResolveLogPath(info.path, ""));
    EXPECT_STREQ(info.path, "sub/rel.log");
    // A path that does not fit the fixed buffer is refused and not shortened, which would name
    // another file.
    EXPECT_FALSE(comlib::ResolveLogPath(info.path, "/" + std::string(5000, 'x')));
}

TEST(ComlibLogTest, ModuleNames)
{
    std::string name;
    // A null address stands for the program, and the last argument decides whether the extension
    // is cut off. ThisModuleName gives the module that holds the client code, here the test
    // program.
    ASSERT_TRUE(comlib::GetModuleFileBaseName(nullptr, name, true));
    EXPECT_EQ(name, "core_tests");
    EXPECT_STREQ(comlib::ThisModuleName(), "core_tests");
    // The library has to stay loaded while its function's address is looked up, so `logger` lives
    // to the end of the test.
    platform::DynamicLibrary logger(platform::ProgramFolder() / "libqunbclLogger.so");
    const void* function = logger.Symbol("alWrite");
    ASSERT_NE(function, nullptr);
    ASSERT_TRUE(comlib::GetModuleFileBaseName(function, name, false));
    EXPECT_EQ(name, "libqunbclLogger.so");
    ASSERT_TRUE(comlib::GetModuleFileBaseName(function, name, true));
    EXPECT_EQ(name, "libqunbclLogger");
}

TEST(ComlibLogTest, RecordsThroughTheLogger)
{
    // The level set "d" lets the first record through and drops the 'i' record, which is why one
    // record is expected.
    CapturedLog log("d");
    COMLIB_LOG('d', 42, "value %d of %s", 7, "x");
    COMLIB_LOG('i', 1, "filtered out");
    auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 'd');
    EXPECT_EQ(records[0].code, 42u);
    // text1 names the component and text2 the module the client is part of. Size and rotation are
    // the defaults, handed on as text.
    EXPECT_EQ(records[0].text1, "comlib");
    EXPECT_EQ(records[0].text2, "core_tests");
    EXPECT_EQ(records[0].maxsize, "26214400");
    EXPECT_EQ(records[0].rotation, "2");
    EXPECT_EQ(records[0].message, "value 7 of x");
}

TEST(ComlibLogTest, LongMessagesAreDroppedWhole)
{
    CapturedLog log;
    struct Case {
        std::string message;
        bool written;
    };
    const std::string e2 = "\xC3\xA9";            // one UTF-16 unit, two bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // two units, four bytes
    // The limit is 1024 UTF-16 units, and these strings separate that from other ways of counting.
    // 1024 two-byte letters are 2048 bytes and still pass. 512 emojis fill all 1024 units, so one
    // more "a" is too much although that makes just 513 characters.
    std::string repeated2;
    for (int i = 0; i < 1024; ++i) repeated2 += e2;
    std::string emojis;
    for (int i = 0; i < 512; ++i) emojis += emoji;
    const Case cases[] = {
        {std::string(1024, 'a'), true},
        {std::string(1025, 'a'), false},
        {repeated2, true},
        {repeated2 + "a", false},
        {emojis, true},
        {emojis + "a", false},
    };
    // The messages go through "%s" so that their text is never read as a format. The records are
    // compared in order afterwards, and a message over the limit must be missing altogether, not
    // present in a shortened form.
    for (const Case& c : cases) COMLIB_LOG('e', 0, "%s", c.message.c_str());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.written) expected.push_back(c.message);
    }
    EXPECT_EQ(log.Messages(), expected);
}

// Runs the log writer as a program of its own in `folder`, named `name`.
class ProgramTest : public ::testing::Test {
protected:
    // The started programs inherit these variables, so state and lock files land in temp_. The
    // logging variable is removed, or one set in the caller's shell would change the results.
    ProgramTest()
        : state_("TVL_STATE_DIR", (temp_ / "state").string()),
          locks_("TVL_LOCK_DIR", temp_.Path().string()),
          variable_(comlib::kLoggingVariable, std::nullopt)
    {
    }

    // The recording logger of the fake folder, or the real one.
    static fs::path RecordingLogger() { return platform::ProgramFolder() / "libqunbclLogger.so"; }
    static fs::path RealLogger() { return testsupport::BinaryFolder() / "libqunbclLogger.so"; }

    // The program is copied, so its name and folder are the test's own, while the logger is linked
    // under the name the client looks for. Ask for the logger once per folder: create_symlink
    // throws if the link is already there.
    fs::path Install(const std::string& name, bool withLogger, const fs::path& logger = RecordingLogger())
    {
        fs::path program = folder_ / name;
        fs::copy_file(platform::ProgramFolder() / "tvl_comlib_log_writer", program);
        if (withLogger) fs::create_symlink(logger, folder_ / "libqunbclLogger.so");
        return program;
    }

    // Starts one process per record, so nothing the client keeps in memory carries over from one
    // call to the next. The record's code is fixed at 5, which the expected lines repeat.
    int Write(const fs::path& program, const std::string& level, const std::string& message)
    {
        return testsupport::RunCommand({program.string(), level, "5", message}).exitCode;
    }

    static std::vector<std::string> Lines(const fs::path& file)
    {
        std::vector<std::string> lines;
        std::error_code error;
        // A missing file counts as no lines, so a test can expect that nothing was written without
        // treating it as an error.
        if (!fs::exists(file, error)) return lines;
        std::string text = testsupport::ReadFile(file);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // Two separate folders: temp_ holds state and lock files, folderDir_ the programs and their
    // settings. The variables are declared after temp_ because they are built from its path, and
    // so they are also restored before it is destroyed.
    TempDir temp_;
    TempDir folderDir_;
    fs::path folder_ = folderDir_.Path();
    // Made by the first record that goes there.
    fs::path state_folder_ = temp_ / "state";
    ScopedEnv state_;
    ScopedEnv locks_;
    ScopedEnv variable_;
};

TEST_F(ProgramTest, DefaultsWriteErrorsToTheStateFolder)
{
    // With neither settings nor variable, the level set is "e". The debug record is dropped, but
    // the program still ends with 0, as filtering is no failure.
    fs::path program = Install("tvl_comlib_log_writer", true);
    EXPECT_EQ(Write(program, "d", "debug"), 0);
    EXPECT_EQ(Write(program, "e", "error"), 0);
    EXPECT_THAT(Lines(state_folder_ / "oxlen_wq_brindles_comlib.log"),
                ::testing::ElementsAre("e\t5\tcomlib\ttvl_comlib_log_writer\t26214400\t2\t\terror"));
}

TEST_F(ProgramTest, VariableChoosesLevelsFileAndPrograms)
{
    struct Case {
        const char* name;
        std::string variable;
        std::string program;
        fs::path file;
        std::vector<std::string> messages;
    };
    // The variable holds the levels, the file, and then the programs that may write. Without a
    // program list every program writes; with one, "beta" matches "Beta" and "gamma" matches
    // nothing, so its file stays empty or absent. "*" passes every level in the first field and
    // every program in the list. Each case names a file of its own, so records do not mix.
    const Case cases[] = {
        {"levels and a bare file name", "de,mine.log", "writer1", state_folder_ / "mine.log", {"debug", "error"}},
        {"every letter", "*,all.log", "writer3", state_folder_ / "all.log", {"debug", "error"}},
        {"listed program, any case", "*,listed.log,alpha,Beta", "beta", state_folder_ / "listed.log", {"debug", "error"}},
        {"program not listed", "*,unlisted.log,alpha,beta", "gamma", state_folder_ / "unlisted.log", {}},
        {"asterisk lets every program write", "*,star.log,*", "gamma2", state_folder_ / "star.log", {"debug", "error"}},
        {"full path", "d," + (folder_ / "full.log").string(), "writer2", folder_ / "full.log", {"debug"}},
    };
    // All programs share one folder and so one logger link, which is why just the first Install
    // makes it.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path program = Install(c.program, first);
        first = false;
        ScopedEnv variable(comlib::kLoggingVariable, c.variable);
        Write(program, "d", "debug");
        Write(program, "e", "error");
        std::vector<std::string> messages;
        // The message is the last tab-separated field, so the text after the last tab is taken:
        // "d\t5\t...\tdebug" gives "debug".
        for (const std::string& line : Lines(c.file)) messages.push_back(line.substr(line.rfind('\t') + 1));
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(ProgramTest, SettingsFileBesideTheProgram)
{
    fs::path program = Install("writer", true);
    // The path differs from the default, so maxsize and rotation from this section take effect and
    // show up as 1000 and 4 in the record.
    testsupport::WriteFile(folder_ / "admbase.ini", "[logging]\nlevel=de\nAppId=Tavolin\npath=" +
                                                         (folder_ / "app.log").string() +
                                                         "\nmaxsize=1000\nrotation=4\n");
    Write(program, "d", "debug");
    EXPECT_THAT(Lines(folder_ / "app.log"), ::testing::ElementsAre("d\t5\tcomlib\twriter\t1000\t4\tTavolin\tdebug"));
}

// One process writes many records: what it keeps between them follows the
// files it came from.
TEST_F(ProgramTest, SettingsAndLoggerFollowTheirFilesWithinAProcess)
{
    fs::path program = Install("writer", false);
    const std::string settings = "[logging]\nlevel=de\npath=" + (folder_ / "app.log").string() + "\n";
    // The steps come in threes, and the first word selects the action: "link", "put", or else the
    // level of a record to write. Their order is the test, since each record shows what the client
    // picked up from the file change before it.
    const std::vector<std::string> steps = {
        "e", "5", "no logger yet",                        // dropped, and not for good
        "link", RecordingLogger().string(), "libqunbclLogger.so",
        "e", "5", "default file",
        "put", "admbase.ini", settings,                   // the settings file appears
        "d", "5", "settings file",
        "put", "admbase.ini", settings + "AppId=Later\n",  // and changes
        "d", "5", "changed settings",
        "put", "admbase.ini", "",                         // and goes away
        "d", "5", "filtered again",
        "e", "5", "default again",
    };
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), steps.begin(), steps.end());
    ASSERT_EQ(testsupport::RunCommand(argv).exitCode, 0);
    // Two records must appear in neither file: "no logger yet", written before the library was
    // there, and "filtered again", a 'd' record once the default level "e" applies again.
    EXPECT_THAT(Lines(state_folder_ / "oxlen_wq_brindles_comlib.log"),
                ::testing::ElementsAre("e\t5\tcomlib\twriter\t26214400\t2\t\tdefault file",
                                       "e\t5\tcomlib\twriter\t26214400\t2\t\tdefault again"));
    // The path is set without a maxsize, so the default size remains. "Later" appears in the
    // second record alone, which shows that the changed file was read again within the same
    // process.
    EXPECT_THAT(Lines(folder_ / "app.log"),
                ::testing::ElementsAre("d\t5\tcomlib\twriter\t26214400\t2\t\tsettings file",
                                       "d\t5\tcomlib\twriter\t26214400\t2\tLater\tchanged settings"));
}

TEST_F(ProgramTest, WithoutLoggerNothingHappens)
{
    fs::path program = Install("writer", false);
    // "*" passes every level, so the missing log file can only come from the missing logger and
    // not from filtering.
    ScopedEnv variable(comlib::kLoggingVariable, "*,nolog.log");
    EXPECT_EQ(Write(program, "e", "error"), 0);
    EXPECT_FALSE(fs::exists(state_folder_ / "nolog.log"));
}

// The same client against the real logger: what lands in its log file.
class RealLoggerTest : public ProgramTest {
protected:
    // The records of a UTF-16LE log, split into fields.
    static std::vector<std::vector<std::string>> Records(const fs::path& file, const std::string& separator = ";")
    {
        std::vector<std::vector<std::string>> records;
        std::error_code error;
        // No file means no records, as in Lines.
        if (!fs::exists(file, error)) return records;
        std::string bytes = testsupport::ReadFile(file);
        std::u16string units;
        // The low byte comes first: the bytes E9 00 give 0x00E9. The casts to unsigned char keep a
        // byte above 7F from being sign-extended and spoiling the high half. An odd last byte is
        // left out.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        std::string text = platform::Utf16ToUtf8(units);
        // A record counts once its "\r\n" has been written; text after the last one is ignored.
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::vector<std::string> fields;
            std::string line = text.substr(start, end - start);
            size_t from = 0;
            for (size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + separator.size())
                fields.push_back(line.substr(from, at - from));
            // The part after the last separator is a field too, even when empty, so ten separators
            // give eleven fields.
            fields.push_back(line.substr(from));
            records.push_back(fields);
        }
        return records;
    }
};

TEST_F(RealLoggerTest, DefaultsWriteErrorsOnly)
{
    fs::path program = Install("writer", true, RealLogger());
    Write(program, "d", "debug");
    Write(program, "e", "error");
    auto records = Records(state_folder_ / "oxlen_wq_brindles_comlib.log");
    ASSERT_EQ(records.size(), 1u);
    const auto& fields = records[0];
    // The count is asserted before the fields are read by index, so a short record ends the test
    // and does not lead to reading past the vector.
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[1], "e");
    EXPECT_EQ(fields[3], "writer");  // the program
    EXPECT_EQ(fields[4], "");        // no application id
    EXPECT_EQ(fields[5], "comlib");
    EXPECT_EQ(fields[6], "writer");  // the module that carries the client
    EXPECT_EQ(fields[7], "5");
    EXPECT_EQ(fields[8], "error");
    EXPECT_EQ(fields[9], "comlib_log_writer.cpp");
}

// The log lies where only its user may look, and a link that someone put in
// its place leads nowhere: the record is dropped, the link's target stays as
// it was and nothing is made where a dangling link points.
TEST_F(RealLoggerTest, StateFolderLogIsPrivateAndNoLinkIsFollowed)
{
    fs::path program = Install("writer", true, RealLogger());
    const fs::path log = state_folder_ / "oxlen_wq_brindles_comlib.log";
    // The first record creates both the folder and the log. Their modes must then be 0700 and
    // 0600, with nothing for group or others.
    Write(program, "e", "first");
    ASSERT_EQ(Records(log).size(), 1u);
    EXPECT_EQ(fs::status(state_folder_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path victim = folder_ / "victim.txt";
    testsupport::WriteFile(victim, "kept");
    const fs::path absent = folder_ / "absent.txt";
    // The two targets cover a link to an existing file and one to a file that does not exist.
    // fs::remove takes away the log or the earlier link itself, never the link's target.
    for (const fs::path& target : {victim, absent}) {
        SCOPED_TRACE(target.string());
        fs::remove(log);
        fs::create_symlink(target, log);
        Write(program, "e", "through the link");
        // The link must still be there, so the logger has not swapped it for a new file of its own
        // either.
        EXPECT_TRUE(fs::is_symlink(log));
    }
    EXPECT_EQ(testsupport::ReadFile(victim), "kept");
    EXPECT_FALSE(fs::exists(absent));
}

TEST_F(RealLoggerTest, SettingsAndVariableReachTheLogger)
{
    fs::path program = Install("writer", true, RealLogger());
    testsupport::WriteFile(folder_ / "admbase.ini", "[logging]\nlevel=de\nAppId=Tavolin\npath=" +
                                                         (folder_ / "app.log").string() +
                                                         "\nmaxsize=300\nrotation=2\nFieldSep=|\n");
    // Four processes write in turn, so the size limit has to be judged from the file on disk and
    // not from a count kept in memory.
    for (int i = 0; i < 4; ++i) Write(program, "d", "debug " + std::to_string(i));
    // The log was renamed aside when it reached 300 bytes.
    auto current = Records(folder_ / "app.log", "|");
    auto aside = Records(folder_ / "app.log.bak", "|");
    ASSERT_FALSE(aside.empty());
    ASSERT_FALSE(current.empty());
    // The two files together must hold all four records, so renaming loses none, and the newest
    // one is last in the current file.
    EXPECT_EQ(current.size() + aside.size(), 4u);
    EXPECT_EQ(current.back()[4], "Tavolin");
    EXPECT_EQ(current.back()[8], "debug 3");

    // The variable's level set overrides the file's; its file replaces the path.
    ScopedEnv variable(comlib::kLoggingVariable, "i,other.log");
    Write(program, "d", "debug");
    Write(program, "i", "information");
    // The records are still split at "|": the variable replaced the levels and the file, while the
    // separator from the settings file stays. "i" is missing from the file's "de" and "d" from the
    // variable's set, so just the second record passes.
    auto other = Records(state_folder_ / "other.log", "|");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0][8], "information");
}

}  // namespace

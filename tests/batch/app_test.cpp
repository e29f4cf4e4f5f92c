// The batch run of the application object with the services of the tests,
// and the package hand-over.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/batch/fake_batch_services.h"
#include "tests/support/test_support.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;

namespace {

// Fixture for batch runs against a fake printer. A test reads or changes the printer through
// state_ between runs; the application objects come and go, while state_ lasts for the whole test
// and so carries the effects of one run into the next.
class BatchRun : public ::testing::Test {
protected:
    // The default initialiser of state_ has already run when this body starts, so the pointer can
    // be dereferenced here. The two media A and B are what later gives two media lines in a log.
    BatchRun() { SetPrinterMedia(*state_, {{"A"}, {"B"}}, 0); }

    // The lambda captures the shared pointer and not the fixture. A call builds a new services
    // object, but over the same printer state.
    CTVLApp::ServicesFactory Factory()
    {
        return [state = state_] { return std::make_unique<FakeBatchServices>(state); };
    }

    // Runs one command line through a new application object and returns its exit code. An empty
    // texts path selects the texts folder in the build output. The Boolean result is checked
    // against the exit code on the way: it has to be true exactly when the code is 0.
    int Run(std::vector<std::string> args, fs::path texts = {})
    {
        // The program path has to come first, as in argv; the header line of the result log
        // repeats it, and a test below looks for it there.
        args.insert(args.begin(), "/opt/tavolin/qunptvl");
        CTVLApp app(Factory(), texts.empty() ? testsupport::BinaryFolder() / "texts" : texts);
        CCommandLineAdmin commandLine(args);
        EXPECT_TRUE(commandLine.Parse());
        const bool succeeded = app.RunBatchCommand(commandLine);
        EXPECT_EQ(succeeded, app.GetExitCode() == 0);
        return app.GetExitCode();
    }

    // Must stay the first member: tmp_ and log_ build their paths from it in declaration order,
    // and it is destroyed after them.
    testsupport::TempDir dir_;
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
    std::shared_ptr<FakePrinterState> state_ = std::make_shared<FakePrinterState>();
    // The blank in the name forces the log header to quote the path, which the expected text of a
    // test relies on.
    std::string log_ = (dir_ / "result log.txt").string();
};

// Four rows drop one needed value and the last has the operation in the wrong case. The file for
// -e exists, so it cannot be the cause of exit code 1.
TEST_F(BatchRun, MissingValuesEndWithOneAndWriteNoLog)
{
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    const std::string backup = (dir_ / "b.amb").string();
    // The last two rows give -b a value, so they reach the batch run without a usable -s
    // operation.
    const std::vector<std::vector<std::string>> cases = {
        {"-s", "/backup", "-e", backup, "-d", "P", "-i", "1.2.3.4"},               // no -g
        {"-s", "/backup", "-e", backup, "-g", log_, "-i", "1.2.3.4"},              // no -d
        {"-s", "/backup", "-e", backup, "-g", log_, "-d", "P"},                    // no -i
        {"-e", backup, "-g", log_, "-d", "P", "-i", "1.2.3.4", "-b", "1"},         // no -s
        {"-s", "/ADD", "-e", backup, "-g", log_, "-d", "P", "-i", "1.2.3.4", "-b", "1"},  // no operation
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 1);
        EXPECT_FALSE(fs::exists(log_));
    }
}

// All the needed values are there, so the run gets beyond the check that ends with 1 and fails on
// the texts folder, which does not exist. That has to happen before the log is created.
TEST_F(BatchRun, EnglishTextsMissingEndsWithSix)
{
    EXPECT_EQ(Run({"-s", "/checksum", "-e", "h", "-g", log_, "-d", "P", "-i", "1.2.3.4"}, dir_ / "no texts"), 6);
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(BatchRun, OperationsReachTheEngineAndTheirExitCodes)
{
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    EXPECT_EQ(Run({"-s", "/backup", "-e", (dir_ / "out file.amb").string(), "-g", log_, "-d", "P", "-i", "::1"}),
              0);
    EXPECT_TRUE(fs::exists(dir_ / "out file.amb"));
    // Read after the first run, so that the text holds one block. The expected part covers the
    // header and the start of the summary: paths with a blank are in quotes, while P and ::1 are
    // not.
    const std::string text = testsupport::ReadFile(log_);
    EXPECT_NE(text.find("\r\n/opt/tavolin/qunptvl -s /backup -e \"" + (dir_ / "out file.amb").string() +
                        "\" -g \"" + log_ + "\" -d P -i ::1\r\n::1,P,2,backup_ok,"),
              std::string::npos)
        << text;
    // The next run sees this through the shared state. Nothing resets it, so the three runs after
    // the restore work with 185 as well.
    state_->serviceKind = 185;
    EXPECT_EQ(Run({"-s", "/restore", "-e", (dir_ / "b.amb").string(), "-g", log_, "-d", "P", "-i", "1.2.3.4"}), 5);
    EXPECT_EQ(Run({"-s", "/add", "-e", (dir_ / "none.am1x").string(), "-g", log_, "-d", "P", "-i", "1.2.3.4"}), 2);
    EXPECT_EQ(Run({"-s", "/checksum", "-e", "/none.xml", "-g", log_, "-d", "P", "-i", "1.2.3.4"}), 10);
    EXPECT_EQ(Run({"-s", "/delete", "-e", (dir_ / "b.amb").string(), "-g", log_, "-d", "P", "-i", "1.2.3.4"}), 10);
    // No work folder or temporary file is left in the temporary folder.
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("tvlTemp", 0), std::string::npos) << entry.path();
}

TEST_F(BatchRun, PackageCopyIsPrivateAndWritable)
{
    const fs::path source = dir_ / "read only.amb";
    testsupport::WriteFile(source, "backup bytes");
    // With a read-only source, a copy that took over the permissions would not be writable, and
    // the check of owner_write below would fail.
    fs::permissions(source, fs::perms::owner_read, fs::perm_options::replace);
    std::string first, second;
    {
        // The inner scope ends the life of both objects, so the checks after it show that their
        // destruction removes the copies.
        CTVLApp app(Factory());
        CTVLApp other(Factory());
        ASSERT_TRUE(app.CopyPackageToTemp(source.string(), &first));
        ASSERT_TRUE(other.CopyPackageToTemp(source.string(), &second));
        // Both copies have the same file name, so separate folders are what keeps one from
        // overwriting the other.
        EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
        EXPECT_EQ(fs::path(first).filename(), "mif.am1x");
        EXPECT_EQ(testsupport::ReadFile(first), "backup bytes");
        EXPECT_TRUE((fs::status(first).permissions() & fs::perms::owner_write) != fs::perms::none);
        // The mask leaves the nine rwx bits, so a set-group-ID bit inherited from the parent
        // folder does not disturb the comparison with 0700.
        EXPECT_EQ(fs::status(fs::path(first).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
        std::string missing;
        EXPECT_FALSE(app.CopyPackageToTemp((dir_ / "none.am1x").string(), &missing));
        EXPECT_FALSE(fs::exists(first)) << "a failed copy leaves no earlier copy behind";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(fs::path(second).parent_path()));
}

TEST_F(BatchRun, WindowModesSayWhatIsMissing)
{
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // A missing package file gives 1, an absent or existing one 8. The row with an empty -e is not
    // compared by exit code: its 3 selects the check of the launch mode below.
    for (const Case& c : {Case{{}, 8}, Case{{"-d", "P", "-i", "1.2.3.4"}, 8}, Case{{"-s", "/media-add"}, 8},
                          Case{{"-s", "/media-add", "-e", (dir_ / "p.am1x").string()}, 8},
                          Case{{"-s", "/media-add", "-e", (dir_ / "none.am1x").string()}, 1},
                          Case{{"-s", "/media-add", "-e", ""}, 3}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), (testsupport::BinaryFolder() / "qunptvl").string());
        CTVLApp app(Factory());
        const int exitCode = app.InitInstance(args);
        if (c.exitCode == 3) EXPECT_EQ(app.GetLaunchMode(), kLaunchAddMedia);
        else EXPECT_EQ(exitCode, c.exitCode);
    }
}

// A CR or LF in an argument must neither add lines to the result log nor cut
// the summary line before its result word; the file itself keeps its name.
TEST_F(BatchRun, ControlCharactersOfArgumentsAreEscapedInTheLog)
{
    // One row: headerPart may stand anywhere in the second log line, summaryStart has to begin the
    // third. The arguments in extra are appended after the known options.
    struct Case {
        std::string device;
        std::string backupName;
        std::vector<std::string> extra;
        std::string headerPart;
        std::string summaryStart;
    };
    // The third row also shows quoting: tab, escape and delete become \t, \x1B and \x7F, and the
    // blank in the argument puts quotes around the whole. P\r\nQ has no blank, so its escaped form
    // stands without quotes.
    const std::vector<Case> cases = {
        {"P\r\nQ", "b.amb", {}, " -d P\\r\\nQ -i ::1", "::1,P\\r\\nQ,2,backup_ok,"},
        {"P", "b.amb", {"x\ny"}, " -i ::1 x\\ny", "::1,P,2,backup_ok,"},
        {"P", "b.amb", {"a\tb \x1b[2J\x7f"}, " \"a\\tb \\x1B[2J\\x7F\"", "::1,P,2,backup_ok,"},
        {"P", "out\nfile.amb", {}, "out\\nfile.amb -g", "::1,P,2,backup_ok,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerPart);
        // The exact line count below needs a log that holds this row's run alone.
        fs::remove(log_);
        std::vector<std::string> args = {"-s", "/backup", "-e", (dir_ / c.backupName).string(), "-g", log_,
                                         "-d", c.device, "-i", "::1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Run(args), 0);
        EXPECT_TRUE(fs::exists(dir_ / c.backupName));

        std::vector<std::string> lines;
        std::string text = testsupport::ReadFile(log_);
        // Cuts off complete lines at CR LF and leaves the rest in text. An empty rest proves that
        // the log ends with a line end; a lone CR or LF stays inside its line and is caught by the
        // loop below.
        for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2))
            lines.push_back(text.substr(0, end));
        EXPECT_EQ(text, "");
        // The time line, the header, the summary and one line per media.
        ASSERT_EQ(lines.size(), 5u);
        for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n\x1b\x7f"), std::string::npos) << line;
        EXPECT_NE(lines[1].find(c.headerPart), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2].rfind(c.summaryStart, 0), 0u) << lines[2];
    }
}

}  // namespace

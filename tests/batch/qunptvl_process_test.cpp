// The qunptvl program itself, run without a display: exit codes, the result
// log and what it leaves in the temporary folder; the printer is the
// simulator on loopback.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class Qunptvl : public ::testing::Test {
protected:
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), (testsupport::BinaryFolder() / "qunptvl").string());
        return testsupport::RunCommand(args).exitCode;
    }
    std::vector<std::string> TempLeftovers() const
    {
        std::vector<std::string> names;
        // The run's work folders and their files; the service libraries' trace
        // log and the tests' own folders may lie beside them.
        for (const auto& entry : fs::directory_iterator(temp_.Path())) {
            const std::string name = entry.path().filename();
            if (name.rfind("tvlTemp", 0) == 0 || name.rfind("addMediaTemp", 0) == 0) names.push_back(name);
        }
        return names;
    }

    testsupport::TempDir dir_;
    testsupport::TempDir temp_;
    testsupport::ScopedEnv tmp_{"TMPDIR", temp_.Path().string()};
    testsupport::ScopedEnv display_{"DISPLAY", std::nullopt};
    testsupport::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
    testsupport::ScopedEnv qpa_{"QT_QPA_PLATFORM", std::nullopt};
    std::string log_ = (dir_ / "batch result.log").string();
};

TEST_F(Qunptvl, WithoutOptionsSaysWhatItCannotDoYet)
{
    EXPECT_EQ(Run({}), 8);
    EXPECT_EQ(Run({"-d", "P", "-i", "192.0.2.1"}), 8);
    EXPECT_EQ(Run({"-s", "/media-add"}), 8);
}

TEST_F(Qunptvl, MissingOptionEndsWithOneAndNoLog)
{
    EXPECT_EQ(Run({"-s", "/checksum", "-e", "h.xml", "-d", "P", "-i", "192.0.2.1", "-b", "x"}), 1);
    EXPECT_EQ(Run({"-s", "/checksum", "-e", "h.xml", "-g", log_, "-i", "192.0.2.1"}), 1);
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(Qunptvl, ChecksumOfAPopHeaderFile)
{
    const std::string header = (testsupport::SourceFolder() / "tests/fixtures/media/pop/POP_header.xml").string();
    EXPECT_EQ(Run({"-s", "/checksum", "-e", header, "-g", log_, "-d", "My Printer", "-i", "192.0.2.1"}), 0);
    EXPECT_EQ(Run({"-s", "/checksum", "-e", (dir_ / "none.xml").string(), "-g", log_, "-d", "My Printer", "-i",
                   "192.0.2.1"}),
              10);
    const std::string text = testsupport::ReadFile(log_);
    const std::string header1 = "-s /checksum -e " + header + " -g \"" + log_ + "\" -d \"My Printer\" -i 192.0.2.1";
    EXPECT_NE(text.find(header1 + "\r\n192.0.2.1,My Printer,c515,checksum_ok,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n192.0.2.1,My Printer,0,checksum_ng,An unexpected error has occurred.\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

TEST_F(Qunptvl, PrinterWithoutTheMediaOperationsIsUnsupported)
{
    testsupport::SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    for (const char* operation : {"/backup", "/restore"}) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(Run({"-s", operation, "-e", (dir_ / "b.amb").string(), "-g", log_, "-d", "P", "-i", "127.0.0.1"}),
                  5);
    }
    const std::string text = testsupport::ReadFile(log_);
    EXPECT_NE(text.find("\r\n127.0.0.1,P,0,backup_ng,An unexpected error has occurred.\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n127.0.0.1,P,0,restore_ng,An unexpected error has occurred.\r\n"), std::string::npos);
    EXPECT_EQ(TempLeftovers(), std::vector<std::string>{});
}

}  // namespace

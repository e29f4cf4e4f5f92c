/*
 * Exercises program launching from two sides. The real default launcher runs small shell commands,
 * so exit codes, start failures and argument passing are seen end to end. A recording subclass
 * replaces it where a real launch would open a browser or ask for a password; it only notes each
 * argument vector with its wait flag and reports success.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

class RecordingLauncher : public platform::ProcessLauncher {
public:
    Result Launch(const std::vector<std::string>& argv, bool wait) override
    {
        calls.push_back(argv);
        waited.push_back(wait);
        return {true, 0, 0};
    }
    std::vector<std::vector<std::string>> calls;
    std::vector<bool> waited;
};

TEST(LauncherTest, ReportsExitCodesAndMissingPrograms)
{
    auto& launcher = platform::DefaultLauncher();
    EXPECT_EQ(launcher.Launch({"true"}, true).exitCode, 0);
    EXPECT_EQ(launcher.Launch({"sh", "-c", "exit 3"}, true).exitCode, 3);
    auto missing = launcher.Launch({"tvl-no-such-program"}, true);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0);
    EXPECT_FALSE(launcher.Launch({}, true).started);
}

TEST(LauncherTest, ArgumentsReachTheProgramVerbatim)
{
    testsupport::TempDir dir;
    const std::string hostile = "$(touch pwned); `id` && ; | 'q\" *";
    auto out = dir / "arg.txt";
    // The word after the script becomes $0, so the odd string arrives as $1 and the output path as
    // $2. Only the inner shell's quoted "$1" touches it, so a launcher that joined arguments into
    // one command line would change the text or create pwned.
    auto result = platform::DefaultLauncher().Launch(
        {"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", hostile, out.string()}, true);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(out), hostile);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(LauncherTest, DesktopOpenAndElevationBuildTheirVectors)
{
    RecordingLauncher launcher;
    platform::OpenWithDesktop("https://example.invalid/a b?x=1&y=2", launcher);
    platform::RunElevated({"/opt/tvl/qunpdrvutl", "-p", "Queue \"A\""}, launcher);
    ASSERT_EQ(launcher.calls.size(), 2u);
    EXPECT_EQ(launcher.calls[0], (std::vector<std::string>{"xdg-open", "https://example.invalid/a b?x=1&y=2"}));
    EXPECT_FALSE(launcher.waited[0]);
    EXPECT_EQ(launcher.calls[1], (std::vector<std::string>{"pkexec", "/opt/tvl/qunpdrvutl", "-p", "Queue \"A\""}));
    EXPECT_TRUE(launcher.waited[1]);
}

}  // namespace

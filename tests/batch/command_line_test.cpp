// The command line as a table: argv -> launch mode and values.

#include <gtest/gtest.h>

#include "common/batch/command_line_admin.h"

namespace {

// One row of the launch mode table; name is the trace text of a failed row.
struct Case {
    const char* name;
    std::vector<std::string> args;  // after the program path
    int mode;
};

// No row creates the files it names: the mode follows from the arguments alone, and file names
// count by their extension.
TEST(CommandLine, LaunchModes)
{
    // In these literals "a\\\\b" is a, two backslashes, b, which makes the value unusable; the
    // network path has its double backslash at the start and is accepted. An option without a
    // usable value counts as absent, and the remaining ones decide: with -d and -i the printer
    // mode is left, otherwise the main window. In "-d -i x" the option -d takes "-i" as its value,
    // yet -i is still found with the value x.
    const Case cases[] = {
        {"nothing", {}, kLaunchMainWindow},
        {"printer", {"-d", "SC-P1", "-i", "192.0.2.7"}, kLaunchWithPrinter},
        {"printer on USB", {"-d", "SC-P1", "-u", "USB001"}, kLaunchWithPrinter},
        {"address option last has no value", {"-d", "SC-P1", "-i"}, kLaunchMainWindow},
        {"media-add", {"-s", "/media-add"}, kLaunchAddMedia},
        {"package, extension in upper case", {"-s", "/media-add", "-e", "/tmp/P.AM1X"}, kLaunchPackage},
        {"backup file", {"-s", "/media-add", "-e", "/tmp/b.amb"}, kLaunchBackupFile},
        {"other extension keeps media-add", {"-s", "/media-add", "-e", "/tmp/b.zip"}, kLaunchAddMedia},
        {"printer rule after file rule", {"-s", "/media-add", "-e", "b.amb", "-d", "P", "-i", "::1"},
         kLaunchAddMediaPrinter},
        {"batch", {"-s", "/add", "-e", "p.am1x", "-g", "log.txt", "-d", "P", "-i", "192.0.2.7"}, kLaunchBatch},
        {"batch without printer is still mode 2", {"-s", "/checksum", "-e", "h.xml", "-g", "log.txt"}, kLaunchBatch},
        {"unusable -e", {"-s", "/add", "-e", "a\\\\b", "-g", "l", "-d", "P", "-i", "1.2.3.4"}, kLaunchWithPrinter},
        {"network path -e is usable", {"-s", "/add", "-e", "\\\\srv\\p.am1x", "-g", "l"}, kLaunchBatch},
        {"unusable -g", {"-s", "/add", "-e", "p", "-g", "x\\\\y"}, kLaunchMainWindow},
        {"unusable -c", {"-s", "/add", "-e", "p", "-g", "l", "-c", "x\\\\y"}, kLaunchMainWindow},
        {"usable -c", {"-s", "/add", "-e", "p", "-g", "l", "-c", "c.am1x"}, kLaunchBatch},
        {"operation in other case", {"-s", "/ADD", "-e", "p", "-g", "l"}, kLaunchMainWindow},
        {"no -g", {"-s", "/delete", "-e", "p"}, kLaunchMainWindow},
        {"-b wins", {"-b", "x", "-s", "/media-add"}, kLaunchBatchAtOnce},
        {"-b last has no value", {"-s", "/media-add", "-b"}, kLaunchAddMedia},
        {"-e without media-add", {"-e", "p.am1x"}, kLaunchMainWindow},
        {"value that is an option counts as one", {"-d", "-i", "x"}, kLaunchWithPrinter},
        {"stray arguments are ignored", {"stray", "-x", "y", "-d", "P", "-u", "U"}, kLaunchWithPrinter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program path takes the first place, as the parser expects it there; the options
        // start behind it.
        std::vector<std::string> argv{"/opt/tavolin/qunptvl"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CCommandLineAdmin commandLine(argv);
        ASSERT_TRUE(commandLine.Parse());
        EXPECT_EQ(commandLine.GetLaunchMode(), c.mode);
    }
}

// Which command lines load the windows: the launch modes that show them,
// but not a batch operation that cannot run, help or the version.
TEST(CommandLine, WindowsOnlyForWindowModes)
{
    // batchOperation says whether -s names a batch operation at all, even when the rest of the
    // line does not allow it to run.
    struct WindowsCase {
        const char* name;
        std::vector<std::string> args;
        bool batchOperation;
        bool windows;
    };
    // The row with the unusable -e has the same arguments as in the table above, where its mode is
    // kLaunchWithPrinter. Here it must not load windows, so the launch mode alone cannot answer
    // the question. Help asks for no windows either, but -h next to a complete printer does.
    const WindowsCase cases[] = {
        {"nothing", {}, false, true},
        {"printer", {"-d", "P", "-i", "192.0.2.7"}, false, true},
        {"media-add with a package", {"-s", "/media-add", "-e", "p.am1x"}, false, true},
        {"batch", {"-s", "/backup", "-e", "b.amb", "-g", "l", "-d", "P", "-i", "192.0.2.7"}, true, false},
        {"-b", {"-b", "1", "-s", "/media-add"}, false, false},
        {"forgotten -g", {"-s", "/backup", "-e", "x.amb", "-d", "WQ-4400", "-i", "127.0.0.1"}, true, false},
        {"unusable -e", {"-s", "/add", "-e", "a\\\\b", "-g", "l", "-d", "P", "-i", "1.2.3.4"}, true, false},
        {"operation in other case is none", {"-s", "/ADD", "-e", "p", "-d", "P", "-i", "1.2.3.4"}, false, true},
        {"help", {"--help"}, false, false},
        {"version", {"--version"}, false, false},
        {"help with a printer is the printer's window", {"-h", "-d", "P", "-i", "192.0.2.7"}, false, true},
    };
    for (const WindowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv{"/opt/tavolin/qunptvl"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CCommandLineAdmin commandLine(argv);
        ASSERT_TRUE(commandLine.Parse());
        EXPECT_EQ(commandLine.NamesBatchOperation(), c.batchOperation);
        EXPECT_EQ(commandLine.WantsWindows(), c.windows);
    }
}

// Tells a value that is empty from one that is missing: GetValue returns true for the first and
// false for the second.
TEST(CommandLine, ValuesFirstOccurrenceWinsAndSpacesSurvive)
{
    // The -i at the end has nothing after it and so gets no value, while -g is followed by an
    // empty argument that counts as one.
    CCommandLineAdmin commandLine({"/opt/tavolin/qunptvl", "-d", "first", "-d", "second", "-e",
                                   "/tmp/my media/pack one.am1x", "-g", "", "-i"});
    ASSERT_TRUE(commandLine.Parse());
    std::string value = "untouched";
    EXPECT_TRUE(commandLine.GetValue(kArgProgram, &value));
    EXPECT_EQ(value, "/opt/tavolin/qunptvl");
    EXPECT_TRUE(commandLine.GetValue(kArgDevice, &value));
    EXPECT_EQ(value, "first");
    EXPECT_TRUE(commandLine.GetValue(kArgMediaFile, &value));
    EXPECT_EQ(value, "/tmp/my media/pack one.am1x");
    EXPECT_TRUE(commandLine.GetValue(kArgResultLog, &value));
    EXPECT_EQ(value, "");
    value = "untouched";
    // The output is left alone when there is no value, so a caller can preset a default.
    EXPECT_FALSE(commandLine.GetValue(kArgAddress, &value));
    EXPECT_EQ(value, "untouched");
}

// Without even the program path there is nothing to parse, and Parse has to say so.
TEST(CommandLine, EmptyArgumentListFails)
{
    CCommandLineAdmin commandLine(std::vector<std::string>{});
    EXPECT_FALSE(commandLine.Parse());
}

TEST(CommandLine, ExtensionAndJoinedText)
{
    // Parse is not called here: both functions work without it.
    CCommandLineAdmin commandLine({"/bin/qunptvl", "-e", "/a b/c.am1x", "-s", "say \"hi\"", "-g", "", "x\\"});
    // The dot of the folder name is not taken for the extension, and the case is kept. Comparing
    // without regard to case is left to the choice of the mode, where P.AM1X counts as a package.
    EXPECT_EQ(commandLine.GetExtension("/a.b/c.AM1X"), ".AM1X");
    EXPECT_EQ(commandLine.GetExtension("noext"), "");
    EXPECT_EQ(commandLine.GetCommandLineText(),
              "/bin/qunptvl -e \"/a b/c.am1x\" -s \"say \\\"hi\\\"\" -g \"\" x\\");
}

}  // namespace

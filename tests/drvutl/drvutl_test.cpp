/*
 * Tests the queue launcher at three levels: pure functions on fixed input, the properties dialog,
 * and the built program. The fixture tests run against a private CUPS scheduler that holds a queue
 * Q, and they add more queues where they need them. Queue data goes from LoadQueue into a
 * QueuePropertiesDialog, whose widgets the tests find by object name and operate; a save then goes
 * out through a callback. That callback is either the real SaveQueueOptions, after which the queue
 * is loaded again to compare, or a lambda that returns a fixed answer. The scheduler must be up
 * and its address in the environment before a queue is loaded or saved.
 */
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drvutl/command_line_analyzer.h"
#include "drvutl/queue_options.h"
#include "drvutl/queue_properties_dlg.h"
#include "tests/support/cupsd_scheduler.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/test_support.h"

namespace drvutl {
namespace {

TEST(CommandLineAnalyzer, FindsTheQueueName)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int result;
        std::string value;
    };
    // The search takes the first -p that has an argument after it and accepts that argument
    // whatever it looks like. In the last row the first -p yields "Q" with result 0, so the -p at
    // the end no longer counts as kOptionLast.
    const std::vector<Case> cases = {
        {"name with blanks (quotes removed by the shell)", {"qunpdrvutl", "-p", "Large Format 1"}, 0,
         "Large Format 1"},
        {"-p last", {"qunpdrvutl", "-p"}, kOptionLast, ""},
        {"upper case is another option", {"qunpdrvutl", "-P", "Q"}, kOptionMissing, ""},
        {"-p -p x takes the second -p", {"qunpdrvutl", "-p", "-p", "x"}, 0, "-p"},
        {"none", {"qunpdrvutl"}, kOptionMissing, ""},
        {"no arguments at all", {}, kOptionMissing, ""},
        {"a later -p with a value after a first one last", {"qunpdrvutl", "-x", "-p", "Q", "-p"}, 0, "Q"},
    };
    for (const Case& c : cases) {
        // A fresh string for each row, so the empty text expected from a failed lookup cannot be
        // hidden by the value of the row before.
        std::string value;
        EXPECT_EQ(CommandLineAnalyzer(c.arguments).FindOption("-p", &value), c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
    // The option and its value are both present here, so the result can only come from the null
    // output pointer.
    EXPECT_EQ(CommandLineAnalyzer({"x", "-p", "Q"}).FindOption("-p", nullptr), kOptionNoValuePlace);
}

TEST(CommandLineAnalyzer, ExitCodes)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool opens;
        int exitCode;
        std::string shown;
    };
    // The longest name accepted. The last row adds one character, which makes 260, and expects
    // exit code 1 with no name shown.
    const std::string longest(259, 'q');
    const std::vector<Case> cases = {
        {"shown", {"qunpdrvutl", "-p", "Q 1"}, true, 0, "Q 1"},
        {"queue not opened", {"qunpdrvutl", "-p", "Q"}, false, 3, "Q"},
        {"-p -p x: the queue \"-p\" does not open", {"qunpdrvutl", "-p", "-p", "x"}, false, 3, "-p"},
        {"-p last", {"qunpdrvutl", "-p"}, true, 2, ""},
        {"-P", {"qunpdrvutl", "-P", "Q"}, true, 2, ""},
        {"empty name", {"qunpdrvutl", "-p", ""}, true, 2, ""},
        {"259 characters fit", {"qunpdrvutl", "-p", longest}, true, 0, longest},
        {"260 characters do not", {"qunpdrvutl", "-p", longest + "q"}, true, 1, ""},
    };
    // The callback stands in for opening the dialog and its answer picks the exit code: true gives
    // 0, false gives 3. Rows with code 1 or 2 fail before that point, so "shown" stays empty even
    // though "opens" is true in them.
    for (const Case& c : cases) {
        std::string shown;
        EXPECT_EQ(RunLauncher(c.arguments,
                              [&](const std::string& name) {
                                  // Recorded before the answer is given, so a queue that fails to
                                  // open still proves which name was asked for.
                                  shown = name;
                                  return c.opens;
                              }),
                  c.exitCode)
            << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST(QueueOptions, OptionsOfAPpd)
{
    // Three option blocks, of which two are expected back. Resolution, a PickMany option without
    // choices, is left out. The choice New has no text after a slash, so its keyword serves as its
    // text as well.
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\n*OpenUI *MediaList/Media List: PickOne\n*DefaultMediaList: Old\n"
        "*MediaList Old/Old list: \"\"\n*MediaList New: \"\"\n*CloseUI: *MediaList\n"
        "*OpenUI *Duplex/Two-sided: Boolean\n*DefaultDuplex: False\n*Duplex True/On: \"\"\n"
        "*Duplex False/Off: \"\"\n*CloseUI: *Duplex\n*OpenUI *Resolution: PickMany\n*CloseUI: *Resolution\n";
    const std::vector<QueueOption> options = ParsePpdOptions(ppd);
    // Stops the test here if the count is wrong, because the lines below index both elements.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].keyword, "MediaList");
    EXPECT_EQ(options[0].text, "Media List");
    EXPECT_EQ(options[0].current, "Old");
    EXPECT_EQ(options[0].choices, (std::vector<std::pair<std::string, std::string>>{{"Old", "Old list"},
                                                                                     {"New", "New"}}));
    EXPECT_EQ(options[1].keyword, "Duplex");
    EXPECT_EQ(options[1].current, "False");
    EXPECT_EQ(options[1].choices.size(), 2u);
}

TEST(QueueOptions, PpdOptionsThatCupsOffersAsPrinterOptions)
{
    // An empty answer means that the PPD option has no printer option to replace it, so it has to
    // be offered under its own keyword, as MediaList is in the scheduler test below.
    EXPECT_EQ(PrinterOptionOfPpdOption("PageSize"), "media");
    EXPECT_EQ(PrinterOptionOfPpdOption("cupsPrintQuality"), "print-quality");
    EXPECT_EQ(PrinterOptionOfPpdOption("MediaList"), "");
    // Media names are shortened by their form: a known size gives its usual name, a custom size
    // keeps just its dimensions, and a name without a size is treated like other keywords, with
    // blanks for hyphens and a capital first letter.
    EXPECT_EQ(ReadableKeyword("media", "iso_a4_210x297mm"), "A4");
    EXPECT_EQ(ReadableKeyword("media", "custom_roll_610x1000mm"), "610x1000mm");
    EXPECT_EQ(ReadableKeyword("media", "roll-paper"), "Roll paper");
    EXPECT_EQ(ReadableKeyword("", "print-color-mode"), "Print color mode");
    EXPECT_EQ(ReadableKeyword("sides", ""), "");
}

// The launcher against a scheduler of the test's own.
class LauncherWithScheduler : public ::testing::Test {
protected:
    // The scheduler member is constructed before this runs, so the checks only look at how its
    // start went. The skip comes first and leaves SetUp, since a machine without cupsd would
    // otherwise fail the next assertion.
    void SetUp() override
    {
        if (!testsupport::CupsdScheduler::Program()) GTEST_SKIP() << "cupsd is not installed";
        ASSERT_TRUE(cups_.Started()) << cups_.StartError();
        ASSERT_TRUE(cups_.AddQueue("Q", "Oxlen SC-T5100 Model Driver", "ipp://192.168.0.10/ipp/print"));
    }

    // The client library keeps its server per thread: ask from a new one.
    std::optional<QueueInfo> Load(const std::string& name)
    {
        QueueInfo queue;
        std::string error;
        bool loaded = false;
        // The lambda writes to locals of this function, so the thread has to be joined before they
        // are read or go out of scope.
        std::thread([&] { loaded = LoadQueue(name, &queue, &error); }).join();
        // A failed load is reported here with its error text; the empty result then lets the
        // caller's ASSERT_TRUE end the test before anything is dereferenced.
        EXPECT_TRUE(loaded) << name << ": " << error;
        if (!loaded) return std::nullopt;
        return queue;
    }

    // Static, so that it can be handed to the dialog as a plain function. It blocks the calling
    // thread until the save has ended, which keeps the references to the arguments valid.
    static SaveResult SaveFromThread(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& values,
                                     std::string* message)
    {
        SaveResult result = SaveResult::kFailed;
        std::thread([&] { result = SaveQueueOptions(name, values, message); }).join();
        return result;
    }

    // Must stay declared before server_, whose initializer asks it for the server address. Members
    // are destroyed in reverse order, so the environment setting goes before the scheduler does.
    testsupport::CupsdScheduler cups_;
    testsupport::ScopedEnv server_{"CUPS_SERVER", cups_.Server()};
};

// Keeps the order of the options and repeats a keyword that occurs twice.
std::vector<std::string> Keywords(const QueueInfo& queue)
{
    std::vector<std::string> keywords;
    for (const QueueOption& option : queue.options) keywords.push_back(option.keyword);
    return keywords;
}

// The pointer refers into queue.options, so it is valid only while that queue lives and its
// options are left alone. It is null when no option has the keyword.
const QueueOption* Option(const QueueInfo& queue, const std::string& keyword)
{
    for (const QueueOption& option : queue.options)
        if (option.keyword == keyword) return &option;
    return nullptr;
}

TEST_F(LauncherWithScheduler, OptionsOfEachKindOfQueue)
{
    ASSERT_TRUE(cups_.AddRawQueue("R", "ipp://192.168.0.12/ipp/print"));
    ASSERT_TRUE(cups_.AddDriverlessQueue("D"));
    using testing::Contains;
    using testing::Not;

    // A PPD queue: the page size and colour mode as CUPS offers them, the
    // maker's option from the PPD, nothing twice.
    const std::optional<QueueInfo> ppd = Load("Q");
    // Ends the test when loading failed; the following lines dereference the optional.
    ASSERT_TRUE(ppd);
    EXPECT_EQ(ppd->makeAndModel, "Oxlen SC-T5100 Model Driver");
    EXPECT_EQ(ppd->deviceUri, "ipp://192.168.0.10/ipp/print");
    EXPECT_THAT(Keywords(*ppd), Contains("media"));
    EXPECT_THAT(Keywords(*ppd), Contains("print-color-mode"));
    EXPECT_THAT(Keywords(*ppd), Contains("MediaList"));
    EXPECT_THAT(Keywords(*ppd), Not(Contains("PageSize")));
    EXPECT_THAT(Keywords(*ppd), Not(Contains("ColorModel")));
    const QueueOption* media = Option(*ppd, "media");
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->current, "iso_a4_210x297mm");
    EXPECT_EQ(media->choices, (std::vector<std::pair<std::string, std::string>>{
                                  {"iso_a4_210x297mm", "A4"}, {"na_letter_8.5x11in", "Letter"}}));
    ASSERT_NE(Option(*ppd, "MediaList"), nullptr);
    EXPECT_EQ(Option(*ppd, "MediaList")->current, "Old");

    // A raw queue has no driver and so no options.
    const std::optional<QueueInfo> raw = Load("R");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->deviceUri, "ipp://192.168.0.12/ipp/print");
    EXPECT_TRUE(raw->options.empty()) << testing::PrintToString(Keywords(*raw));

    // A driverless queue: what the printer says of itself, through CUPS
    // alone; the description CUPS writes for it adds nothing.
    const std::optional<QueueInfo> driverless = Load("D");
    ASSERT_TRUE(driverless);
    EXPECT_NE(driverless->makeAndModel.find("IPP Everywhere"), std::string::npos) << driverless->makeAndModel;
    EXPECT_THAT(Keywords(*driverless), Contains("media"));
    EXPECT_THAT(Keywords(*driverless), Contains("print-quality"));
    // PageSize and cupsPrintQuality are the PPD names of media and print-quality, so finding them
    // next to those two would offer one setting under two names.
    for (const char* ppdOption : {"PageSize", "PageRegion", "cupsPrintQuality", "ColorModel", "OutputBin"})
        EXPECT_THAT(Keywords(*driverless), Not(Contains(ppdOption)));
    const QueueOption* quality = Option(*driverless, "print-quality");
    ASSERT_NE(quality, nullptr);
    // IPP defines print-quality as an enum with numeric values; the choice is expected as a word,
    // which is also the form in which the next test saves it.
    EXPECT_THAT(quality->choices, Contains(std::pair<std::string, std::string>{"draft", "Draft"}));
}

// Follows a choice all the way round: load the queue, pick values in the dialog, save, look at the
// output of lpoptions, then load the queue once more.
TEST_F(LauncherWithScheduler, SavedOptionsShowInLpoptionsAndInTheNextStart)
{
    ASSERT_TRUE(cups_.AddDriverlessQueue("D"));
    struct Case {
        std::string queue;
        std::vector<std::pair<std::string, std::string>> chosen;  // option, value
        std::vector<std::string> lpoptions;
    };
    // The row for Q mixes an option that exists only in the PPD with one that CUPS offers itself,
    // so a single save has to deal with both kinds.
    const std::vector<Case> cases = {
        {"Q", {{"MediaList", "New"}, {"media", "na_letter_8.5x11in"}}, {"MediaList=New", "media=na_letter_8.5x11in"}},
        // An enum and a keyword of the printer's own description (lpoptions
        // lists no quality; the next start shows it).
        {"D", {{"print-quality", "draft"}, {"media", "iso_a4_210x297mm"}}, {"media=iso_a4_210x297mm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        const std::optional<QueueInfo> queue = Load(c.queue);
        ASSERT_TRUE(queue);
        // Declared before the dialog, because the callback holds a reference to it and the dialog
        // must not outlive it.
        std::string opened;
        QueuePropertiesDialog dialog(*queue, SaveFromThread, [&](const std::string& url) {
            opened = url;
            return true;
        });
        dialog.show();
        EXPECT_TRUE(qttest::VisibleTextProblems(&dialog).empty());
        QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "webPage"), Qt::LeftButton);
        EXPECT_EQ(opened, "http://127.0.0.1:" + std::to_string(cups_.Port()) + "/printers/" + c.queue);
        for (const auto& [option, value] : c.chosen) {
            // The object name of a box is "option" followed by the keyword, for example
            // "optionMediaList".
            auto* box = qttest::Find<QComboBox>(&dialog, ("option" + option).c_str());
            ASSERT_NE(box, nullptr) << option;
            // The search goes by the item's data, which holds the value to be saved, and not by
            // the text shown. Without this check a missing value would give -1, and
            // setCurrentIndex(-1) would quietly clear the selection.
            ASSERT_NE(box->findData(QString::fromStdString(value)), -1) << value;
            box->setCurrentIndex(box->findData(QString::fromStdString(value)));
        }
        QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "save"), Qt::LeftButton);
        // The dialog closes as accepted after a successful save; compare the refused save below,
        // where it stays open.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const testsupport::CommandResult options = cups_.Run({"lpoptions", "-p", c.queue});
        for (const std::string& expected : c.lpoptions)
            EXPECT_NE(options.output.find(expected), std::string::npos) << expected << " in " << options.output;

        // Shown again, the queue holds the new choices.
        const std::optional<QueueInfo> again = Load(c.queue);
        ASSERT_TRUE(again);
        for (const auto& [option, value] : c.chosen) {
            ASSERT_NE(Option(*again, option), nullptr) << option;
            EXPECT_EQ(Option(*again, option)->current, value) << option;
        }
    }
}

// Queue and answer are both made up here, so the refusal does not depend on the rights of the user
// who runs the test.
TEST_F(LauncherWithScheduler, RefusedQueueTurnsReadOnlyAndSaysWhy)
{
    QueueInfo queue;
    queue.name = "Q";
    // The fields in order are keyword, text, choices and current value.
    queue.options = {{"MediaList", "Media List", {{"Old", "Old"}, {"New", "New"}}, "Old"}};
    QueuePropertiesDialog dialog(
        queue,
        [](const std::string&, const std::vector<std::pair<std::string, std::string>>&, std::string* message) {
            *message = "Forbidden";
            // The message set above must reach the notice label, and this result must lock the
            // dialog instead of closing it.
            return SaveResult::kRefused;
        },
        [](const std::string&) { return true; });
    dialog.show();
    auto* media = qttest::Find<QComboBox>(&dialog, "optionMediaList");
    // Index 1 is "New" while the current value is "Old", so there is a change to save.
    media->setCurrentIndex(1);
    QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "save"), Qt::LeftButton);
    EXPECT_TRUE(dialog.ReadOnly());
    EXPECT_FALSE(media->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(qttest::Find<QLabel>(&dialog, "notice")->text().indexOf("Forbidden"), -1);
}

TEST(QueuePropertiesDialog, SendsOnlyWhatTheUserChanged)
{
    // A default that is none of the choices (a driverless queue reports
    // "unknown" media at first) stays unsent unless the user picks one.
    QueueInfo queue;
    queue.name = "D";
    queue.options = {{"media", "Media", {{"iso_a4_210x297mm", "A4"}, {"na_letter_8.5x11in", "Letter"}}, "unknown"},
                     {"sides", "Sides", {{"one-sided", "One sided"}, {"two-sided-long-edge", "Two sided"}}, "one-sided"}};
    std::vector<std::pair<std::string, std::string>> sent;
    QueuePropertiesDialog dialog(
        queue,
        [&](const std::string&, const std::vector<std::pair<std::string, std::string>>& values, std::string*) {
            sent = values;
            return SaveResult::kSaved;
        },
        [](const std::string&) { return true; });
    dialog.show();
    // "unknown" matches neither choice, so the box starts with nothing selected instead of falling
    // back to A4, which would look like a choice of the user.
    EXPECT_EQ(qttest::Find<QComboBox>(&dialog, "optionmedia")->currentIndex(), -1);
    qttest::Find<QComboBox>(&dialog, "optionsides")->setCurrentIndex(1);
    QTest::mouseClick(qttest::Find<QPushButton>(&dialog, "save"), Qt::LeftButton);
    // Only the pair for "sides" arrives, with the keyword of index 1 and not its text "Two sided".
    // The untouched media option is missing from the list altogether.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"sides", "two-sided-long-edge"}}));
}

// Runs the real executable, so this also covers which output stream a message goes to: requested
// help is on standard output with code 0, while wrong usage is on standard error with code 2.
TEST_F(LauncherWithScheduler, ProgramExitCodes)
{
    const std::string program = (testsupport::BinaryFolder() / "qunpdrvutl").string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // the start of standard output
        std::string said;    // on standard error
    };
    // Help counts only where an option is expected. In "-h -p Q" it wins over the queue, but after
    // -p the text "--help" is taken as a queue name and ends with code 3.
    const std::vector<Case> cases = {
        {{}, 2, "", "Usage: qunpdrvutl -p <queue>"},
        {{"--help"}, 0, "Usage: qunpdrvutl -p <queue>", ""},
        {{"-h", "-p", "Q"}, 0, "Usage: qunpdrvutl -p <queue>", ""},
        {{"-p"}, 2, "", "Usage: qunpdrvutl -p <queue>"},
        {{"-P", "Q"}, 2, "", "Usage: qunpdrvutl -p <queue>"},
        {{"-p", std::string(260, 'q')}, 1, "", "at most 259 characters, not 260"},
        {{"-p", "NoSuchQueue"}, 3, "", "the print queue \"NoSuchQueue\" cannot be had: "},
        // A queue may be named like an option.
        {{"-p", "--help"}, 3, "", "the print queue \"--help\" cannot be had: "},
        {{"-p", "-p", "Q"}, 3, "", "the print queue \"-p\" cannot be had: "},
    };
    for (const Case& c : cases) {
        // The table leaves out the program path, which has to be the first element of the command.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const testsupport::CommandResult result = cups_.Run(argv);
        const std::string what = c.arguments.empty() ? "" : c.arguments.back();
        EXPECT_EQ(result.exitCode, c.exitCode) << what;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. An empty expectation matches any output, hence the separate check for empty
        // output below.
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << what << ": " << result.output;
        if (c.output.empty()) {
            EXPECT_TRUE(result.output.empty()) << what << ": " << result.output;
        }
        if (c.said.empty()) {
            EXPECT_TRUE(result.errors.empty()) << what << ": " << result.errors;
        } else {
            // Looked for anywhere in the text, because for a queue that cannot be had the reason
            // follows after the colon.
            EXPECT_NE(result.errors.find(c.said), std::string::npos) << what << ": " << result.errors;
        }
    }
}

}  // namespace
}  // namespace drvutl

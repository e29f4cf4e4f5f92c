// What a failed batch run says on standard error, where it finds the result
// log's words, and the progress line of a terminal.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "common/batch/batch_failure.h"
#include "common/batch/batch_run.h"
#include "outside/transport/qunbclmorlet.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Rows pair an outcome with the exact lines expected from it. Whole vectors are compared, so the
// order of the lines is checked along with their wording.
TEST(BatchFailure, OneLinePerFailureWithItsCause)
{
    // An empty lines means that the run has nothing to report; what only labels the row in a
    // failed check.
    struct Case {
        const char* what;
        BatchRunOutcome outcome;
        std::vector<std::string> lines;
    };
    // Fills what the rows have in common. The two times differ on purpose of the check: 2 has to
    // turn up in the line about a missing answer and 7 in the one about stalled data.
    const auto outcome = [](std::string operation, std::string address, int exitCode) {
        BatchRunOutcome made;
        made.operation = std::move(operation);
        made.address = std::move(address);
        made.exitCode = exitCode;
        made.port = 8080;
        made.answerSeconds = 2;
        made.dataSeconds = 7;
        return made;
    };
    std::vector<Case> cases;
    cases.push_back({"success", outcome("/backup", "127.0.0.1", 0), {}});
    {
        // Exit code 0 silences the recorded link failures, since they did not decide the result.
        BatchRunOutcome made = outcome("/backup", "127.0.0.1", 0);
        made.linkFailures = {QMORLET_E_TIMEOUT};  // a retry that then went through
        cases.push_back({"a link failure the run got over", made, {}});
    }
    {
        // The signal takes precedence: neither the link failure nor the detail gets a line of its
        // own.
        BatchRunOutcome made = outcome("/add", "127.0.0.1", 2);
        made.cancelSignal = SIGTERM;
        made.linkFailures = {QMORLET_E_IO};
        made.detail = "The operation was cancelled.";
        cases.push_back({"cancelled", made, {"/add: cancelled by SIGTERM; the result log says how far it got"}});
    }
    {
        // The same link failure as in the next row, but the address is a name and not a literal,
        // so the line speaks of an unresolved name instead of a refused connection.
        BatchRunOutcome made = outcome("/backup", "printer.example", 5);
        made.linkFailures = {QMORLET_E_CONNECT};
        cases.push_back({"a name",
                         made,
                         {"/backup: printer name \"printer.example\" not resolved: -i takes an IPv4 or IPv6 address"}});
    }
    {
        // A link failure already explains the exit code, so the general detail text is left out.
        BatchRunOutcome made = outcome("/restore", "127.0.0.1", 5);
        made.linkFailures = {QMORLET_E_CONNECT};
        made.detail = "An unexpected error has occurred.";
        cases.push_back({"refused",
                         made,
                         {"/restore: no connection to the printer at 127.0.0.1:8080: connection refused or host "
                          "unreachable"}});
    }
    {
        // Each link failure gives its own line, in the order recorded. An IPv6 address is put in
        // brackets so that its colons stay apart from the port: [::1]:8080.
        BatchRunOutcome made = outcome("/delete", "::1", 13);
        made.linkFailures = {QMORLET_E_TIMEOUT, QMORLET_E_IO, QMORLET_E_DATA_TIMEOUT, QMORLET_E_BUSY};
        cases.push_back({"silent printer on IPv6, then more",
                         made,
                         {"/delete: no answer from the printer at [::1]:8080 within 2 s",
                          "/delete: the connection to the printer at [::1]:8080 broke off",
                          "/delete: the printer at [::1]:8080 stopped taking or giving data for 7 s",
                          "/delete: the printer at [::1]:8080 is in use by someone else (it answered \"busy\")"}});
    }
    {
        // File problems come before the log problem. With a cause at hand, the plain line with the
        // exit code is not added.
        BatchRunOutcome made = outcome("/add", "127.0.0.1", 2);
        made.fileProblems = {"cannot read the package \"p.am1x\": No such file or directory"};
        made.logProblem = "cannot write the result log \"l/r.log\": No such file or directory";
        cases.push_back({"file and log",
                         made,
                         {"/add: cannot read the package \"p.am1x\": No such file or directory",
                          "/add: cannot write the result log \"l/r.log\": No such file or directory"}});
    }
    {
        // With neither a link nor a file problem, the detail follows the exit code on one line.
        BatchRunOutcome made = outcome("/delete", "127.0.0.1", 13);
        made.detail = "The printer is busy. Wait until it has finished and try again.";
        cases.push_back({"the printer's own reason",
                         made,
                         {"/delete: failed (exit code 13): The printer is busy. Wait until it has finished and try "
                          "again."}});
    }
    {
        // A bound that was exceeded is named first, and the link failures still follow it.
        BatchRunOutcome made = outcome("/backup", "127.0.0.1", 3);
        made.boundSeconds = 300;
        made.linkFailures = {QMORLET_E_TIMEOUT};
        cases.push_back({"held past the operation's bound",
                         made,
                         {"/backup: the printer did not let the operation finish within its bound of 300 s "
                          "(OperationTimeoutMs)",
                          "/backup: no answer from the printer at 127.0.0.1:8080 within 2 s"}});
    }
    // The last resort when no cause is recorded: the exit code alone, so a failure is never
    // silent.
    cases.push_back({"nothing known", outcome("/add", "127.0.0.1", 2), {"/add: failed (exit code 2)"}});
    for (const Case& c : cases) EXPECT_EQ(BatchFailureLines(c.outcome), c.lines) << c.what;
}

// An address with a port is not a literal, nor is an empty text. The two file functions return an
// empty string when there is no problem, so callers can test the result for emptiness.
TEST(BatchFailure, AddressLiteralsAndFileProblems)
{
    EXPECT_TRUE(IsAddressLiteral("127.0.0.1"));
    EXPECT_TRUE(IsAddressLiteral("fe80::1"));
    EXPECT_FALSE(IsAddressLiteral("printer.local"));
    EXPECT_FALSE(IsAddressLiteral("127.0.0.1:80"));
    EXPECT_FALSE(IsAddressLiteral(""));

    testsupport::TempDir dir;
    testsupport::WriteFile(dir.Path() / "file", "x");
    // The parent folder is missing too, so the same path serves for the reading and the writing
    // case with the same system message.
    const std::string missing = (dir.Path() / "none" / "file").string();
    EXPECT_EQ(UnreadableFileProblem("the package", (dir.Path() / "file").string()), "");
    EXPECT_EQ(UnreadableFileProblem("the package", missing),
              "cannot read the package \"" + missing + "\": No such file or directory");
    EXPECT_EQ(UnreadableFileProblem("the backup", dir.Path().string()),
              "cannot read the backup \"" + dir.Path().string() + "\": Is a directory");
    // A file that does not exist yet is no problem for writing as long as its folder is there.
    EXPECT_EQ(UnwritableFileProblem("the backup", (dir.Path() / "new").string()), "");
    EXPECT_EQ(UnwritableFileProblem("the result log", missing),
              "cannot write the result log \"" + missing + "\": No such file or directory");
    EXPECT_EQ(UnwritableFileProblem("the backup", dir.Path().string()),
              "cannot write the backup \"" + dir.Path().string() + "\": it is a folder");
}

// The log size taken before a run marks where its block can start. The search then goes by the
// header line and the result word behind that offset.
TEST(BatchFailure, SummaryDetailOfThisRunsBlock)
{
    testsupport::TempDir dir;
    const std::string log = (dir.Path() / "result.log").string();
    // A log that does not exist counts as empty, so the first run starts its search at 0.
    EXPECT_EQ(ResultLogSize(log), 0u);
    // This block has the very header and result word searched for below, so only the offset can
    // rule it out.
    const std::string earlier = "2024-1-2-3-4-5\r\nqunptvl -s /add mine\r\n1.2.3.4,P,0,add_ng,Earlier.\r\n";
    testsupport::WriteFile(log, earlier);
    const uintmax_t offset = ResultLogSize(log);
    EXPECT_EQ(offset, earlier.size());
    std::string detail = "untouched";
    EXPECT_FALSE(FindSummaryDetail(log, offset, "qunptvl -s /add mine", "add_ng", "add_ok", &detail));
    // A failed search must leave the caller's text as it was.
    EXPECT_EQ(detail, "untouched");

    // Another run's block comes first; the device name holds a comma.
    testsupport::WriteFile(log, earlier +
                                    "2024-1-2-3-4-6\r\nqunptvl -s /add other\r\n1.2.3.4,P,0,add_ng,Other.\r\n"
                                    "2024-1-2-3-4-7\r\nqunptvl -s /add mine\r\n1.2.3.4,A,B,c0de,add_ng,The printer "
                                    "is busy.\r\nm1,n,n,add_ng\r\n");
    // The device name "A,B" shifts the fields, so counting commas would miss the detail; it is the
    // text after the word add_ng. The media line m1 also holds that word but must not be taken for
    // the summary.
    EXPECT_TRUE(FindSummaryDetail(log, offset, "qunptvl -s /add mine", "add_ng", "add_ok", &detail));
    EXPECT_EQ(detail, "The printer is busy.");
    // Same offset, other header: the header decides which run's block is read, as several runs may
    // write to one log.
    EXPECT_TRUE(FindSummaryDetail(log, offset, "qunptvl -s /add other", "add_ng", "add_ok", &detail));
    EXPECT_EQ(detail, "Other.");
}

// The visible line after the carriage returns a terminal obeys.
std::string Visible(const std::string& written)
{
    // Replays the text as a terminal would: a carriage return moves back to column 0 and erases
    // nothing. "abcdef\rxy" gives "xycdef", so leftovers of a longer line show up unless they were
    // overwritten with blanks. Blanks at the end are dropped, as nobody sees them.
    std::string line;
    size_t column = 0;
    for (char c : written) {
        if (c == '\r') {
            column = 0;
            continue;
        }
        // Inside the line a character replaces the old one; at its end it extends the line.
        if (column < line.size()) line[column] = c;
        else line += c;
        ++column;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The stream writes to memory. buffer and size are valid only after a flush or close, hence the
// fflush before each look at them.
TEST(BatchProgress, OneLineRewrittenInPlace)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        // The prefix takes 18 of the 40 columns. "reading the printer's" brings the line to 39,
        // and the next word no longer fits. A blank in column 40 would go unnoticed, because
        // Visible strips it.
        TerminalProgressLine line(out, "qunptvl: /backup: ", 40);
        // Connects the free progress functions to the line while it lives. It is declared after
        // the line and so ends before it.
        BatchRunScope run(&line);
        BatchProgressStep("reading the printer's media table");
        std::fflush(out);
        EXPECT_EQ(Visible(std::string(buffer, size)), "qunptvl: /backup: reading the printer's") << "cut to the width";
        BatchProgressStep("receiving");
        // The count is added to the step named last, so the step has to be set first.
        BatchProgressCount(3, 33);
        std::fflush(out);
        EXPECT_EQ(Visible(std::string(buffer, size)), "qunptvl: /backup: receiving (3 of 33)");
        // Taken after the flush, so that any further byte written would show as a larger size.
        const size_t before = size;
        BatchProgressCount(3, 33);
        std::fflush(out);
        EXPECT_EQ(size, before) << "an unchanged line is not written again";
        line.Clear();
        std::fflush(out);
        EXPECT_EQ(Visible(std::string(buffer, size)), "");
    }
    // Outside a run nothing is shown.
    BatchProgressStep("after the run");
    std::fclose(out);
    EXPECT_EQ(Visible(std::string(buffer, size)), "");
    // The memory of open_memstream belongs to the caller and may be freed only after the stream is
    // closed.
    std::free(buffer);
}

// The cancel request is state of the whole process, so it is cleared before and after; otherwise a
// request left here would reach other tests.
TEST(BatchSignals, SignalIsACancelAndHandlersGoWithTheRun)
{
    ResetBatchCancel();
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        BatchRunScope run;
        // raise returns after the handler has run, so the checks can follow at once. Without a
        // handler from the scope, SIGTERM would end the test program here.
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(BatchCancelRequested());
        EXPECT_EQ(BatchCancelSignal(), SIGTERM);
        EXPECT_TRUE(BatchCancelFlag().load());
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    // The handler found before the run has to be back once the scope has ended.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // The second half expects no request, so the one from SIGTERM has to be gone first.
    ResetBatchCancel();

    // A signal the program was started to ignore stays ignored.
    struct sigaction ignore {};
    // Sets up a program started with SIGINT ignored. The former action goes into kept and is put
    // back at the end, so later tests are not affected.
    ignore.sa_handler = SIG_IGN;
    struct sigaction kept {};
    ::sigaction(SIGINT, &ignore, &kept);
    {
        BatchRunScope run;
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_FALSE(BatchCancelRequested());
    }
    ::sigaction(SIGINT, &kept, nullptr);
}

}  // namespace

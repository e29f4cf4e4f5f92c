/*
 * Starts several writer processes on one log at the same time and checks that no record is torn,
 * mixed with another or out of order, with and without rotation. RunWriters starts the helper
 * programs and collects the count each one reports, then WholeRecords parses the log and counts
 * what is really there, and the tests compare the two maps. The tag "P0", "P1" and so on ties a
 * process to its output file and its records. The last test calls the shared library through its
 * exported functions instead.
 */
#include <filesystem>
#include <map>

#include "platform/module_loader.h"
#include "tests/scrivet/logger_fixture.h"
#include "tests/scrivet/start_program.h"

namespace {

using loggertest::FromUtf16Le;
using loggertest::Split;
using testsupport::BinaryFolder;
using testsupport::ReadFile;

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One whole record of the writer helper: its tag and its number.
bool ParseRecord(const std::string& line, int paddingLength, std::string& tag, int& number)
{
    // Two records run together, or one cut short, usually change the number of fields, so the
    // count is checked before any content.
    const auto fields = Split(line, ";");
    if (fields.size() != 11) return false;
    const std::string& time = fields[0];
    // A time such as 2023-09-27T04:04:59+00:00 has 25 characters, with '-' at index 4, 'T' at 10
    // and ':' at 13 and 22.
    if (time.size() != 25 || time[4] != '-' || time[10] != 'T' || time[13] != ':' || time[22] != ':') return false;
    if (fields[1] != "i" || fields[2].size() != 10 || !fields[2].starts_with("0x") ||
        fields[3] != "tvl_logger_writer" || fields[4] != "MP" || fields[5] != "w" || fields[7] != "0" ||
        fields[9] != "logger_writer.cpp" || !AllDigits(fields[10]))
        return false;
    tag = fields[6];
    const auto message = Split(fields[8], ":");
    // With 10 characters of padding a message reads "P2:17:xxxxxxxxxx". Its tag must equal the one
    // in field 6, which exposes a record spliced from two writers, and the exact padding length
    // exposes lost or added characters in the middle.
    if (message.size() != 3 || message[0] != tag || !AllDigits(message[1]) ||
        message[2] != std::string(static_cast<size_t>(paddingLength), 'x'))
        return false;
    number = std::stoi(message[1]);
    return true;
}

// Settings shared by all writers of one run. The padding length must also be given to
// WholeRecords, which otherwise rejects the records.
struct Writers {
    int rotation;
    uint64_t maxsize;
    int paddingLength;
};

class LoggerProcessesTest : public loggertest::LoggerTest {
protected:
    // Starts `processes` writers at once on app.log and returns how many
    // records each reported written, by tag.
    std::map<std::string, int> RunWriters(int processes, int records, const Writers& writers)
    {
        // All processes are started before the first one is waited for, so that their writes can
        // overlap.
        std::vector<pid_t> pids;
        for (int p = 0; p < processes; ++p) {
            const std::string tag = "P" + std::to_string(p);
            const std::string out = (dir / ("out-" + tag)).string();
            std::vector<std::string> argv = {(BinaryFolder() / "tvl_logger_writer").string(),
                                              (dir / "app.log").string(),
                                              std::to_string(records),
                                              tag,
                                              std::to_string(writers.rotation),
                                              std::to_string(writers.maxsize),
                                              std::to_string(writers.paddingLength)};
            const pid_t pid = loggertest::StartProgram(argv, out, aside.Path().c_str());
            EXPECT_GT(pid, 0);
            pids.push_back(pid);
        }
        std::map<std::string, int> written;
        for (size_t p = 0; p < pids.size(); ++p) {
            EXPECT_EQ(loggertest::WaitProgram(pids[p]), 0);
            const std::string tag = "P" + std::to_string(p);
            // Empty output counts as 0 records, because atoi finds no digits.
            written[tag] = std::atoi(ReadFile(dir / ("out-" + tag)).c_str());
            // The output files lie in the test folder and must go, since the rotation test
            // compares the complete list from Files.
            std::filesystem::remove(dir / ("out-" + tag));
        }
        return written;
    }

    // Checks that every line of a log is one whole record of a writer and
    // that each writer's records keep their order; returns the count per tag.
    std::map<std::string, int> WholeRecords(const std::filesystem::path& file, int paddingLength)
    {
        std::map<std::string, int> count;
        std::map<std::string, int> last;
        const std::string text = FromUtf16Le(ReadFile(file));
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
        auto lines = Split(text, "\r\n");
        // Split returns an empty part after the final CR LF. Removing it leaves one entry per
        // record, and none for an empty log.
        lines.pop_back();
        for (const auto& line : lines) {
            std::string tag;
            int number = 0;
            if (!ParseRecord(line, paddingLength, tag, number)) {
                ADD_FAILURE() << "torn or mixed record: " << line.substr(0, 200);
                continue;
            }
            auto it = last.find(tag);
            if (it != last.end()) {
                // Numbers may have gaps, because a writer can drop a record or rotation can remove
                // it, but they must rise within one tag.
                EXPECT_GT(number, it->second) << line.substr(0, 200);
            }
            last[tag] = number;
            ++count[tag];
        }
        return count;
    }
};

TEST_F(LoggerProcessesTest, ConcurrentWritersProduceOnlyWholeRecords)
{
    // Records longer than a pipe buffer as well as short ones.
    for (int padding : {10, 6000}) {
        SCOPED_TRACE(padding);
        // Records of the previous padding length would fail the parser, so each pass starts
        // without a log.
        std::filesystem::remove(dir / "app.log");
        // Rotation 0 removes nothing, so each record reported as written must still be in the log
        // and both maps must match exactly.
        const auto written = RunWriters(4, 150, {0, 0, padding});
        const auto found = WholeRecords(dir / "app.log", padding);
        EXPECT_EQ(found, written);
        int total = 0;
        for (const auto& [tag, n] : written) total += n;
        // A record is only dropped when the lock stayed busy for 50 ms.
        EXPECT_GT(total, 0);
    }
}

TEST_F(LoggerProcessesTest, ConcurrentWritersAndRotation)
{
    const int padding = 100;
    for (int rotation : {2, 4}) {
        SCOPED_TRACE(rotation);
        for (const auto& name : Files()) std::filesystem::remove(dir / name);
        const uint64_t limit = 4000;
        const auto written = RunWriters(4, 60, {rotation, limit, padding});
        auto found = WholeRecords(dir / "app.log", padding);
        if (rotation == 2) {
            // Everything written is in the log or its latest backup, less
            // what older rotations replaced.
            ASSERT_TRUE(std::filesystem::exists(dir / "app.log.bak"));
            WholeRecords(dir / "app.log.bak", padding);
            EXPECT_EQ(Files(), (std::vector<std::string>{"app.log", "app.log.bak"}));
        } else {
            // Mode 4 shortens the log under its own name, so no backup or work file may remain.
            EXPECT_EQ(Files(), std::vector<std::string>{"app.log"});
        }
        // Each writer checks the size before its record, and the others may
        // append between its check and its record.
        EXPECT_LT(std::filesystem::file_size(dir / "app.log"), limit + 4 * 2 * 400);
        // Rotation throws records away, so the log may hold fewer than were reported, but not
        // more.
        for (const auto& [tag, n] : found) EXPECT_LE(n, written.at(tag));
    }
    // No writer met a failing rotation.
    EXPECT_TRUE(SelfLog().empty());
}

TEST_F(LoggerProcessesTest, LibraryExportsWorkThroughTheLoader)
{
    platform::DynamicLibrary library(BinaryFolder() / platform::SharedLibraryName("qunbclLogger.dll"));
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    // Function takes a function type, while the PFN names are pointer types, hence the removed
    // pointer.
    auto write = library.Function<std::remove_pointer_t<PFN_alWrite>>("alWrite");
    auto rotate = library.Function<std::remove_pointer_t<PFN_alRotate>>("alRotate");
    auto extract = library.Function<std::remove_pointer_t<PFN_alExtract>>("alExtract");
    ASSERT_TRUE(write && rotate && extract);

    EXPECT_EQ(write("a.cpp", 1, nullptr, "t1", "t2", 0, L'e', "m"), 3);
    EXPECT_EQ(rotate(nullptr), 1);
    // The library's self log goes to the current folder.
    const auto home = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is changed for this one call and then
    // put back.
    std::filesystem::current_path(aside.Path());
    EXPECT_EQ(extract(nullptr, "*", 0, 1, nullptr, nullptr, nullptr), 3);
    std::filesystem::current_path(home);
    EXPECT_NE(FromUtf16Le(ReadFile(aside / "ScrivetDF.log")).find(";SCDF:1;alExtract;(null);0;NULL LOGGERINFO"),
              std::string::npos);

    LOGGERINFO info = Info();
    loggertest::SetField(info.level, "e");
    EXPECT_EQ(write("a.cpp", 1, &info, "t1", "t2", 0, L'e', "kept"), 0);
    EXPECT_EQ(write("a.cpp", 1, &info, "t1", "t2", 0, L'd', "filtered"), 1);
    int count = 0;
    // The library stamps records with the real time, not with the fixture's stopped clock, so the
    // search covers a minute on either side of now.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EXPECT_EQ(extract(&info, "e", now - 60, now + 60, &count, nullptr, nullptr), 0);
    // Only "kept" is found, as the 'd' record did not pass the level set "e".
    EXPECT_EQ(count, 1);
    info.rotation = 2;
    // With a limit of one byte the log is already too large, so mode 2 must move it to the backup.
    info.maxsize = 1;
    EXPECT_EQ(rotate(&info), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "app.log.bak"));
}

}  // namespace

/*
 * Runs usage-counter sessions against a private machine and checks the count file, the usage-log
 * calls and the log records they leave. A session collects operations in memory between Initialize
 * and Terminate; only Terminate takes the lock, saves the counts and hands the application
 * information to the usage log, in that order. Most tests go through RunSession, which plays a
 * list of steps and returns Terminate's result. Many failure cases run twice, with and without
 * declared keys, because both ways of storing must hold to the same rules.
 */
#include "src/admutil/alm_session.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/named_lock.h"
#include "platform/profile.h"
#include "tests/admutil/admutil_fixture.h"

namespace {

namespace fs = std::filesystem;
using admutiltest::Machine;
using Items = std::map<std::string, std::string>;

// One call on a session together with the result it must return. The kind decides which of the
// other fields are used; the helpers below fill the rest with zeros.
struct Step {
    enum Kind { Up, Text, Count, CountEx } kind;
    const char* key;
    const char* text = nullptr;
    unsigned count = 0;
    unsigned cap = 0;
    unsigned options = 0;
    int result = 0;
};

Step Up(const char* key, int result = 0)
{
    return {Step::Up, key, nullptr, 0, 0, 0, result};
}
Step Text(const char* key, const char* text, int result = 0)
{
    return {Step::Text, key, text, 0, 0, 0, result};
}
Step Count(const char* key, unsigned count, int result = 0)
{
    return {Step::Count, key, nullptr, count, 0, 0, result};
}
Step CountEx(const char* key, unsigned count, unsigned cap, unsigned options, int result = 0)
{
    return {Step::CountEx, key, nullptr, count, cap, options, result};
}

// The sessions run on a manual clock, so waiting for a lock costs no real time and can be measured
// afterwards.
class AlmTest : public ::testing::Test {
protected:
    // One session of `application` with the given declared keys and steps,
    // terminated; the terminate result.
    int RunSession(const std::vector<Step>& steps, const std::vector<const char*>& countKeys = {},
                   const std::vector<const char*>& textKeys = {}, const std::string& application = "App")
    {
        CAlmDifference* session = nullptr;
        EXPECT_EQ(admutil::Initialize(&session, application.c_str(), "1.0", countKeys.data(),
                                      static_cast<unsigned>(countKeys.size()), textKeys.data(),
                                      static_cast<unsigned>(textKeys.size()), clock),
                  0);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            int result = 0;
            switch (step.kind) {
            case Step::Up: result = admutil::CountUp(session, step.key); break;
            case Step::Text: result = admutil::SetString(session, step.key, step.text); break;
            case Step::Count: result = admutil::SetCount(session, step.key, step.count); break;
            case Step::CountEx:
                result = admutil::SetCountEx(session, step.key, step.count, step.cap, step.options);
                break;
            }
            // A refused step does not end the session. The steps after it still run and Terminate
            // still saves what was accepted.
            EXPECT_EQ(result, step.result);
        }
        // Terminate's result is returned rather than checked, since some tests expect a failure.
        // The session pointer must be null afterwards in either case.
        const int result = admutil::Terminate(machine.Alm(), &session);
        EXPECT_EQ(session, nullptr);
        return result;
    }

    void WriteCountFile(const std::string& content, const std::string& application = "App")
    {
        fs::create_directories(machine.CountFolder());
        testsupport::WriteFile(machine.CountFile(application), content);
    }

    // The fallback text keeps a missing key apart from one with an empty value.
    std::string CountFileValue(const std::string& key, const std::string& application = "App")
    {
        return platform::profile::GetString(machine.CountFile(application), "PCINFO", key, "<absent>");
    }

    // Read from the same clock the sessions get. The "?" can match no date, so a failed conversion
    // shows up as a mismatch.
    std::string Today() { return admutil::LocalDateText(clock).value_or("?"); }

    Machine machine;
    platform::ManualClock clock;
};

// Each case runs one session on a fresh count folder and keeps a copy of the resulting file. All
// copies are then judged in a single Python run, matched to their cases by position.
TEST_F(AlmTest, OperationSequencesGiveTheFileContent)
{
    struct Case {
        const char* name;
        std::string before;  // the count file's content, empty: none
        std::vector<Step> steps;
        std::vector<const char*> countKeys;
        std::vector<const char*> textKeys;
        Items after;  // without FirstTime and Version
    };
    // The old date must survive a session while the version must be replaced by the "1.0" that
    // RunSession passes.
    const std::string kept = "[PCINFO]\nFirstTime=2020-01-02\nVersion=0.9\n";
    // Counts are held to a cap: 70000 stays 70000 under a cap of 100000, but SetCount stores it as
    // 65535. Option 1 keeps the larger value, so 5 against a stored 7 leaves 7 and 5 against 3
    // gives 5. The unknown option 2 is accepted when recorded and fails only at Terminate, leaving
    // "Item" at 4 while "Other" is still counted. From "declared keys only" on, the cases pass key
    // lists to Initialize.
    const Case cases[] = {
        {"three count-ups on no file", "", {Up("Open"), Up("Open"), Up("Open")}, {}, {}, {{"Open", "3"}}},
        {"count-up at the cap", kept + "Open=65535\n", {Up("Open")}, {}, {}, {{"Open", "65535"}}},
        {"set count after count-ups is refused", "", {Up("Print"), Up("Print"), Count("Print", 5, -2)}, {}, {},
         {{"Print", "2"}}},
        {"an empty text deletes", kept + "Model=Old\n", {Text("Model", "X"), Text("Model", "")}, {}, {}, {}},
        {"a null text deletes", kept + "Model=Old\n", {Text("Model", nullptr)}, {}, {}, {}},
        {"caps", "", {CountEx("Big", 70000, 100000, 0), Count("Small", 70000)}, {}, {},
         {{"Big", "70000"}, {"Small", "65535"}}},
        {"keep the larger", kept + "Keep=7\nLess=3\n", {CountEx("Keep", 5, 65535, 1), CountEx("Less", 5, 65535, 1)},
         {}, {}, {{"Keep", "7"}, {"Less", "5"}}},
        {"unknown option fails for its key only", kept + "Item=4\n", {CountEx("Item", 9, 65535, 2), Up("Other")}, {},
         {}, {{"Item", "4"}, {"Other", "1"}}},
        {"set count replaces, keep-larger merges", "",
         {Count("A", 5), Count("A", 3), CountEx("B", 5, 65535, 0), CountEx("B", 3, 65535, 1),
          CountEx("B", 8, 65535, 1)},
         {}, {}, {{"A", "3"}, {"B", "8"}}},
        {"texts and counts do not mix", "", {Text("Model", "X"), Up("Model", -2), Count("Model", 1, -2)}, {}, {},
         {{"Model", "X"}}},
        {"keys of other programs stay", kept + "Foreign=abc\nCount=5\n", {Up("Mine")}, {}, {},
         {{"Foreign", "abc"}, {"Count", "5"}, {"Mine", "1"}}},
        {"count-up then delete", kept + "Open=10\n", {Up("Open"), Text("Open", "")}, {}, {}, {}},
        {"delete then count-up counts from zero", kept + "Open=10\n", {Text("Open", ""), Up("Open"), Up("Open")}, {},
         {}, {{"Open", "2"}}},
        {"reserved and unstorable keys are refused", "",
         {Up("Version"), Up("firsttime"), Text("Bad\nKey", "v"), Text("[Section]", "v"), Text("Fine", "a\nb")}, {},
         {}, {{"Fine", "a b"}}},
        {"declared keys only", kept + "Print=10\nModel=X\nOther=keep\n",
         {Up("Print"), Text("Model", "Y"), Up("Undeclared")}, {"Print", "Absent"}, {"Model"},
         {{"Print", "11"}, {"Model", "Y"}, {"Other", "keep"}, {"Undeclared", "1"}}},
        {"declared text deleted", kept + "Model=X\nOther=keep\n", {Text("Model", "")}, {}, {"Model"},
         {{"Other", "keep"}}},
        {"declared count deleted", kept + "Print=4\n", {Text("Print", "")}, {"Print"}, {}, {}},
        {"declared count at zero", kept + "Zero=0\n", {Up("Zero")}, {"Zero"}, {}, {{"Zero", "1"}}},
        {"declared keys keep the larger", kept + "Keep=7\n", {CountEx("Keep", 5, 65535, 1)}, {"Keep"}, {},
         {{"Keep", "7"}}},
    };
    // Needed for every case: without a usable usage-log library a session with operations returns
    // -1 and stores nothing.
    machine.RegisterUsageLog();
    std::vector<fs::path> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous case would change the starting values, above all for cases
        // that expect no file at all.
        fs::remove_all(machine.CountFolder());
        if (!c.before.empty()) WriteCountFile(c.before);

        EXPECT_EQ(RunSession(c.steps, c.countKeys, c.textKeys), 0);
        EXPECT_FALSE(fs::exists(machine.CountFile("App").string() + ".tmp"));
        // The next round deletes the count folder, so the result is copied out of it. The number
        // in the name is the case's index, as the size is read before the new entry is added.
        results.push_back(machine.Folder() / ("result-" + std::to_string(results.size()) + ".ini"));
        fs::copy_file(machine.CountFile("App"), results.back());
    }
    // Python's INI reader is the judge of what the files hold.
    const auto read = admutiltest::ReadWithConfigParser(results, "PCINFO");
    // Must stop the test: the reader returns no maps when Python fails, for instance on a
    // duplicate key, and the loop below pairs maps with cases by index.
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Items expected = cases[i].after;
        // A new file gets today's date, an existing one keeps its own.
        expected["FirstTime"] = cases[i].before.empty() ? Today() : "2020-01-02";
        expected["Version"] = "1.0";
        EXPECT_EQ(read[i], expected);
    }
    // The records of all cases collect in one log, so these come from single cases above: the
    // option from "unknown option fails for its key only", the sequence from setting a count after
    // count-ups. The texts are compared letter by letter, spelling included.
    EXPECT_TRUE(machine.Log().Contains("DoOperation received unknown option 0x2."));
    EXPECT_TRUE(machine.Log().Contains("DoOperation failed for [Item]."));
    EXPECT_TRUE(machine.Log().Contains("RecordOperation received illetgal operation sequence 1 -> 2."));
}

// With declared keys the hand-over names just those keys; without any it carries what the whole
// section holds, including "Name", which this session never touched.
TEST_F(AlmTest, ApplicationInformationReachesTheUsageLog)
{
    machine.RegisterUsageLog();
    WriteCountFile("[PCINFO]\nFirstTime=2020-01-02\nPrint=9\n");
    // Counts travel as four hexadecimal digits: 9 in the file plus one count-up is 10, sent as
    // 000A. In the second session 999 + 1 = 1000 becomes 03E8.
    EXPECT_EQ(RunSession({Up("Print"), Text("Model", "X")}, {"Print"}, {"Model"}), 0);
    WriteCountFile("[PCINFO]\nFirstTime=2020-01-02\nAmount=999\nName=abc\nEmpty=\n", "Free");
    EXPECT_EQ(RunSession({Up("Amount"), Text("Zeta", "1000")}, {}, {}, "Free"), 0);

    const auto calls = machine.UsageLogCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "App");
    EXPECT_EQ(calls[0].name2, "App");
    EXPECT_EQ(calls[0].xml,
              "<Application NAME=\"App\"><FirstTime>2020-01-02</FirstTime><Version>1.0</Version>"
              "<Print>000A</Print><Model>X</Model></Application>");
    // Numbers first, then texts, each in key order; a text that is a number
    // counts as one, an empty one is left out.
    EXPECT_EQ(calls[1].name, "Free");
    EXPECT_EQ(calls[1].xml,
              "<Application NAME=\"Free\"><FirstTime>2020-01-02</FirstTime><Version>1.0</Version>"
              "<Amount>03E8</Amount><Zeta>03E8</Zeta><Name>abc</Name></Application>");
}

// Keys become element names, so characters XML does not allow there are written as _xHHHH_. A
// literal "_x0041_" has its own first underscore encoded, or it would read back as "A".
TEST_F(AlmTest, ApplicationInformationIsWellFormedXml)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
    machine.RegisterUsageLog();
    EXPECT_EQ(RunSession({Text("Model", "<b>&\"quoted\" 'x'</b>"), Text("My Key", "v"), Text("9lives", "w"),
                          Text("a:b", "z"), Text("_x0041_", "lit"), Up("Überzahl")},
                         {}, {}, "App \"1\" & <2>"),
              0);
    const auto calls = machine.UsageLogCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Python's XML parser reads back every name and value as given.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.fromstring(sys.stdin.read())\n"
        "print(root.tag, root.get('NAME'))\n"
        "for child in root: print(child.tag + '=' + (child.text or ''))\n";
    const auto parsed = testsupport::RunCommand({"python3", "-c", script}, calls[0].xml);
    ASSERT_EQ(parsed.exitCode, 0) << calls[0].xml;
    // The order follows the keys as given, not their encoded names: "9lives" stands before
    // "Model", although its element name starts with an underscore, which sorts after "M".
    EXPECT_EQ(parsed.output,
              "Application App \"1\" & <2>\n"
              "FirstTime=" + Today() + "\n"
              "Version=1.0\n"
              "Überzahl=0001\n"
              "_x0039_lives=w\n"
              "Model=<b>&\"quoted\" 'x'</b>\n"
              "My_x0020_Key=v\n"
              "_x005F_x0041_=lit\n"
              "a_x003A_b=z\n")
        << calls[0].xml;
}

// In texts, a control character and a byte that is not valid UTF-8 each become U+FFFD, while tab
// and characters of four bytes pass. In names, a hyphen is encoded at the start only, and a
// character beyond U+FFFF that names may not hold gets eight digits instead of four.
TEST(AppInfoTest, TextsAndNamesXmlCannotCarry)
{
    // The literals are split because a \x escape swallows every hexadecimal digit after it: "\xFF"
    // directly followed by "c" would be read as one number.
    EXPECT_EQ(admutil::EscapeXmlText("a\x01" "b\xFF" "c\td\xF0\x9F\x98\x80"), "a\uFFFD" "b\uFFFD" "c\td\xF0\x9F\x98\x80");
    EXPECT_EQ(admutil::EncodeXmlName("-a\xF0\x9F\x98\x80\xF3\xB0\x80\x80"), "_x002D_a\xF0\x9F\x98\x80_x000F0000_");
    // The underscore before a lone "x" stays as it is, unlike the one in "_x0041_", which looks
    // like an encoded character.
    EXPECT_EQ(admutil::EncodeXmlName("a-1.b_x"), "a-1.b_x");
    EXPECT_EQ(admutil::EncodeXmlName(""), "");
}

// An entry that does not fit is left out whole and later, shorter ones still go in. The
// application name and the version cannot be left out, so Finish gives no value when either is too
// long.
TEST_F(AlmTest, PiecesThatDoNotFit)
{
    admutil::AppInfoBuilder builder("App", "2020-01-02", "1.0");
    builder.AddText("Long", std::string(2100, 'x'));
    builder.AddText("Short", "y");
    EXPECT_EQ(builder.Finish().value_or(""),
              "<Application NAME=\"App\"><FirstTime>2020-01-02</FirstTime><Version>1.0</Version>"
              "<Short>y</Short></Application>");
    // Escaping counts: 500 "&" become 2500 characters.
    admutil::AppInfoBuilder escaped("App", "2020-01-02", "1.0");
    escaped.AddText("Amp", std::string(500, '&'));
    EXPECT_EQ(escaped.Finish().value_or("").find("<Amp>"), std::string::npos);

    EXPECT_FALSE(admutil::AppInfoBuilder("App", "2020-01-02", std::string(2100, 'v')).Finish().has_value());
    EXPECT_FALSE(admutil::AppInfoBuilder(std::string(2100, 'n'), "2020-01-02", "1.0").Finish().has_value());

    // A version that does not fit fails the hand-over after the count file
    // has been saved.
    machine.RegisterUsageLog();
    CAlmDifference* session = nullptr;
    const std::string version(2100, 'v');
    ASSERT_EQ(admutil::Initialize(&session, "App", version.c_str(), nullptr, 0, nullptr, 0, clock), 0);
    admutil::CountUp(session, "Open");
    EXPECT_EQ(admutil::Terminate(machine.Alm(), &session), -1);
    EXPECT_TRUE(machine.Log().Contains("failed to write ALM count file (application info)."));
    EXPECT_EQ(CountFileValue("Open"), "1");
}

// A session that cannot load the usage log must fail before it touches the disk: no folder appears
// where there was none, and an existing file keeps its bytes.
TEST_F(AlmTest, WithoutTheUsageLogLibraryNothingIsStored)
{
    const std::string before = "[PCINFO]\nFirstTime=2020-01-02\nOpen=4\n";
    struct Case {
        const char* name;
        std::optional<std::string> registered;
    };
    // The unregistered case has to stay first. A registration is never taken back here, so in any
    // later place the case would run with the path of the one before it.
    const Case cases[] = {
        {"not registered", std::nullopt},
        {"missing file", (machine.Folder() / "nothing.so").string()},
        {"no WriteAppInfoW", (fs::path(TVL_ADMUTIL_FIXTURES) / "multi" / "libqunbcllidrsc.so").string()},
        {"not a full path", "libtvl_usage_log.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered) machine.RegisterUsageLog(*c.registered);
        // Both ways of storing are tried, each first without a count folder and then with an
        // existing file.
        for (bool declared : {false, true}) {
            fs::remove_all(machine.CountFolder());
            EXPECT_EQ(RunSession({Up("Open")}, declared ? std::vector<const char*>{"Open"} : std::vector<const char*>{}),
                      -1);
            EXPECT_FALSE(fs::exists(machine.CountFolder()));
            WriteCountFile(before);
            EXPECT_EQ(RunSession({Up("Open")}, declared ? std::vector<const char*>{"Open"} : std::vector<const char*>{}),
                      -1);
            EXPECT_EQ(testsupport::ReadFile(machine.CountFile("App")), before);
        }
    }
    EXPECT_TRUE(machine.Log().Contains("failed to initialize ALM-processor."));
    EXPECT_TRUE(machine.UsageLogCalls().empty());
}

// The counts are saved before the hand-over, so a refusal makes Terminate return -1 but does not
// undo the count.
TEST_F(AlmTest, RefusedHandOverKeepsTheSavedCounts)
{
    machine.RegisterUsageLog();
    // Takes the place of the fixture's unset variable for this test and is put back when the test
    // ends.
    testsupport::ScopedEnv refuse("TVL_USAGE_LOG_ACCEPT", "0");
    EXPECT_EQ(RunSession({Up("Open")}), -1);
    EXPECT_TRUE(machine.Log().Contains("failed to write ALM count file (application info)."));
    EXPECT_EQ(CountFileValue("Open"), "1");
}

// With nothing recorded, Terminate succeeds without a file, not even one holding the date and
// version, and without a call to the usage log.
TEST_F(AlmTest, SessionWithoutOperationsTouchesNothing)
{
    machine.RegisterUsageLog();
    EXPECT_EQ(RunSession({}), 0);
    EXPECT_FALSE(fs::exists(machine.CountFolder()));
    EXPECT_TRUE(machine.UsageLogCalls().empty());
}

// Every refused call must return -1 and leave its own record. No usage log is registered, which
// does not matter because the session records no operation.
TEST_F(AlmTest, ArgumentErrors)
{
    EXPECT_EQ(admutil::Initialize(nullptr, "App", "1", nullptr, 0, nullptr, 0, clock), -1);
    EXPECT_TRUE(machine.Log().Contains("ALM_Initialize: invalid parameter."));
    EXPECT_EQ(admutil::CountUp(nullptr, "Open"), -1);
    EXPECT_TRUE(machine.Log().Contains("invalid parameter : ALM_CountUp."));

    CAlmDifference* session = nullptr;
    // Null texts count as empty ones.
    const char* keys[] = {nullptr, "Open"};
    // A null key array is accepted even with a length of 5, and so is a null entry inside an
    // array.
    ASSERT_EQ(admutil::Initialize(&session, nullptr, nullptr, keys, 2, nullptr, 5, clock), 0);
    EXPECT_EQ(admutil::SetString(session, nullptr, "x"), -1);
    EXPECT_TRUE(machine.Log().Contains("invalid parameter : ALM_SetString."));
    EXPECT_EQ(admutil::SetCountEx(session, nullptr, 1, 1, 0), -1);
    EXPECT_TRUE(machine.Log().Contains("invalid parameter : ALM_SetCount/ALM_SetCountEx."));

    EXPECT_EQ(admutil::Terminate(machine.Alm(), nullptr), -1);
    EXPECT_TRUE(machine.Log().Contains("NULL pointer received in ALM_Terminate."));
    CAlmDifference* none = nullptr;
    EXPECT_EQ(admutil::Terminate(machine.Alm(), &none), -1);
    EXPECT_TRUE(machine.Log().Contains("NULL pointer is pointed from double pointer in ALM_Terminate."));
    // The steps above were refused and so recorded nothing, which is why this succeeds although
    // the application name is empty.
    EXPECT_EQ(admutil::Terminate(machine.Alm(), &session), 0);
    EXPECT_EQ(session, nullptr);
}

// The name becomes part of a path, so both kinds of slash are refused, the backslash too, although
// Linux allows it in file names.
TEST_F(AlmTest, ApplicationNameMustBeAFileName)
{
    machine.RegisterUsageLog();
    for (const char* name : {"../escape", "a/b", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunSession({Up("Open")}, {}, {}, name), -1);
    }
    EXPECT_FALSE(fs::exists(machine.CountFolder()));
    // This is where "../escape" would have landed, one level above the count folder.
    EXPECT_FALSE(fs::exists(machine.CommonFolder() / "escape.ini"));
}

TEST_F(AlmTest, BusyLockDiscardsTheSessionAfterThirtySeconds)
{
    machine.RegisterUsageLog();
    const std::string before = "[PCINFO]\nFirstTime=2020-01-02\nOpen=4\n";
    WriteCountFile(before);

    // Two promises fix the order: the session starts only once the other thread owns the lock, and
    // the lock is given up only after the session has failed.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        // The name comes from the same function the library uses, so that this lock and the one
        // Terminate wants are the same.
        platform::NamedLock lock(admutil::AlmLockName("App"));
        ASSERT_EQ(lock.Acquire(std::chrono::milliseconds{1000}), platform::NamedLock::Result::Acquired);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_EQ(RunSession({Up("Open")}), -1);
    release.set_value();
    holder.join();

    // The manual clock adds up the requested sleeps. The wait must reach thirty seconds and may
    // overrun by less than one.
    EXPECT_GE(clock.TotalSlept(), std::chrono::milliseconds{30000});
    EXPECT_LT(clock.TotalSlept(), std::chrono::milliseconds{31000});
    EXPECT_TRUE(machine.Log().Contains("lock failed in ALM_Terminate. ALM data in this process will be discarded."));
    EXPECT_EQ(testsupport::ReadFile(machine.CountFile("App")), before);

    // Another application is not held up.
    EXPECT_EQ(RunSession({Up("Open")}, {}, {}, "Other"), 0);
}

TEST_F(AlmTest, CountFileThatCannotBeReadOrWrittenStaysAsItWas)
{
    machine.RegisterUsageLog();
    // A folder in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    fs::create_directories(machine.CountFile("App"));
    EXPECT_EQ(RunSession({Up("Open")}), -1);
    EXPECT_EQ(RunSession({Up("Open")}, {"Open"}), -1);
    EXPECT_TRUE(machine.Log().Contains("failed to read ALM count file."));
    fs::remove(machine.CountFile("App"));

    const std::string before = "[PCINFO]\nFirstTime=2020-01-02\nOpen=4\n";
    WriteCountFile(before);
    const fs::path target = machine.CountFile("App");
    // Writing fails as on a full disk, but only for this count file; 0 lets writes to other files
    // go through.
    platform::SetWriteFaultHookForTesting([&](const fs::path& file, size_t, size_t) {
        return file == target ? ENOSPC : 0;
    });
    EXPECT_EQ(RunSession({Up("Open")}), -1);
    EXPECT_EQ(RunSession({Up("Open")}, {"Open"}), -1);
    // Has to be cleared before the test returns, because the hook holds a reference to the local
    // target.
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_TRUE(machine.Log().Contains("failed to write ALM count file (ALM value)."));
    EXPECT_EQ(testsupport::ReadFile(target), before);
    // Searches for ".tmp" anywhere in the names, so leftovers with a number or suffix are found as
    // well.
    for (const auto& entry : fs::directory_iterator(machine.CountFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Every user of the machine shares the count folder: another user's link
// under the application's count file is neither read nor written through,
// by either store.
TEST_F(AlmTest, AnotherUsersLinkUnderTheCountFileIsNotFollowed)
{
    machine.RegisterUsageLog();
    fs::create_directories(machine.CountFolder());
    // Lies next to the count folder, not in it, so the link leads out of the folder the library
    // works in.
    const fs::path secret = machine.CountFolder().parent_path() / "secret.ini";
    const std::string kept = "[PCINFO]\nPassword=hunter2\n";
    testsupport::WriteFile(secret, kept);
    if (!testsupport::PlantOtherUsersLink(secret, machine.CountFile("App")))
        GTEST_SKIP() << "only root can plant another user's link";
    EXPECT_EQ(RunSession({Up("Open")}), -1);
    EXPECT_EQ(RunSession({Up("Open")}, {"Open"}), -1);
    EXPECT_EQ(testsupport::ReadFile(secret), kept);
    // The link must still be there: replacing it with a new file would count as a change too.
    EXPECT_TRUE(fs::is_symlink(machine.CountFile("App")));
}

TEST_F(AlmTest, CountFolderIsNeverOpenToEveryone)
{
    machine.RegisterUsageLog();
    auto mode = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    // With an empty mask the modes checked below are those the library asks for, not ones narrowed
    // by the environment. The mask belongs to the whole process and is restored at the end.
    const mode_t oldMask = ::umask(0);
    EXPECT_EQ(RunSession({Up("Open")}), 0);
    EXPECT_EQ(mode(machine.CountFolder()), 0700u);
    EXPECT_EQ(mode(machine.CountFile("App")), 0600u);
    EXPECT_EQ(mode(machine.CommonFolder()) & 0022, 0u);

    // Below an installed, group-shared store the group may share the counts.
    fs::remove_all(machine.CommonFolder());
    fs::create_directories(machine.CommonFolder());
    ::chmod(machine.CommonFolder().c_str(), 02770);
    // The common folder now carries the set-group-ID bit and group write access. The count folder
    // must take over the same 02770, and the file 0660 in place of 0600.
    EXPECT_EQ(RunSession({Up("Open")}, {"Open"}), 0);
    EXPECT_EQ(mode(machine.CountFolder()), 02770u);
    EXPECT_EQ(mode(machine.CountFile("App")), 0660u);
    ::umask(oldMask);
}

// One session may be counted up by several threads at once: 4 threads with 500 count-ups each must
// give 2000.
TEST_F(AlmTest, RecordingFromManyThreads)
{
    machine.RegisterUsageLog();
    CAlmDifference* session = nullptr;
    ASSERT_EQ(admutil::Initialize(&session, "App", "1.0", nullptr, 0, nullptr, 0, platform::SystemClock()), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([session] {
            for (int i = 0; i < 500; ++i) EXPECT_EQ(admutil::CountUp(session, "Open"), 0);
        });
    }
    // All threads must be done before Terminate, which ends the session they hold a copy of the
    // pointer to.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(admutil::Terminate(machine.Alm(), &session), 0);
    EXPECT_EQ(CountFileValue("Open"), "2000");
}

// Each process adds its 7 counts to whatever the file holds when it gets the lock, so six of them
// must reach 42. Reading and writing without a common lock would let one overwrite another's sum.
TEST_F(AlmTest, ProcessesTerminatingTogetherLoseNoCount)
{
    machine.RegisterUsageLog();
    constexpr int kProcesses = 6;
    constexpr int kCounts = 7;
    std::vector<pid_t> workers;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child goes straight on to the worker program, which inherits the environment and so
        // uses this machine's folders and locks. If it cannot be started, _exit ends the child
        // with 127 before it can run on into the test.
        if (pid == 0) {
            const std::string worker = TVL_ALM_WORKER;
            const std::string counts = std::to_string(kCounts);
            ::execl(worker.c_str(), worker.c_str(), "App", counts.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        workers.push_back(pid);
    }
    for (pid_t pid : workers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        // Zero means that Terminate succeeded in the worker. 100 to 102 come from its earlier
        // steps, 1 from a Terminate that returned -1.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(CountFileValue("Open"), std::to_string(kProcesses * kCounts));
    // Each process hands over once, and none of the calls may get lost in the shared capture file.
    EXPECT_EQ(machine.UsageLogCalls().size(), static_cast<size_t>(kProcesses));
}

}  // namespace

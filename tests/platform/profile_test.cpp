/*
 * Tests reading and editing of INI text at two levels: a document held in memory, and functions
 * that work on a file by path. The document tests fix the matching, trimming and quoting rules and
 * check that edits leave other lines alone. The file tests add defaults, integer parsing, refusal
 * of text that would break the line structure, and writes that either happen whole or not at all,
 * even with several threads writing.
 */
#include "platform/profile.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "tests/support/test_support.h"

namespace {

using platform::IniDocument;
namespace profile = platform::profile;

// Each line sets up one rule. Level occurs twice and the Logging section returns in capitals at
// the end, so that reads show which duplicate counts.
const char* kSample =
    "; settings of the logging client\r\n"
    "[Logging]\r\n"
    "  Level = 2  \r\n"
    "path=\"/var/log/a b.log\"\r\n"
    "single='x'\r\n"
    "mixed=\"x'\r\n"
    "empty=\r\n"
    "level=99\r\n"
    ";commented=1\r\n"
    "noequals\r\n"
    "\r\n"
    "[other]\r\n"
    "key=v\r\n"
    "[LOGGING]\r\n"
    "late=1\r\n";

TEST(IniDocumentTest, ReadsWithWindowsProfileSemantics)
{
    auto doc = IniDocument::Parse(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"logging", "LEVEL", "2"},                 // names are case-insensitive; blanks trimmed
        {"Logging", "path", "/var/log/a b.log"},   // one pair of quotes removed
        {"Logging", "single", "x"},
        {"Logging", "mixed", "\"x'"},              // unmatched quotes stay
        {"Logging", "empty", ""},
        {"Logging", "commented", std::nullopt},
        {"Logging", "noequals", std::nullopt},
        {"Logging", "late", std::nullopt},         // the first of duplicate sections wins
        {"other", "key", "v"},
        {"absent", "key", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Logging", "other"}));
    // Keys come in file order with the spelling of their first occurrence. The second level, the
    // comment and the line without an equals sign are left out.
    EXPECT_EQ(doc.Keys("LOGGING"), (std::vector<std::string>{"Level", "path", "single", "mixed", "empty"}));
}

TEST(IniDocumentTest, EditsKeepOtherLinesAndLineEnds)
{
    auto doc = IniDocument::Parse(kSample);
    // The match ignores case, and the line takes the caller's spelling. Get finding 4 after the
    // reparse below shows that the edit reached the entry reads use, not the later level=99.
    doc.Set("logging", "level", "4");
    doc.Set("other", "added", "yes");
    doc.Set("New Section", "k", "v");
    EXPECT_TRUE(doc.Erase("Logging", "single"));
    EXPECT_FALSE(doc.Erase("Logging", "single"));
    std::string text = doc.Serialize();
    EXPECT_NE(text.find("; settings of the logging client\r\n"), std::string::npos);
    EXPECT_NE(text.find("level=4\r\n"), std::string::npos);
    EXPECT_EQ(text.find("single"), std::string::npos);
    // A new key goes after the last key of its own section, before the next header, and uses the
    // document's CRLF line ends.
    EXPECT_NE(text.find("key=v\r\nadded=yes\r\n"), std::string::npos);
    EXPECT_NE(text.find("[New Section]\r\nk=v\r\n"), std::string::npos);
    auto again = IniDocument::Parse(text);
    EXPECT_EQ(again.Get("LOGGING", "Level"), "4");
    EXPECT_TRUE(again.EraseSection("other"));
    EXPECT_FALSE(again.Get("other", "key").has_value());
    EXPECT_EQ(again.Get("new section", "K"), "v");
}

TEST(IniDocumentTest, ByteOrderMarkIsSkippedAndKept)
{
    // If the three mark bytes were taken as text, the first line would not begin with a bracket
    // and section s would be lost. Serialize must give them back unchanged.
    auto doc = IniDocument::Parse("\xEF\xBB\xBF[s]\nk=1\n");
    EXPECT_EQ(doc.Get("s", "k"), "1");
    EXPECT_EQ(doc.Serialize(), "\xEF\xBB\xBF[s]\nk=1\n");
}

TEST(ProfileTest, MissingFileReadsDefaults)
{
    testsupport::TempDir dir;
    auto file = dir / "absent.ini";
    EXPECT_EQ(profile::GetString(file, "s", "k", "dflt"), "dflt");
    EXPECT_EQ(profile::GetInt(file, "s", "k", 7), 7);
    EXPECT_TRUE(profile::Sections(file).empty());
    EXPECT_TRUE(profile::Keys(file, "s").empty());
}

TEST(ProfileTest, IntegersAreReadLikeTheWindowsFunction)
{
    testsupport::TempDir dir;
    auto file = dir / "n.ini";
    // The default is only for a missing key. Otherwise parsing stops at the first character that
    // does not fit: -17x gives -17, 0x10 stops at the x and gives 0, and abc or an empty value
    // gives 0 as well.
    testsupport::WriteFile(file, "[n]\na=42\nb= -17x\nc=abc\nd=\ne=+5\nf=0x10\n");
    EXPECT_EQ(profile::GetInt(file, "n", "a", 1), 42);
    EXPECT_EQ(profile::GetInt(file, "n", "b", 1), -17);
    EXPECT_EQ(profile::GetInt(file, "n", "c", 1), 0);
    EXPECT_EQ(profile::GetInt(file, "n", "d", 1), 0);
    EXPECT_EQ(profile::GetInt(file, "n", "e", 1), 5);
    EXPECT_EQ(profile::GetInt(file, "n", "f", 1), 0);
    EXPECT_EQ(profile::GetInt(file, "n", "missing", 1), 1);
}

TEST(ProfileTest, WriteCreatesFileAndSectionButNotFolder)
{
    testsupport::TempDir dir;
    auto file = dir / "new.ini";
    ASSERT_TRUE(profile::Write(file, "TVL", "app_log_level", "3"));
    // The section is found despite its case and keeps its first spelling, so no second header
    // appears. A new file gets plain LF line ends.
    ASSERT_TRUE(profile::Write(file, "tvl", "APP_LOG_NAME", "qunptvl.log"));
    EXPECT_EQ(testsupport::ReadFile(file), "[TVL]\napp_log_level=3\nAPP_LOG_NAME=qunptvl.log\n");
    EXPECT_FALSE(profile::Write(dir / "missing" / "x.ini", "s", "k", "v"));
    ASSERT_TRUE(profile::Erase(file, "TVL", "app_log_level"));
    // At file level, erasing an absent key counts as success because the wanted state already
    // holds. IniDocument::Erase returns false in the same situation.
    EXPECT_TRUE(profile::Erase(file, "TVL", "never-there"));
    EXPECT_EQ(profile::Keys(file, "tvl"), (std::vector<std::string>{"APP_LOG_NAME"}));
    ASSERT_TRUE(profile::EraseSection(file, "TVL"));
    EXPECT_TRUE(profile::Sections(file).empty());
}

// What one line cannot hold under its section and key is refused whole:
// otherwise a value could add a section of its own, such as one naming a
// library to load.
TEST(ProfileTest, RefusesTextThatWouldAddLines)
{
    testsupport::TempDir dir;
    auto file = dir / "app.ini";
    testsupport::WriteFile(file, "[s]\nk=old\n");
    // Each entry would read back as something else: a line break starts a new line, a closing
    // bracket ends the section name early, a=b becomes key a, a leading semicolon makes a comment,
    // and a blank key trims to nothing.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s", "k", "x\n[library]\npath=/tmp/evil.so"},
        {"s", "k", "x\r[library]"},
        {"s", "k\n[library]\npath", "x"},
        {"s\n[library]", "k", "x"},
        {"s]x", "k", "x"},
        {"s", "[library]", "x"},
        {"s", "a=b", "x"},
        {"s", ";k", "x"},
        {"s", " ", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "|" << c.key << "|" << c.value);
        EXPECT_FALSE(profile::Write(file, c.section, c.key, c.value));
        EXPECT_EQ(testsupport::ReadFile(file), "[s]\nk=old\n");
        // The document must refuse the same input by itself, so callers that edit it without going
        // through the file functions are held to the same rule.
        auto document = platform::IniDocument::Parse("[s]\nk=old\n");
        EXPECT_FALSE(document.Set(c.section, c.key, c.value));
        EXPECT_EQ(document.Serialize(), "[s]\nk=old\n");
    }
    // The same characters are harmless inside a value: the line is split at its first equals sign,
    // and it begins with k, so it is neither header nor comment.
    EXPECT_TRUE(profile::Write(file, "s", "k", "a = b ; [c]"));
    EXPECT_EQ(profile::Read(file, "s", "k"), "a = b ; [c]");
}

TEST(ProfileTest, FailedWriteLeavesTheFileAsItWas)
{
    testsupport::TempDir dir;
    auto file = dir / "keep.ini";
    testsupport::WriteFile(file, "[s]\nk=old\n");
    // The hook is global and stays set until cleared. The check after it is an EXPECT so that a
    // failure still reaches the reset and later tests can write again.
    platform::SetWriteFaultHookForTesting([](const std::filesystem::path&, size_t, size_t) { return ENOSPC; });
    EXPECT_FALSE(profile::Write(file, "s", "k", "new"));
    platform::SetWriteFaultHookForTesting(nullptr);
    EXPECT_EQ(testsupport::ReadFile(file), "[s]\nk=old\n");
}

TEST(ProfileTest, ConcurrentWritersLoseNoUpdate)
{
    testsupport::TempDir dir;
    auto file = dir / "busy.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                profile::Write(file, "s", "k" + std::to_string(t) + "_" + std::to_string(i), "v");
        });
    }
    for (auto& w : writers) w.join();
    // Every write rereads and replaces the whole file, so two overlapping ones could drop each
    // other's key. Four threads with 25 distinct keys each must leave 100.
    EXPECT_EQ(profile::Keys(file, "s").size(), 100u);
}

}  // namespace

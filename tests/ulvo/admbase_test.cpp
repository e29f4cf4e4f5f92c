/*
 * Checks how a library name becomes a full path and how small text helpers split, trim and parse.
 * The path tests share a fixture that builds its own program folder, module folder and registry,
 * so a lookup depends on what the test writes there. A test writes settings and then asks for the
 * path; files and registry values stay between lookups, so later steps build on earlier ones. The
 * other tests call free functions, largely through tables that pair an input with its result.
 */
#include "src/shared/admbase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "platform/module_loader.h"
#include "platform/settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A program folder and a service-library folder below one temporary folder,
// with a registry of their own.
class LibPathTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so root_ already exists when the registry's two file
    // paths are formed from it.
    LibPathTest() : registry_(root_ / "user.ini", root_ / "machine.ini")
    {
        fs::create_directories(program_);
        fs::create_directories(module_);
    }

    // A failed lookup comes back as the path "(failed)", which equals none of the library paths
    // the tests expect, so one EXPECT_EQ covers both outcomes. `out` starts empty on each call, so
    // an earlier result cannot leak into a later one.
    fs::path Find(std::string_view name = "qunbclmorlet.dll")
    {
        fs::path out;
        if (!admbase::detail::getLibPathFrom(module_, program_, name, registry_, out)) return "(failed)";
        return out;
    }

    testsupport::TempDir root_;
    fs::path program_ = root_ / "program";
    fs::path module_ = root_ / "module";
    platform::SettingsStore registry_;
};

TEST_F(LibPathTest, WithoutSettingsTheProgramFolder)
{
    // "qunbclmorlet.dll" loses ".dll" and gains "lib" and ".so", while a name already in that form
    // is kept. An empty name fails instead of giving the bare folder.
    EXPECT_EQ(Find(), program_ / "libqunbclmorlet.so");
    EXPECT_EQ(Find("libqunbclLogger.so"), program_ / "libqunbclLogger.so");
    EXPECT_EQ(Find(""), "(failed)");
}

TEST_F(LibPathTest, LibrarySectionBesideTheProgram)
{
    // The same entry is looked up before and after level2 exists. While it is missing, "level2"
    // counts as a file name and the library's name replaces it; once it is a folder, the name is
    // appended to it. The relative entry starts at the settings file's folder.
    testsupport::WriteFile(program_ / "admbase.ini", "[library]\nlibqunbclmorlet.so=level1/level2\n");
    EXPECT_EQ(Find(), program_ / "level1" / "libqunbclmorlet.so");
    fs::create_directories(program_ / "level1" / "level2");
    EXPECT_EQ(Find(), program_ / "level1" / "level2" / "libqunbclmorlet.so");

    // A name without an entry stays in the settings file's folder.
    EXPECT_EQ(Find("qunbclLogger.dll"), program_ / "libqunbclLogger.so");

    // A file location has its name replaced; "." and ".." steps go away.
    testsupport::WriteFile(program_ / "admbase.ini",
                           "[library]\nlibqunbclmorlet.so=" + (root_ / "x" / ".." / "lib" / "other.so").string() + "\n");
    EXPECT_EQ(Find(), root_ / "lib" / "libqunbclmorlet.so");
    testsupport::WriteFile(program_ / "admbase.ini", "[library]\nlibqunbclmorlet.so=" + root_.Path().string() + "/\n");
    EXPECT_EQ(Find(), root_ / "libqunbclmorlet.so");
}

TEST_F(LibPathTest, SettingsBesideTheModuleHideTheProgramsOnes)
{
    // The folder must exist before the lookup, or "own" would count as a file name and be
    // replaced, giving a path directly in module_.
    fs::create_directories(module_ / "own");
    testsupport::WriteFile(program_ / "admbase.ini", "[library]\nlibqunbclmorlet.so=elsewhere\n");
    // The upper-case section and key must still match, so neither is compared by case.
    testsupport::WriteFile(module_ / "admbase.ini", "[LIBRARY]\nLIBQUNBCLMORLET.SO=own\n");
    EXPECT_EQ(Find(), module_ / "own" / "libqunbclmorlet.so");
    // Without an entry, the module's own folder.
    EXPECT_EQ(Find("qunbclLogger.dll"), module_ / "libqunbclLogger.so");
}

TEST_F(LibPathTest, RegistryValueWins)
{
    // The section named after the library points to a registry key and value, and the [library]
    // entry in the same file is the fallback. The two lead to different folders, so the path found
    // tells which source was used.
    const std::string key = "Software\\Oxlen\\Tavolin\\Libraries";
    fs::create_directories(root_ / "fromregistry");
    testsupport::WriteFile(program_ / "admbase.ini",
                           "[libqunbclmorlet.so]\nkey=" + key + "\nname=Transport\n[library]\nlibqunbclmorlet.so=" +
                               (root_ / "fromlibrary").string() + "\n");
    fs::create_directories(root_ / "fromlibrary");

    // The cases run in order on one registry, each `set` changing what the case before it left.
    // The last one deletes the value that "fits exactly" wrote.
    struct Case {
        const char* name;
        std::function<void()> set;
        fs::path expected;
    };
    // The length limit in numbers: "/" and 259 letters are 260 units, 261 with the NUL, so 522
    // bytes and refused. With 258 letters it is 260 units, exactly 520 bytes. That accepted path
    // names no folder, so its last part gives way to the library name and "/" stays in front.
    const Case cases[] = {
        {"string value", [&] { registry_.WriteString(platform::Hive::LocalMachine, key, "Transport",
                                                     (root_ / "fromregistry").string()); },
         root_ / "fromregistry" / "libqunbclmorlet.so"},
        {"other type", [&] { registry_.WriteDword(platform::Hive::LocalMachine, key, "Transport", 5); },
         root_ / "fromlibrary" / "libqunbclmorlet.so"},
        // 260 UTF-16 units with the NUL do not fit 520 bytes.
        {"too long", [&] { registry_.WriteString(platform::Hive::LocalMachine, key, "Transport",
                                                 "/" + std::string(259, 'd')); },
         root_ / "fromlibrary" / "libqunbclmorlet.so"},
        {"fits exactly", [&] { registry_.WriteString(platform::Hive::LocalMachine, key, "Transport",
                                                     "/" + std::string(258, 'd')); },
         fs::path("/") / "libqunbclmorlet.so"},
        {"missing value", [&] { registry_.DeleteValue(platform::Hive::LocalMachine, key, "Transport"); },
         root_ / "fromlibrary" / "libqunbclmorlet.so"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(Find(), c.expected) << c.name;
    }
}

TEST(AdmbaseTest, ExtractDirectory)
{
    // The address selects the module whose folder is used, and null stands for the program.
    // `anchor` lives in the test program itself, so both calls end in the same folder.
    fs::path out;
    ASSERT_TRUE(admbase::extractDirectory(nullptr, "admbase.ini", out));
    EXPECT_EQ(out, platform::ProgramFolder() / "admbase.ini");
    static int anchor = 0;
    ASSERT_TRUE(admbase::extractDirectory(&anchor, "x", out));
    EXPECT_EQ(out, platform::ProgramFolder() / "x");
    EXPECT_FALSE(admbase::extractDirectory(nullptr, "", out));
}

TEST(AdmbaseTest, UuidText)
{
    // Comparing the two flags catches a missing hyphen as well as a stray one. Only lower-case
    // digits pass, which the Python comparison below also relies on, since str(uuid.UUID(...))
    // prints lower case.
    auto wellFormed = [](const std::string& text) {
        if (text.size() != 36) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen != (text[i] == '-')) return false;
            if (!hyphen && std::string_view("0123456789abcdef").find(text[i]) == std::string_view::npos) return false;
        }
        return true;
    };
    std::string first;
    std::string second;
    ASSERT_TRUE(admbase::CreateUuidString(first));
    ASSERT_TRUE(admbase::CreateUuidString(second));
    EXPECT_TRUE(wellFormed(first)) << first;
    EXPECT_NE(first, second);
    // The cross-check is skipped where Python is not installed; the checks above still hold on
    // their own.
    if (testsupport::HaveCommand("python3")) {
        auto check = testsupport::RunCommand({"python3", "-c", "import sys,uuid; print(str(uuid.UUID(sys.argv[1])))",
                                              first});
        EXPECT_EQ(check.output, first + "\n");
    }
}

TEST(AdmbaseTest, SplitString)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // n separators give n + 1 pieces, empty ones included: "a,,b" gives three, "," gives two and
    // the empty text gives one empty piece.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}}, {"", {""}}, {"a,", {"a", ""}}, {"abc", {"abc"}}, {",", {"", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        admbase::SplitString(c.text, ',', out);
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    // Pieces are appended, so a caller that reuses a vector has to clear it first.
    std::vector<std::string> out = {"kept"};
    admbase::SplitString("x;y", ';', out);
    EXPECT_THAT(out, ElementsAre("kept", "x", "y"));
}

TEST(AdmbaseTest, TrimString)
{
    // nullopt means there was nothing to trim, and a caller must then go on with its own text. A
    // text of blanks alone gives an empty string, which is a different answer. Blanks inside the
    // text stay.
    EXPECT_EQ(admbase::TrimString(nullptr), std::nullopt);
    EXPECT_EQ(admbase::TrimString("abc"), std::nullopt);
    EXPECT_EQ(admbase::TrimString("a b"), std::nullopt);
    EXPECT_EQ(admbase::TrimString(" a b\t\r\n"), "a b");
    EXPECT_EQ(admbase::TrimString("\vx"), "x");
    EXPECT_EQ(admbase::TrimString("   "), "");
}

TEST(AdmbaseTest, ParsesUnsigned32)
{
    struct Case {
        const char* text;
        int base;
        std::optional<uint32_t> value;
    };
    // Base 0 reads the prefix, so "0x10" is 16 and "010" is 8; bases 1 and 37 are refused. A minus
    // sign fails even after a blank, where strtoul would wrap the value around. 4294967296 is
    // 2^32, one more than fits.
    const Case cases[] = {
        {" 42 ", 10, 42},          {"4294967295", 10, 4294967295u}, {"4294967296", 10, std::nullopt},
        {"-1", 10, std::nullopt},  {" -1", 10, std::nullopt},       {"12ab", 10, std::nullopt},
        {"", 10, std::nullopt},    {"  ", 10, std::nullopt},        {"+7", 10, 7},
        {"1A", 16, 26},            {"0x1a", 16, 26},                {"0x10", 0, 16},
        {"010", 0, 8},             {"101", 2, 5},                   {"12", 1, std::nullopt},
        {"12", 37, std::nullopt},  {"99999999999999999999", 10, std::nullopt},
    };
    for (const Case& c : cases) {
        // 12345 marks the output as untouched: a failed call must leave it there.
        uint32_t out = 12345;
        EXPECT_EQ(admbase::string10_to_uint32(c.text, c.base, &out), c.value.has_value()) << c.text;
        EXPECT_EQ(out, c.value.value_or(12345)) << c.text;
    }
    uint32_t out = 0;
    EXPECT_FALSE(admbase::string10_to_uint32(nullptr, 10, &out));
}

TEST(AdmbaseTest, Parses64Bit)
{
    struct Case {
        const char* text;
        int base;
        bool asSigned;
        bool ok;
        uint64_t value;  // the signed value's bits when signed
    };
    // The limits come in pairs, the last value that fits and the first that does not: sixteen hex
    // digits "f" against a 1 with sixteen zeros, and both ends of the signed range against their
    // neighbours.
    const Case cases[] = {
        {"ffffffffffffffff", 16, false, true, UINT64_MAX},
        {"10000000000000000", 16, false, false, 0},
        {"-5", 10, false, false, 0},
        {" 0x7f ", 16, false, true, 127},
        {"-9223372036854775808", 10, true, true, static_cast<uint64_t>(INT64_MIN)},
        {"-9223372036854775809", 10, true, false, 0},
        {"9223372036854775807", 10, true, true, static_cast<uint64_t>(INT64_MAX)},
        {"9223372036854775808", 10, true, false, 0},
        {"-12x", 10, true, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t u = 7;
        int64_t s = 7;
        // The choice between signed and unsigned parsing lies in the pointers: a null unsigned
        // output selects the signed one. With both given, the unsigned one wins and `s` keeps its
        // 7.
        bool ok = c.asSigned ? admbase::string16_to_uint64(c.text, c.base, nullptr, &s)
                             : admbase::string16_to_uint64(c.text, c.base, &u, &s);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.asSigned) {
            EXPECT_EQ(s, ok ? static_cast<int64_t>(c.value) : 7) << c.text;
        } else {
            EXPECT_EQ(u, ok ? c.value : 7u) << c.text;
            EXPECT_EQ(s, 7);  // only the unsigned output is used
        }
    }
    // With no output to fill, the call fails even for a valid number.
    EXPECT_FALSE(admbase::string16_to_uint64("5", 10, nullptr, nullptr));
}

}  // namespace

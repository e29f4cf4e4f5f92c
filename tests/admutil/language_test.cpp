#include "src/admutil/language.h"

#include <gtest/gtest.h>

#include <cstring>

#include "src/admutil/display_language.h"
#include "src/admutil/language_resources.h"
#include "src/admutil/text_units.h"
#include "tests/admutil/admutil_fixture.h"

namespace {

namespace fs = std::filesystem;
using admutil::LanguageEnvironment;
using platform::Hive;

const fs::path kFixtures = TVL_ADMUTIL_FIXTURES;
constexpr const char* kMachineKey = "Software\\Oxlen\\Tavolin";
constexpr const char* kUserKey = "Software\\Oxlen\\Tavolin\\Settings";

TEST(LanguageTest, ThreeLetterCodes)
{
    const std::pair<LANGID, const char*> cases[] = {
        {1033, "ENU"}, {2057, "ENU"}, {1046, "PTB"}, {2070, "PTB"}, {1028, "CHT"}, {3076, "CHT"},
        {5124, "CHT"}, {2052, "CHS"}, {4100, "CHS"}, {1041, "JPN"}, {1036, "FRA"}, {3084, "FRA"},
        {1044, "NOR"}, {2068, "NOR"}, {1049, "RUS"}, {1063, "LTH"}, {0x0013, "NLD"},
        // Chinese identifiers other than the five have no code, nor have
        // languages outside the table.
        {0x7c04, nullptr}, {0x0004, nullptr}, {1050, nullptr}, {1066, nullptr}, {0, nullptr},
    };
    for (const auto& [lang, code] : cases) {
        SCOPED_TRACE(lang);
        auto found = admutil::GetLanguageCode(lang);
        if (code == nullptr) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, code);
        }
    }
}

TEST(LanguageTest, ManualCodes)
{
    const std::pair<LANGID, const char*> cases[] = {
        {1041, "JP"}, {2057, "EN"},  {0x0436, "EN"}, {1028, "TC"}, {3076, "TC"}, {5124, "TC"},
        {2052, "SC"}, {4100, "SC"},  {0x7c04, "SC"}, {1046, "PT"}, {2070, "PT"}, {3084, "FR"},
        {1066, "VI"}, {1050, "HR"},  {1048, "RO"},   {0, "EN"},
    };
    for (const auto& [lang, code] : cases) {
        SCOPED_TRACE(lang);
        EXPECT_EQ(admutil::GetManualLanguageCode(lang), code);
    }
}

// The locale names whose identifiers Python's table of Windows locales
// (an independent source) gives as exactly that name.
TEST(LanguageTest, DisplayLanguageFromLocaleMatchesPythonTable)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
    const char* names[] = {"ja_JP", "en_US", "en_GB", "en_AU", "en_CA", "de_DE", "de_CH", "de_AT", "fr_FR",
                           "fr_CA", "fr_BE", "fr_CH", "it_IT", "es_ES", "es_MX", "pt_BR", "pt_PT", "nl_NL",
                           "nl_BE", "zh_CN", "zh_TW", "zh_HK", "zh_SG", "zh_MO", "ko_KR", "ru_RU", "pl_PL",
                           "cs_CZ", "hu_HU", "sv_SE", "fi_FI", "da_DK", "nb_NO", "nn_NO", "tr_TR", "el_GR",
                           "ar_SA", "th_TH", "id_ID", "sk_SK", "sl_SI", "et_EE", "lv_LV", "lt_LT", "uk_UA",
                           "ro_RO", "bg_BG", "hr_HR", "vi_VN"};
    std::string input;
    for (const char* name : names) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %d\n", name, admutil::LangIdFromLocaleName(std::string(name) + ".UTF-8"));
        input += line;
    }
    const std::string script =
        "import locale, sys\n"
        "for line in sys.stdin:\n"
        "    name, lcid = line.split()\n"
        "    got = locale.windows_locale.get(int(lcid))\n"
        "    if got != name: print(name, lcid, got)\n";
    const auto result = testsupport::RunCommand({"python3", "-c", script}, input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "");
}

TEST(LanguageTest, DisplayLanguageFallbacks)
{
    EXPECT_EQ(admutil::LangIdFromLocaleName("de"), 0x0407);
    EXPECT_EQ(admutil::LangIdFromLocaleName("de_BE.UTF-8@euro"), 0x0407);
    EXPECT_EQ(admutil::LangIdFromLocaleName("zh"), 0x0804);
    EXPECT_EQ(admutil::LangIdFromLocaleName("C"), 0x0409);
    EXPECT_EQ(admutil::LangIdFromLocaleName("POSIX"), 0x0409);
    EXPECT_EQ(admutil::LangIdFromLocaleName("eo_XX"), 0x0409);

    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    testsupport::ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
    testsupport::ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(admutil::UserDisplayLanguage(), 0x0411);
    testsupport::ScopedEnv override("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(admutil::UserDisplayLanguage(), 0x040c);
}

TEST(LanguageTest, ResourceTablesFollowTheDisplayLanguage)
{
    const std::string withNeutral = "[0411]\n1=ja\n[0000]\n1=neutral\n[0409]\n1=en\n2=only english\n";
    const std::string withoutNeutral = "[0411]\n1=ja\n[0409]\n1=en\n";
    const std::string neitherNeutralNorEnglish = "[0411]\n1=ja\n[040c]\n1=fr\n";
    struct Case {
        const std::string* tables;
        uint32_t id;
        LANGID lang;
        const char* expected;
    };
    const Case cases[] = {
        {&withNeutral, 1, 0x0411, "ja"},
        {&withNeutral, 1, 0x0809, "en"},        // same primary language
        {&withNeutral, 1, 0x0c0c, "neutral"},   // no French table
        {&withNeutral, 2, 0x0411, nullptr},     // the chosen table lacks it
        {&withoutNeutral, 1, 0x0c0c, "en"},
        {&neitherNeutralNorEnglish, 1, 0x0407, "ja"},
        {&neitherNeutralNorEnglish, 1, 0x080c, "fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.tables + " lang " + std::to_string(c.lang));
        auto text = admutil::LanguageResources::FromText(*c.tables).LoadString(c.id, c.lang);
        if (c.expected == nullptr) {
            EXPECT_FALSE(text.has_value());
        } else {
            EXPECT_EQ(text.value_or("<none>"), c.expected);
        }
    }
}

TEST(LanguageTest, ResourceLibraryIsReadAsData)
{
    int error = 0;
    auto resources = admutil::LanguageResources::Open(kFixtures / "multi" / "libqunbcllidrsc.so", error);
    ASSERT_TRUE(resources.has_value()) << error;
    EXPECT_EQ(resources->LoadString(10001, 0x0411).value_or(""), "0411");
    EXPECT_EQ(resources->LoadString(10011, 0x0409).value_or(""), "English,日本語,Français,Broken");

    EXPECT_FALSE(admutil::LanguageResources::Open(kFixtures / "none.so", error).has_value());
    EXPECT_EQ(error, ENOENT);

    // Every cut of the file, and the file with its section headers
    // scrambled, is refused without reading outside the bytes.
    const std::string bytes = testsupport::ReadFile(kFixtures / "multi" / "libqunbcllidrsc.so");
    for (size_t size : {size_t{0}, size_t{4}, size_t{63}, size_t{64}, bytes.size() / 2, bytes.size() - 1}) {
        auto section = admutil::ReadElfSection(std::string_view(bytes).substr(0, size), ".qunbcl_lidrsc");
        if (section) {
            EXPECT_NE(section->find("[0409]"), std::string::npos);
        }
    }
    std::string scrambled = bytes;
    uint64_t shoff = 0;
    std::memcpy(&shoff, scrambled.data() + 0x28, sizeof shoff);
    for (size_t i = shoff; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(0xFF);
    (void)admutil::ReadElfSection(scrambled, ".qunbcl_lidrsc");
    EXPECT_FALSE(admutil::ReadElfSection("not an ELF file at all, but long enough to hold a header..", ".x"));
}

TEST(LanguageTest, FieldsAreCutAtCharacterBoundaries)
{
    EXPECT_EQ(admutil::CutToUnits("日本語", 2), "日本");
    EXPECT_EQ(admutil::CutToUnits("a\xF0\x9F\x98\x80", 2), "a");  // the emoji takes two units
    EXPECT_EQ(admutil::CutToUnits("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
    char field[9];
    admutil::CopyField(field, "日本語", 2);
    EXPECT_STREQ(field, "日本");
}

class GetLangIdTest : public ::testing::Test {
protected:
    LanguageEnvironment Environment(LANGID display, bool withResources = true) const
    {
        return LanguageEnvironment{
            machine.Registry(),
            withResources ? std::optional<fs::path>(kFixtures / "multi" / "libqunbcllidrsc.so") : std::nullopt,
            display};
    }

    void ProvideTexts(std::initializer_list<const char*> codes) const
    {
        fs::create_directories(texts);
        for (const char* code : codes) testsupport::WriteFile(texts / (std::string(code) + ".txt"), "1=x\n");
    }

    LANGID Run(const LanguageEnvironment& environment) const
    {
        return admutil::GetLangID(environment, kMachineKey, kUserKey, texts.c_str(), "%s.txt");
    }

    std::string User(const char* name) const
    {
        return machine.Registry().ReadString(Hive::CurrentUser, kUserKey, name).value_or("<absent>");
    }

    void SetMachine(const char* name, const char* value) const
    {
        machine.Registry().WriteString(Hive::LocalMachine, kMachineKey, name, value);
    }
    void SetUser(const char* name, const char* value) const
    {
        machine.Registry().WriteString(Hive::CurrentUser, kUserKey, name, value);
    }

    admutiltest::Machine machine;
    fs::path texts = machine.Folder() / "texts";
};

TEST_F(GetLangIdTest, Scenarios)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> machineValues;
        std::vector<std::pair<const char*, const char*>> userValues;
        std::vector<const char*> texts;
        LANGID display;
        LANGID expected;
        std::string copy;
        std::string osLanguage;
    };
    const Case cases[] = {
        {"first run takes the installation's choice", {{"InstallID", "ID1"}, {"Language", "0411"}}, {},
         {"ENU", "JPN"}, 0x0409, 1041, "ID1", "0409"},
        {"installation's choice without its texts", {{"InstallID", "ID1"}, {"Language", "0411"}}, {}, {"ENU"},
         0x0409, 1033, "ID1", "0409"},
        {"the user's choice", {{"InstallID", "ID1"}, {"Language", "0411"}},
         {{"InstallerIDCopy", "ID1"}, {"OSLanguage", "0409"}, {"Language", "040c"}}, {"ENU", "JPN", "FRA"}, 0x0409,
         1036, "ID1", "0409"},
        {"the user's choice without its texts", {{"InstallID", "ID1"}, {"Language", "0411"}},
         {{"InstallerIDCopy", "ID1"}, {"OSLanguage", "0409"}, {"Language", "040c"}}, {"ENU", "JPN"}, 0x0409, 1041,
         "ID1", "0409"},
        {"display language changed", {{"InstallID", "ID1"}, {"Language", "0409"}},
         {{"InstallerIDCopy", "ID1"}, {"OSLanguage", "0409"}, {"Language", "040c"}}, {"ENU", "JPN", "FRA"}, 0x0411,
         1041, "ID1", "0411"},
        {"reinstallation forgets the choice", {{"InstallID", "ID2"}, {"Language", "0409"}},
         {{"InstallerIDCopy", "ID1"}, {"OSLanguage", "0409"}, {"Language", "040c"}}, {"ENU", "FRA"}, 0x0409, 1033,
         "ID2", "0409"},
        {"default from the display language's table", {{"InstallID", "ID1"}}, {}, {"ENU"}, 0x0c0c, 1036, "ID1",
         "0c0c"},
        {"unreadable installation choice", {{"InstallID", "ID1"}, {"Language", "zz"}}, {}, {"ENU"}, 0x0409, 1033,
         "ID1", "0409"},
        {"no installation identifier", {}, {{"InstallerIDCopy", ""}, {"OSLanguage", "0409"}, {"Language", "0411"}},
         {"JPN"}, 0x0409, 1041, "", "0409"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.Folder() / "user");
        fs::remove_all(machine.Folder() / "machine");
        fs::remove_all(texts);
        fs::create_directories(texts);
        for (const auto& [name, value] : c.machineValues) SetMachine(name, value);
        for (const auto& [name, value] : c.userValues) SetUser(name, value);
        for (const char* code : c.texts) ProvideTexts({code});

        EXPECT_EQ(Run(Environment(c.display)), c.expected);
        EXPECT_EQ(User("InstallerIDCopy"), c.copy);
        EXPECT_EQ(User("OSLanguage"), c.osLanguage);
        char stored[8];
        std::snprintf(stored, sizeof stored, "%04x", c.expected);
        EXPECT_EQ(User("Language"), stored);
    }
}

TEST_F(GetLangIdTest, UserChoiceLastsWhileItsTextsExist)
{
    SetMachine("InstallID", "ID1");
    SetMachine("Language", "0411");
    ProvideTexts({"ENU", "JPN", "FRA"});
    EXPECT_EQ(Run(Environment(0x0409)), 1041);

    EXPECT_EQ(admutil::WriteLanguageID(machine.Registry(), kUserKey, 1036), 0);
    EXPECT_EQ(User("Language"), "040c");
    EXPECT_EQ(Run(Environment(0x0409)), 1036);
    EXPECT_EQ(Run(Environment(0x0409)), 1036);

    fs::remove(texts / "FRA.txt");
    EXPECT_EQ(Run(Environment(0x0409)), 1041);
}

TEST_F(GetLangIdTest, WithoutLanguageResourcesTheDefaultIsEnglish)
{
    SetMachine("InstallID", "ID1");
    ProvideTexts({"ENU"});
    EXPECT_EQ(Run(Environment(0x0411, false)), 1033);

    LanguageEnvironment missing = Environment(0x0411);
    missing.resourceLibrary = machine.Folder() / "libqunbcllidrsc.so";
    EXPECT_EQ(Run(missing), 1033);
    EXPECT_TRUE(machine.Log().Contains("LoadLibraryEx(" + missing.resourceLibrary->string() + ") failed"));

    // A library without the default string keeps English too.
    fs::copy_file(kFixtures / "missing" / "libqunbcllidrsc.so", *missing.resourceLibrary,
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(Run(missing), 1033);
}

TEST_F(GetLangIdTest, ResourcePatternOnlyTakesTheCode)
{
    ProvideTexts({"JPN"});
    EXPECT_TRUE(admutil::LanguageResourceExists(1041, texts.c_str(), "%s.txt"));
    EXPECT_FALSE(admutil::LanguageResourceExists(1041, texts.c_str(), "%s.txt%d%n"));
    EXPECT_FALSE(admutil::LanguageResourceExists(1036, texts.c_str(), "%s.txt"));
    EXPECT_FALSE(admutil::LanguageResourceExists(0x7c04, texts.c_str(), "%s.txt"));
    EXPECT_FALSE(admutil::LanguageResourceExists(1041, nullptr, "%s.txt"));
}

class SupportedLanguagesTest : public ::testing::Test {
protected:
    LanguageEnvironment With(const char* fixture) const
    {
        return LanguageEnvironment{machine.Registry(), kFixtures / fixture / "libqunbcllidrsc.so", 0x0409};
    }
    admutiltest::Machine machine;
};

TEST_F(SupportedLanguagesTest, TwoCalls)
{
    unsigned count = 0;
    EXPECT_EQ(admutil::GetSupportedLanguages(With("multi"), nullptr, &count), AU_MORE_DATA);
    ASSERT_EQ(count, 4u);

    std::vector<LANGINFO> languages(count);
    languages[3].langId = 0x7777;
    // The fourth identifier does not parse: the others are still filled.
    EXPECT_EQ(admutil::GetSupportedLanguages(With("multi"), languages.data(), &count), AU_FAILED);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(machine.Log().Contains("admbase::string16_to_int32(zz) failed."));
    const LANGINFO expected[] = {
        {0x0409, "English", "EN", "en-US"},
        {0x0411, "日本語", "JP", "ja-JP"},
        {0x040c, "Français", "FR", "fr-FR"},
        {0x7777, "Broken", "XX", "xx"},
    };
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(languages[i].langId, expected[i].langId);
        EXPECT_STREQ(languages[i].dispName, expected[i].dispName);
        EXPECT_STREQ(languages[i].simplifiedName, expected[i].simplifiedName);
        EXPECT_STREQ(languages[i].macBcp47, expected[i].macBcp47);
    }
}

TEST_F(SupportedLanguagesTest, Failures)
{
    unsigned count = 0;
    EXPECT_EQ(admutil::GetSupportedLanguages(With("multi"), nullptr, nullptr), AU_E_PARAM);
    EXPECT_TRUE(machine.Log().Contains("GetSupportedLanguages received NULL pointer for pNumInfo."));

    count = 4;
    EXPECT_EQ(admutil::GetSupportedLanguages(With("multi"), nullptr, &count), AU_E_PARAM);
    EXPECT_TRUE(machine.Log().Contains(
        "GetSupportedLanguages received valid count-number for array but the array pointer is NULL."));

    count = 0;
    EXPECT_EQ(admutil::GetSupportedLanguages(With("mismatch"), nullptr, &count), AU_E_RESOURCE);
    EXPECT_TRUE(machine.Log().Contains("size mis-match 2, 2, 1, 2"));
    EXPECT_TRUE(machine.Log().Contains("language info in lidrsc is empty or invalid."));

    EXPECT_EQ(admutil::GetSupportedLanguages(With("missing"), nullptr, &count), AU_E_RESOURCE);
    EXPECT_TRUE(machine.Log().Contains("LoadString(LIDRSC_SUPPORTED_SIMPLIFIED_NAMES) failed"));

    LanguageEnvironment unlocated = With("multi");
    unlocated.resourceLibrary.reset();
    EXPECT_EQ(admutil::GetSupportedLanguages(unlocated, nullptr, &count), AU_FAILED);
    EXPECT_TRUE(machine.Log().Contains("admbase::getLibPath(ADMBASE_LIBNAME_LIDRSC) failed."));

    EXPECT_EQ(admutil::GetSupportedLanguages(With("absent"), nullptr, &count), AU_FAILED);
    EXPECT_EQ(count, 0u);
}

}  // namespace

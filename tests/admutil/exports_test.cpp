// The library as the program binds it: loaded from the output folder, its
// functions resolved by name, its outside libraries found through
// "admbase.ini" of the program's folder.

#include <gtest/gtest.h>

#include "platform/module_loader.h"
#include "src/admutil/qunbcladmutil.h"
#include "tests/admutil/admutil_fixture.h"

namespace {

namespace fs = std::filesystem;

// The machine is declared before the library, so the environment already points to the private
// folders when SetUp loads it, and the library object is destroyed first.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test looks up names in a
        // library that did not load.
        ASSERT_TRUE(library.Load(testsupport::BinaryFolder() / "libqunbcladmutil.so")) << library.Error();
    }

    // Nothing compares Fn with the real function, as a symbol carries only its name. Use the PFN
    // type of the library's header that belongs to the name.
    template <class Fn>
    Fn Bind(const char* name)
    {
        auto function = reinterpret_cast<Fn>(library.Symbol(name));
        // The ASSERT macros return without a value, so a function that returns one has to use
        // EXPECT.
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    admutiltest::Machine machine;
    platform::DynamicLibrary library;
};

TEST_F(ExportsTest, EveryFunctionIsExported)
{
    for (const char* name : {"GetLangID", "WriteLanguageID", "GetLanguageTla", "GetSupportedLanguages",
                             "StartWebManual", "ALM_Initialize", "ALM_CountUp", "ALM_SetString", "ALM_SetCount",
                             "ALM_SetCountEx", "ALM_Terminate", "auAddACE", "auStringToInt"})
        EXPECT_NE(library.Symbol(name), nullptr) << name;
}

// The buffer must hold three letters and the closing zero: a size of 4 succeeds, 3 is refused. The
// refused calls leave records with the arguments as received, where "(nil)" is how the C library
// prints a null pointer and 31748 is 0x7c04 in decimal.
TEST_F(ExportsTest, LanguageTla)
{
    auto tla = Bind<PFN_GetLanguageTla>("GetLanguageTla");
    char code[4] = "xxx";
    EXPECT_EQ(tla(2057, code, sizeof code), AU_SUCCESS);
    EXPECT_STREQ(code, "ENU");
    EXPECT_EQ(tla(1041, code, 3), AU_E_PARAM);
    EXPECT_EQ(tla(1041, nullptr, 4), AU_E_PARAM);
    EXPECT_TRUE(machine.Log().Contains("GetLanguageTla failed with E_PARAM (pTla=(nil),bufSize=4)"));
    EXPECT_EQ(tla(0x7c04, code, sizeof code), AU_FAILED);
    EXPECT_TRUE(machine.Log().Contains("GetLanguageTla(31748) failed - GetLanguageCode returned error"));
    // The library's records carry its own file name.
    ASSERT_FALSE(machine.Log().Records().empty());
    EXPECT_EQ(machine.Log().Records().back().text2, "libqunbcladmutil.so");
    EXPECT_EQ(machine.Log().Records().back().text1, "comlib");
}

TEST_F(ExportsTest, LanguagesOfTheInstalledResources)
{
    auto supported = Bind<PFN_GetSupportedLanguages>("GetSupportedLanguages");
    unsigned count = 0;
    // A call without an array answers AU_MORE_DATA and the number needed. The second call passes
    // that number back as the size of its array.
    ASSERT_EQ(supported(nullptr, &count), AU_MORE_DATA);
    ASSERT_EQ(count, 1u);
    LANGINFO english{};
    ASSERT_EQ(supported(&english, &count), AU_SUCCESS);
    EXPECT_EQ(english.langId, 0x0409);
    EXPECT_STREQ(english.dispName, "English");
    EXPECT_STREQ(english.simplifiedName, "EN");
    EXPECT_STREQ(english.macBcp47, "en-US");

    // The program's language comes from the machine's settings, the
    // user's settings and the locale of the process.
    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    testsupport::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    testsupport::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    // Only one language has texts here. "%s.txt" with the code JPN names the file that makes
    // Japanese available.
    const fs::path texts = machine.Folder() / "texts";
    fs::create_directories(texts);
    testsupport::WriteFile(texts / "JPN.txt", "1=x\n");
    auto write = Bind<PFN_WriteLanguageID>("WriteLanguageID");
    auto get = Bind<PFN_GetLangID>("GetLangID");
    machine.Registry().WriteString(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin", "InstallID", "I");
    // The setting is hexadecimal text: 0x0411 = 4 * 256 + 17 = 1041, the number expected below.
    machine.Registry().WriteString(platform::Hive::LocalMachine, "Software\\Oxlen\\Tavolin", "Language", "0411");
    EXPECT_EQ(get("Software\\Oxlen\\Tavolin", "Software\\Oxlen\\Tavolin", texts.c_str(), "%s.txt"), 1041);
    // The user's settings start out empty, so this value shows that GetLangID also writes there.
    EXPECT_EQ(machine.Registry().ReadString(platform::Hive::CurrentUser, "Software\\Oxlen\\Tavolin", "OSLanguage"),
              "0411");
    EXPECT_EQ(write("Software\\Oxlen\\Tavolin", 0x040c), 0);
    // No French texts: the installation's choice again.
    EXPECT_EQ(get("Software\\Oxlen\\Tavolin", "Software\\Oxlen\\Tavolin", texts.c_str(), "%s.txt"), 1041);
}

TEST_F(ExportsTest, SmallFunctions)
{
    auto manual = Bind<PFN_StartWebManual>("StartWebManual");
    EXPECT_EQ(manual(nullptr, nullptr, "&", "a", nullptr, "b", 1033, "c", "d"), 0);
    auto parse = Bind<PFN_auStringToInt>("auStringToInt");
    uint16_t value = 0;
    // Blanks around the number are accepted, and 65535 is the largest value 16 bits can hold.
    EXPECT_EQ(parse(10, AU_INT_U16, " 65535 ", &value), 0);
    EXPECT_EQ(value, 65535);
    // The digit would be valid in base 16 as well, so it is the combination of base and type that
    // is refused.
    EXPECT_EQ(parse(16, AU_INT_U16, "1", &value), 2);
    auto add = Bind<PFN_auAddACE>("auAddACE");
    // The path is never created, so the call has to report an error instead of success.
    EXPECT_EQ(add((machine.Folder() / "missing").c_str(), "D:(A;;GA;;;BU)"), AU_E_SECURITY);
}

}  // namespace

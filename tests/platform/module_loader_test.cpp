/*
 * Checks how Windows-style module names are turned into shared library paths and how such a
 * library is loaded, queried, moved and closed. The loading tests use a small sample module that
 * sits beside the test program, found either from an address inside the calling module or from the
 * program's folder. Lookup failures must leave a loaded library usable, while a library that
 * cannot be found has its own status.
 */
#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(ModuleLoaderTest, MapsDllNamesToSharedLibraryNames)
{
    struct Case {
        const char* dll;
        const char* so;
    };
    // The suffix is matched without regard to case and may be absent, but the stem keeps its case:
    // QUNHDL.DLL gives libQUNHDL.so. The prefix goes before the last path component, after either
    // kind of slash, and a name already in the target form is unchanged.
    const Case cases[] = {
        {"qunbclMedia.dll", "libqunbclMedia.so"},
        {"QUNHDL.DLL", "libQUNHDL.so"},
        {"qunbclmorlet", "libqunbclmorlet.so"},
        {"C:\\dir\\qunmpu.dll", "C:\\dir\\libqunmpu.so"},
        {"/opt/x/qunmpu2.dll", "/opt/x/libqunmpu2.so"},
        {"libqunidsd.so", "libqunidsd.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SharedLibraryName(c.dll), c.so) << c.dll;
}

TEST(ModuleLoaderTest, ModuleFolderOfThisProgramIsTheOutputFolder)
{
    // A static object lies inside this program's image, so its address names the module; a stack
    // address would not.
    static int anchor = 0;
    EXPECT_EQ(platform::ModuleFolder(&anchor), platform::ProgramFolder());
    EXPECT_EQ(std::filesystem::canonical(platform::ProgramFolder()),
              std::filesystem::canonical(testsupport::BinaryFolder()));
}

TEST(ModuleLoaderTest, LoadsBesideTheCallerAndResolvesExportsOnly)
{
    static int anchor = 0;
    auto library = platform::DynamicLibrary::Beside("tvl_sample_module.dll", &anchor);
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    EXPECT_EQ(library.GetStatus(), platform::DynamicLibrary::Status::Loaded);

    // C linkage carries no parameter types, so the signature given here has to match the module's
    // definition by hand.
    auto* answer = library.Function<int(int)>("SampleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(21), 42);
    // The folder of the library itself is where it found its neighbours.
    EXPECT_EQ(platform::ModuleFolder(reinterpret_cast<void*>(answer)), platform::ProgramFolder());
    EXPECT_EQ(platform::ModulePath(reinterpret_cast<void*>(answer)).filename(), "libtvl_sample_module.so");
    static int anchor2 = 0;
    EXPECT_EQ(platform::ModulePath(&anchor2), platform::ProgramPath());

    // SampleHidden is defined in the module but lacks the export macro, so the lookup must return
    // null and name the symbol in the error text.
    EXPECT_EQ(library.Symbol("SampleHidden"), nullptr);
    EXPECT_NE(library.Error().find("SampleHidden"), std::string::npos);
    EXPECT_TRUE(library.IsLoaded());  // a missing function is not a missing library
}

TEST(ModuleLoaderTest, MissingLibraryIsDistinguishable)
{
    auto library = platform::DynamicLibrary::BesideProgram("tvl_not_built.dll");
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetStatus(), platform::DynamicLibrary::Status::LibraryMissing);
    EXPECT_FALSE(library.Error().empty());
    EXPECT_EQ(library.Symbol("SampleAnswer"), nullptr);
}

TEST(ModuleLoaderTest, MoveTransfersOwnership)
{
    auto first = platform::DynamicLibrary::BesideProgram("tvl_sample_module.dll");
    ASSERT_TRUE(first.IsLoaded());
    platform::DynamicLibrary second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_NE(second.Symbol("SampleAnswer"), nullptr);
    second.Close();
    EXPECT_FALSE(second.IsLoaded());
}

}  // namespace

// The MiniPOP exports of libqunbclMedia.so, bound by name as the program
// binds them.
#pragma once

#include <gtest/gtest.h>

#include "platform/module_loader.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/test_support.h"

namespace tartest {

// Loads the library from the build's binary folder and gives its exports typed pointers of the
// same names, so a test calls media_.ArchiveMiniPOP as if it were a method. The library member is
// built before the constructor body runs, and the body then fills the slots by name through Bind.
// The pointer types come from the declarations in the header.
struct MiniPopLibrary {
    MiniPopLibrary() : library(testsupport::BinaryFolder() / "libqunbclMedia.so")
    {
        Bind("ArchiveMiniPOP", ArchiveMiniPOP);
        Bind("SortFileOrderOnMiniPOP", SortFileOrderOnMiniPOP);
        Bind("SpreadMiniPOP", SpreadMiniPOP);
        Bind("ReadMiniPOPInfo", ReadMiniPOPInfo);
        Bind("ReleaseMiniPopInfo", ReleaseMiniPopInfo);
        Bind("ReleaseMiniPopInfoEx", ReleaseMiniPopInfoEx);
        Bind("ReadArchivedPaths", ReadArchivedPaths);
        Bind("ReleaseArchivedPaths", ReleaseArchivedPaths);
        Bind("SearchFileInMediaQualityParamFiles", SearchFileInMediaQualityParamFiles);
    }

    platform::DynamicLibrary library;
    decltype(&::ArchiveMiniPOP) ArchiveMiniPOP = nullptr;
    decltype(&::SortFileOrderOnMiniPOP) SortFileOrderOnMiniPOP = nullptr;
    decltype(&::SpreadMiniPOP) SpreadMiniPOP = nullptr;
    decltype(&::ReadMiniPOPInfo) ReadMiniPOPInfo = nullptr;
    decltype(&::ReleaseMiniPopInfo) ReleaseMiniPopInfo = nullptr;
    decltype(&::ReleaseMiniPopInfoEx) ReleaseMiniPopInfoEx = nullptr;
    decltype(&::ReadArchivedPaths) ReadArchivedPaths = nullptr;
    decltype(&::ReleaseArchivedPaths) ReleaseArchivedPaths = nullptr;
    decltype(&::SearchFileInMediaQualityParamFiles) SearchFileInMediaQualityParamFiles = nullptr;

private:
    template <class Function>
    void Bind(const char* name, Function& slot)
    {
        // A missing name fails the check but does not stop the test: the slot stays null, and a
        // later call through it would crash after this message.
        slot = reinterpret_cast<Function>(library.Symbol(name));
        EXPECT_NE(slot, nullptr) << name << ": " << library.Error();
    }
};

}  // namespace tartest

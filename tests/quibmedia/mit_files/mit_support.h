// Shared by the MIT and POP header tests: their exports of libqunbclMedia.so
// bound as the program binds them, and MIT files made with the builder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/mit_builder.h"
#include "tests/support/test_support.h"

namespace mittest {

struct MitLibrary {
    MitLibrary() : library(testsupport::BinaryFolder() / "libqunbclMedia.so")
    {
        Bind("ReadMitFile", ReadMitFile);
        Bind("WriteMitFile", WriteMitFile);
        Bind("ReleaseMitData", ReleaseMitData);
        Bind("ReadPopHeaderFile", ReadPopHeaderFile);
        Bind("WritePopHeaderFile", WritePopHeaderFile);
        Bind("ReleasePopHeaderData", ReleasePopHeaderData);
    }

    platform::DynamicLibrary library;
    decltype(&::ReadMitFile) ReadMitFile = nullptr;
    decltype(&::WriteMitFile) WriteMitFile = nullptr;
    decltype(&::ReleaseMitData) ReleaseMitData = nullptr;
    decltype(&::ReadPopHeaderFile) ReadPopHeaderFile = nullptr;
    decltype(&::WritePopHeaderFile) WritePopHeaderFile = nullptr;
    decltype(&::ReleasePopHeaderData) ReleasePopHeaderData = nullptr;

private:
    template <class Function>
    void Bind(const char* name, Function& slot)
    {
        slot = reinterpret_cast<Function>(library.Symbol(name));
        EXPECT_NE(slot, nullptr) << name << ": " << library.Error();
    }
};

// The map and the MIT file of one builder, written into a folder.
struct MitFiles {
    MitFiles(const testsupport::TempDir& dir, const mitfixture::MitBuilder& builder, const std::string& name = "mit")
        : map(dir / (name + "_map.xml")), mit(dir / (name + ".bin"))
    {
        builder.Write(map, mit);
    }

    std::vector<uint8_t> Bytes() const
    {
        const std::string text = testsupport::ReadFile(mit);
        return {text.begin(), text.end()};
    }

    std::filesystem::path map;
    std::filesystem::path mit;
};

// A test of the MIT exports: the record it read last is released when the
// next is read and when the test ends.
class MitFileTest : public ::testing::Test {
protected:
    void Release()
    {
        if (data != nullptr) {
            EXPECT_EQ(media.ReleaseMitData(data), 0u);
        }
        data = nullptr;
    }
    void TearDown() override { Release(); }

    MitLibrary media;
    testsupport::TempDir dir;
    MIT_PARAMETER_FLAG flags{};
    MIT_DATA* data = nullptr;
};

inline constexpr uint64_t Bit(unsigned n)
{
    return uint64_t{1} << n;
}

}  // namespace mittest

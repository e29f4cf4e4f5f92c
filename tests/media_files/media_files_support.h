// Shared by the media-file binding tests: the program's libraries taken
// from the build's output folder, the MIT masks of a printer model, and MIT
// tables made from the builder's full medium with items replaced.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/program_libraries.h"
#include "common/media_files/media_file_parser.h"
#include "tests/support/mit_builder.h"
#include "tests/support/test_support.h"

namespace mediafiles {

// The masks a model without its own entry asks with.
inline constexpr MitItemMask kReadMask{0xFFFFFFFF7C00001Full, 0x1FFFFF};
inline constexpr MitItemMask kWriteMask{0xFFFFFFFF7C00001Full, 0xA003};

class MediaFilesTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramLibraryFolderForTesting(testsupport::BinaryFolder()); }
    void TearDown() override { SetProgramLibraryFolderForTesting(std::nullopt); }

    testsupport::TempDir dir;
};

// The builder's items with `item` in place of the item of the same id, or
// added at the end when there is none.
inline mitfixture::MitBuilder With(const mitfixture::MitBuilder& builder, const mitfixture::Item& item)
{
    mitfixture::MitBuilder changed;
    bool replaced = false;
    for (const mitfixture::Item& old : builder.Items()) {
        replaced = replaced || old.id == item.id;
        changed.Add(old.id == item.id ? item : old);
    }
    if (!replaced) changed.Add(item);
    return changed;
}

inline mitfixture::MitBuilder Without(const mitfixture::MitBuilder& builder, const std::string& id)
{
    mitfixture::MitBuilder changed;
    for (const mitfixture::Item& old : builder.Items()) {
        if (old.id != id) changed.Add(old);
    }
    return changed;
}

// A map and MIT file pair in a folder.
struct MitPair {
    MitPair(const testsupport::TempDir& dir, const mitfixture::MitBuilder& builder, const std::string& name = "MIT")
        : map((dir / (name + "_map.xml")).string()), mit((dir / (name + ".bin")).string())
    {
        builder.Write(map, mit);
    }
    std::vector<uint8_t> Bytes() const
    {
        const std::string text = testsupport::ReadFile(mit);
        return {text.begin(), text.end()};
    }
    // The bytes of one item of the builder's table.
    std::vector<uint8_t> ItemBytes(const mitfixture::MitBuilder& builder, const std::string& id) const
    {
        const std::vector<uint8_t> bytes = Bytes();
        for (const mitfixture::Item& item : builder.Items()) {
            if (item.id != id) continue;
            const uint32_t at = *builder.PositionOf(id);
            return {bytes.begin() + at, bytes.begin() + at + item.size};
        }
        ADD_FAILURE() << "no item " << id;
        return {};
    }

    std::string map;
    std::string mit;
};

inline std::vector<uint8_t> LittleEndian(uint64_t value, size_t width)
{
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace mediafiles

#include "common/media_files/package_transform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "platform/atomic_file.h"

namespace {

// Both tables are fixed for good: every package and backup ever written
// depends on them. An odd multiplier makes the affine map a permutation; the
// exclusive-or keeps small values from mapping to small values.
constexpr std::array<uint8_t, 256> MakeWritingTable()
{
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(((b * 167u + 89u) & 0xFFu) ^ 0xA5u);
    return table;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& table)
{
    std::array<uint8_t, 256> inverse{};
    for (unsigned b = 0; b < 256; ++b) inverse[table[b]] = static_cast<uint8_t>(b);
    return inverse;
}

constexpr std::array<uint8_t, 256> kWritingTable = MakeWritingTable();
constexpr std::array<uint8_t, 256> kReadingTable = Invert(kWritingTable);

constexpr bool IsPermutationPair()
{
    for (unsigned b = 0; b < 256; ++b) {
        if (kReadingTable[kWritingTable[b]] != b || kWritingTable[kReadingTable[b]] != b) return false;
    }
    return true;
}
static_assert(IsPermutationPair(), "the reading table must undo the writing table");

// The same bytes as TransformPackageBytes, reversed and mapped where they lie.
void TransformInPlace(std::string& bytes, bool writing)
{
    const std::array<uint8_t, 256>& table = writing ? kWritingTable : kReadingTable;
    const auto map = [&](char c) { return static_cast<char>(table[static_cast<uint8_t>(c)]); };
    size_t front = 0;
    size_t back = bytes.size();
    while (back - front >= 2) {
        --back;
        const char first = bytes[front];
        bytes[front] = map(bytes[back]);
        bytes[back] = map(first);
        ++front;
    }
    if (front < back) bytes[front] = map(bytes[front]);
}

PackageTransformOutcome Transform(const std::string& path, bool writing)
{
    std::optional<std::string> bytes;
    try {
        bytes = platform::ReadWholeFile(path);
    } catch (const std::bad_alloc&) {
        return PackageTransformOutcome::CannotAllocate;
    }
    if (!bytes) return PackageTransformOutcome::CannotOpen;
    if (bytes->empty()) return PackageTransformOutcome::Empty;
    // In place: a backup of a full printer is large, and a second buffer
    // of its size only costs memory and copying.
    TransformInPlace(*bytes, writing);
    return platform::WriteFileAtomically(path, *bytes) ? PackageTransformOutcome::Done
                                                       : PackageTransformOutcome::WriteFailed;
}

// A read piece of TransformPackageCopyForReading: large enough that the
// calls do not count, small enough that its memory stays warm.
constexpr size_t kCopyPiece = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

PackageTransformOutcome TransformPackageCopyForReading(const std::string& source, const std::string& target)
{
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(source.c_str(), "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) return PackageTransformOutcome::CannotOpen;
    const long size = std::ftell(in.get());
    if (size < 0) return PackageTransformOutcome::CannotOpen;
    if (size == 0) return PackageTransformOutcome::Empty;
    std::string piece;
    try {
        piece.resize(std::min(kCopyPiece, static_cast<size_t>(size)));
    } catch (const std::bad_alloc&) {
        return PackageTransformOutcome::CannotAllocate;
    }
    platform::AtomicFileWriter writer(target, 0600, platform::ModeRule::Always);
    if (!writer.Open()) return PackageTransformOutcome::WriteFailed;
    // The output's first piece is the input's last, reversed.
    for (size_t left = static_cast<size_t>(size); left > 0;) {
        const size_t length = std::min(kCopyPiece, left);
        left -= length;
        piece.resize(length);
        if (std::fseek(in.get(), static_cast<long>(left), SEEK_SET) != 0 ||
            std::fread(piece.data(), 1, length, in.get()) != length)
            return PackageTransformOutcome::CannotOpen;
        TransformInPlace(piece, false);
        if (!writer.Write(piece)) return PackageTransformOutcome::WriteFailed;
    }
    // A file that grew while it was read is not whole in the copy.
    if (std::fseek(in.get(), 0, SEEK_END) != 0 || std::ftell(in.get()) != size)
        return PackageTransformOutcome::CannotOpen;
    return writer.Commit() ? PackageTransformOutcome::Done : PackageTransformOutcome::WriteFailed;
}

std::string TransformPackageBytes(const std::string& bytes, bool writing)
{
    const std::array<uint8_t, 256>& table = writing ? kWritingTable : kReadingTable;
    std::string out(bytes.size(), '\0');
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>(table[static_cast<uint8_t>(bytes[n - 1 - i])]);
    }
    return out;
}

PackageTransformOutcome TransformPackageForWriting(const std::string& path)
{
    return Transform(path, true);
}

PackageTransformOutcome TransformPackageForReading(const std::string& path)
{
    return Transform(path, false);
}

std::string MakeBackupTypeText(uint32_t usbProductId, uint32_t mitFormatVersion)
{
    if (usbProductId > 0xFFFF || mitFormatVersion > 99) return {};
    char text[16];
    std::snprintf(text, sizeof text, "0400%04X%02u", static_cast<unsigned>(usbProductId),
                  static_cast<unsigned>(mitFormatVersion));
    return text;
}

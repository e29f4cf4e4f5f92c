// The RADODA table file (print condition -> LUT file names) and the LUT
// file that carries a colour-matching table into a custom media.

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <new>

#include "common/ccmatch/ccmatch.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

// Both arrays are indexed directly by the purpose and quality arguments, so their lengths must
// agree with the range check in PullLutFileNameFrom_RADODA.
constexpr std::uint32_t kPurposeWords[3] = {0x04842C00, 0x04442C00, 0x04C42C00};
constexpr std::uint32_t kQualityWords[5] = {0x00010000, 0x0000C000, 0x00008000, 0x00004000, 0x00000000};
constexpr std::uint32_t kTableHead = 16;  // records begin this far after a table's offset
constexpr std::uint32_t kNameRecord = 64;

// Owns the file handle and reads at absolute offsets. Each read seeks first, so reads may come in
// any order; IsOpen must be true before the first one.
class RadodaFile {
public:
    explicit RadodaFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~RadodaFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }
    RadodaFile(const RadodaFile&) = delete;
    RadodaFile& operator=(const RadodaFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    bool Read(std::uint64_t offset, void* bytes, std::size_t size)
    {
        // Offsets built from the file's 32-bit fields stay below 2^39, well under this bound. A
        // read that runs past the end of the file comes back short and fails.
        if (offset > 0x7FFFFFFFFFFFull || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        return std::fread(bytes, 1, size, file_) == size;
    }

    bool Word(std::uint64_t offset, std::uint32_t* value)
    {
        unsigned char b[4];
        // Words are stored low byte first and assembled by hand, so the host's byte order does not
        // matter: the bytes 00 00 03 00 read as 0x30000.
        if (!Read(offset, b, 4)) return false;
        *value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        return true;
    }

private:
    std::FILE* file_;
};

// Keeps the order of first appearance, which decides the order of the returned names.
template <typename T>
void AppendOnce(std::vector<T>& list, const T& value)
{
    for (const T& v : list)
        if (v == value) return;
    list.push_back(value);
}

}  // namespace

// Follows a chain of three tables: keys select groups, groups select name indices, and indices
// select names. The result code tells where the chain broke: 15 for the first table, 16 for the
// second, 17 for the third. *names is untouched until the third step, but a failure there can
// leave it partly filled.
int PullLutFileNameFrom_RADODA(const std::string& path, int purpose, int quality, std::vector<std::string>* names)
{
    if (names == nullptr) return 1;
    RadodaFile file(path);
    if (!file.IsOpen()) return 11;
    std::uint32_t version;
    if (!file.Word(20, &version)) return 12;
    // Only the record's length depends on the version; the group at byte 0 and the index at byte 8
    // are read the same way in both layouts.
    const std::uint32_t mapRecord = version < 0x30000 ? 64 : 80;
    // Must come before the key loop, which uses both values as array indices.
    if (purpose < 0 || purpose > 2 || quality < 0 || quality > 4) return 14;

    // Twelve keys are accepted, and a record matching one of them counts. Purpose 0 with quality 1
    // gives 0x0484EC00 before the last three parts and 0x0484EC11 as the first key.
    std::vector<std::uint32_t> keys;
    for (std::uint32_t first : {0x10u, 0x00u})
        for (std::uint32_t second : {0x1u, 0x4u})
            for (std::uint32_t third : {0x00000000u, 0x10000000u, 0x20000000u})
                keys.push_back(kPurposeWords[purpose] | kQualityWords[quality] | first | second | third);

    std::vector<std::uint32_t> groups;
    std::uint32_t offset, count;
    if (!file.Word(36, &offset) || !file.Word(offset, &count)) return 15;
    for (std::uint32_t r = 0; r < count; ++r) {
        std::uint32_t key, group;
        // Widened before multiplying: in 32 bits, record 0x20000000 times 8 would wrap to 0 and
        // read the first record again.
        const std::uint64_t at = std::uint64_t{offset} + kTableHead + std::uint64_t{r} * 8;
        // The count comes from the file; if it claims more records than there are, this read fails
        // and ends the loop.
        if (!file.Word(at, &key)) return 15;
        bool wanted = false;
        for (std::uint32_t k : keys) wanted = wanted || k == key;
        if (!wanted) continue;
        if (!file.Word(at + 4, &group)) return 15;
        AppendOnce(groups, group);
    }
    if (groups.empty()) return 15;

    std::vector<std::uint32_t> indices;
    if (!file.Word(40, &offset) || !file.Word(offset, &count)) return 16;
    for (std::uint32_t r = 0; r < count; ++r) {
        std::uint32_t group, index;
        const std::uint64_t at = std::uint64_t{offset} + kTableHead + std::uint64_t{r} * mapRecord;
        if (!file.Word(at, &group)) return 16;
        bool wanted = false;
        for (std::uint32_t g : groups) wanted = wanted || g == group;
        if (!wanted) continue;
        if (!file.Word(at + 8, &index)) return 16;
        AppendOnce(indices, index);
    }
    if (indices.empty()) return 16;

    names->clear();
    if (!file.Word(32, &offset) || !file.Word(offset, &count)) return 17;
    for (std::uint32_t index : indices) {
        // Indices count from 1, so index 1 is the record right after the table head. Without the
        // test for 0, index - 1 would wrap to 0xFFFFFFFF.
        if (index == 0 || index > count) return 17;
        char record[kNameRecord];
        if (!file.Read(std::uint64_t{offset} + kTableHead + std::uint64_t{index - 1} * kNameRecord, record,
                       sizeof record)) {
            return 17;
        }
        // A name that fills all 64 bytes has no terminator, hence the bounded length.
        const std::string name(record, strnlen(record, sizeof record));
        // The names are joined to the media's folder by the caller: only a
        // plain file name may come out of the file.
        if (!platform::IsValidUtf8(name) || !platform::IsPlainFileName(name)) return 17;
        // Different indices may hold the same name, which is returned once.
        AppendOnce(*names, name);
    }
    return names->empty() ? 17 : 0;
}

int WriteLutFile(const std::string& path, const CC_TBL* table)
{
    constexpr std::uint32_t kEntries = 4096;
    // One length word, 26 head words, 6144 words of samples and 4 tail words. A change to either
    // fixed array or to kEntries must be carried over here.
    constexpr std::uint32_t kWords = 6175;
    constexpr std::uint32_t kFixedHead[26] = {17, 0, 0, 2, 65536, 0, 0, 0, 0, 0, 0, 3, 0xFFFFFFFF,
                                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, 0, 5, 5, 5, 3, 16, 1, 0};
    constexpr std::uint32_t kFixedTail[4] = {0, 0, 0, 0x01234567};

    if (table == nullptr) return 1;
    std::unique_ptr<std::uint16_t[]> planes(new (std::nothrow) std::uint16_t[kEntries * 3]);
    if (!planes) return 2;
    if (table->entries == nullptr) return 18;
    // The file always carries 4096 entries; a table of another size would
    // be read past its end.
    if (table->count != kEntries) return 1;
    // Turns interleaved triples into three planes of 4096 values, one per channel: the second
    // channel of entry 1 moves from entries[4] to planes[4097].
    for (std::uint32_t e = 0; e < kEntries; ++e)
        for (int c = 0; c < 3; ++c) planes[c * kEntries + e] = table->entries[e * 3 + c];

    std::vector<unsigned char> bytes;
    bytes.reserve(kWords * 4);
    auto word = [&bytes](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
    };
    // The file opens with its own length in bytes, 24700, this word included.
    word(kWords * 4);
    for (std::uint32_t v : kFixedHead) word(v);
    // Two samples share a word, the earlier one in the low half, so that in the low-byte-first
    // output they follow each other in plane order. The sample count is even, so i + 1 stays
    // within the planes.
    for (std::uint32_t i = 0; i < kEntries * 3; i += 2) word(planes[i] | std::uint32_t{planes[i + 1]} << 16);
    for (std::uint32_t v : kFixedTail) word(v);

    // Written beside the old file and renamed over it, so a failed write
    // never leaves the media with an empty or partial LUT.
    platform::AtomicFileWriter writer(path);
    if (!writer.Open()) return 11;
    // Commit runs only when the whole buffer was written; a failure of either gives 19, while 11
    // means the writer could not be opened.
    if (!writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) return 19;
    return 0;
}

// Archives from printers and downloaded packages are expanded as they come:
// every header field and member name is outside input. Whatever the bytes,
// the expansion must not write outside its target folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "src/tarlib/tar_archive.h"
#include "src/tarlib/tar_header.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;

// work/in.tar expands into work/box/target; work/box must hold nothing else
// afterwards.
const fs::path& Work()
{
    static const bool made = fs::create_directories(fuzzscratch::Path() / "box");
    (void)made;
    return fuzzscratch::Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // With an odd first byte every non-zero block gets a valid checksum, so
    // that the fuzzer gets past the check to the fields behind it.
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        for (size_t at = 0; at + tarlib::kBlockSize <= bytes.size(); at += tarlib::kBlockSize) {
            tarlib::HeaderBlock block;
            std::copy_n(bytes.begin() + static_cast<long>(at), tarlib::kBlockSize, block.begin());
            if (tarlib::header::IsZeroBlock(block)) continue;
            tarlib::header::setChkSum(block);
            std::copy(block.begin(), block.end(), bytes.begin() + static_cast<long>(at));
        }
    }
    const fs::path archive = Work() / "in.tar";
    const fs::path target = Work() / "box" / "target";
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    fs::create_directories(target);

    std::vector<tarlib::ExpandedMember> list;
    tarlib::expandTarFile(archive.string(), target.string(), &list);

    for (const auto& entry : fs::directory_iterator(Work() / "box")) {
        if (entry.path().filename() != "target") __builtin_trap();
    }
    fs::remove_all(target);
    return 0;
}

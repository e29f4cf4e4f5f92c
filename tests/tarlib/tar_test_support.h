// Shared by the tar and MiniPOP tests: archives built byte by byte without
// the library's own header code, snapshots of folder trees, MiniPOP
// folders, and GNU tar as the outside reader and writer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tartest {

namespace fs = std::filesystem;

// The member order a printer expects, as SortFileOrderOnMiniPOP sorts.
inline const std::vector<std::string> kMiniPopPatterns = {"miniPOP_", "MIT", "HMI1", "HMI2", "HMI3", "HMN"};

// One member of a hand-built archive. The header is plain ustar with an
// unsigned checksum (equal to the signed one for ASCII headers).
struct RawMember {
    std::string name;
    std::string data;
    char typeflag = '0';
    std::string linkname;
    std::string mtime = "14000000000";  // octal digits
    std::optional<std::string> size;    // the size field's text; default from data
    bool badChecksum = false;
    std::string extension;              // bytes from offset 346

    RawMember& Type(char value) { typeflag = value; return *this; }
    RawMember& Link(std::string value) { linkname = std::move(value); return *this; }
    RawMember& Mtime(std::string value) { mtime = std::move(value); return *this; }
    RawMember& Size(std::string value) { size = std::move(value); return *this; }
    RawMember& BadChecksum() { badChecksum = true; return *this; }
    RawMember& Extension(std::string value) { extension = std::move(value); return *this; }
};

inline RawMember Member(std::string name, std::string data = {})
{
    RawMember member;
    member.name = std::move(name);
    member.data = std::move(data);
    return member;
}

inline std::string RawHeader(const RawMember& member)
{
    std::string block(512, '\0');
    auto put = [&block](size_t offset, const std::string& text) { block.replace(offset, text.size(), text); };
    put(0, member.name.substr(0, 100));
    put(100, "0100666");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%011llo", static_cast<unsigned long long>(member.data.size()));
    put(124, member.size.value_or(digits));
    put(136, member.mtime);
    block[156] = member.typeflag;
    put(157, member.linkname.substr(0, 100));
    put(257, std::string("ustar\0", 6));
    put(263, "00");
    put(346, member.extension.substr(0, 154));
    unsigned sum = 8 * ' ';
    for (size_t i = 0; i < 512; ++i) {
        if (i < 148 || i >= 156) sum += static_cast<unsigned char>(block[i]);
    }
    if (member.badChecksum) sum += 1;
    std::snprintf(digits, sizeof digits, "%06o", sum);
    put(148, std::string(digits) + std::string(1, '\0') + " ");
    return block;
}

inline std::string Padded(const std::string& data)
{
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

inline std::string RawArchive(const std::vector<RawMember>& members, bool zeroBlocks = true)
{
    std::string archive;
    for (const RawMember& member : members) archive += RawHeader(member) + Padded(member.data);
    if (zeroBlocks) archive += std::string(1024, '\0');
    return archive;
}

// Relative path → content, "<dir>" for a folder and "<link>target" for a
// link, of everything below `root`.
inline std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            tree[relative] = "<link>" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[relative] = "<dir>";
        } else {
            tree[relative] = testsupport::ReadFile(it->path());
        }
    }
    return tree;
}

inline int64_t MtimeSeconds(const fs::path& path)
{
    const auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

inline void SetMtimeSeconds(const fs::path& path, int64_t seconds)
{
    const std::chrono::sys_seconds time{std::chrono::seconds(seconds)};
    fs::last_write_time(path, std::chrono::file_clock::from_sys(time));
}

// A file with its folders and a fixed time.
inline void PutFile(const fs::path& file, const std::string& content, int64_t mtime = 1700000000)
{
    fs::create_directories(file.parent_path());
    testsupport::WriteFile(file, content);
    SetMtimeSeconds(file, mtime);
}

// Content of `size` bytes that differs per name, so that swapped members
// show.
inline std::string Content(const std::string& name, size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 2166136261u;
    for (char c : name) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The media folder of the sort example: `parent`/miniPOP_x with six files
// created in an order unlike their names'.
inline fs::path MakeMiniPopFolder(const fs::path& parent, const std::string& name = "miniPOP_x")
{
    const fs::path folder = parent / name;
    for (const char* file : {"HMN.xml", "HMI3.xml", "MIT.bin", "lut.bin", "HMI1.xml", "HMI2.xml"}) {
        PutFile(folder / file, Content(name + file, 700 + 300 * std::string(file).size()));
    }
    tartest::SetMtimeSeconds(folder, 1690000000);
    return folder;
}

}  // namespace tartest

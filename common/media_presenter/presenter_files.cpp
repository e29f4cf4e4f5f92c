// Small file helpers shared by the presenter's readers and writers.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/folders.h"

bool DeleteFilesBelow(const std::string& folder)
{
    for (const std::string& file : ListFilesRecursive(folder)) {
        std::error_code error;
        if (!std::filesystem::remove(file, error)) return false;
    }
    return true;
}

bool EnsureFolder(const std::string& folder)
{
    if (folder.empty()) return false;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

bool MediaArchiveName(const std::string& mediaKey, std::string& name)
{
    const std::string_view prefix = kMediaKeyPrefix;
    if (mediaKey.compare(0, prefix.size(), prefix) != 0) return false;
    std::string built = kCustomMediaArchivePrefix + mediaKey.substr(prefix.size()) + kMediaArchiveExtension;
    // The key comes from a printer or a package: it must not lead the name
    // out of the folder it is joined to.
    if (!platform::IsPlainFileName(built)) return false;
    name = std::move(built);
    return true;
}

std::string PathBelow(const std::string& path, const std::string& folder)
{
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.generic_string();
}

bool RemoveOldFile(const std::string& path)
{
    std::error_code error;
    // Removed, or nothing there to remove (the usual case for the numbered
    // files a restore writes): no second look needed.
    if (std::filesystem::remove(path, error) || !error) return true;
    return !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    bytes.clear();
    char buffer[16384];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    const bool read = std::ferror(in) == 0;
    std::fclose(in);
    return read;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    // The bytes go out in one write: a buffer would only split them.
    std::setvbuf(out, nullptr, _IONBF, 0);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

bool SameMediaDatabase(const CPopHeader& a, const CPopHeader& b)
{
    return a.GetPopDbTime() == b.GetPopDbTime() && a.GetMediaOrder() == b.GetMediaOrder() &&
           a.GetHiddenFlags() == b.GetHiddenFlags() && a.GetChecksums() == b.GetChecksums();
}

CPopHeader WithHeaderPath(const CPopHeader& header, const std::string& path)
{
    CPopHeader copy(path);
    copy.SetDbFormatVer(header.GetDbFormatVer());
    copy.SetProductId(header.GetProductId());
    copy.SetMaxMediumNum(header.GetMaxMediumNum());
    copy.SetPopDbTime(header.GetPopDbTime());
    copy.SetMediaOrder(header.GetMediaOrder());
    for (const auto& [key, flag] : header.GetHiddenFlags()) copy.AddHiddenFlag(flag, key);
    for (const auto& [key, sum] : header.GetChecksums()) copy.AddChecksum(key, sum);
    return copy;
}

MiniPopFileKind MiniPopFileKindOf(std::string_view relative)
{
    const auto has = [&](std::string_view fragment) { return relative.find(fragment) != std::string_view::npos; };
    if (has("MIT")) return MiniPopFileKind::Mit;
    if (has("HMI1")) return MiniPopFileKind::Hmi1;
    if (has("HMI2")) return MiniPopFileKind::Hmi2;
    if (has("HMI3")) return MiniPopFileKind::Hmi3;
    if (has("HMN")) return MiniPopFileKind::Hmn;
    if (has("lut")) return MiniPopFileKind::Lut;
    if (has("RADODA")) return MiniPopFileKind::Radoda;
    if (has("icc") || has("icm") || has("ICC") || has("ICM")) return MiniPopFileKind::Icc;
    return MiniPopFileKind::Other;
}

void MiniPopFiles::Classify(const std::string& path, std::string_view relative)
{
    switch (MiniPopFileKindOf(relative)) {
        case MiniPopFileKind::Mit: mit = path; break;
        case MiniPopFileKind::Hmi1: hmi1 = path; break;
        case MiniPopFileKind::Hmi2: hmi2 = path; break;
        case MiniPopFileKind::Hmi3: hmi3 = path; break;
        case MiniPopFileKind::Hmn: hmn = path; break;
        case MiniPopFileKind::Lut: luts.push_back(path); break;
        case MiniPopFileKind::Radoda: radoda = path; break;
        case MiniPopFileKind::Icc: iccs.push_back(path); break;
        case MiniPopFileKind::Other: others.push_back(path); break;
    }
}

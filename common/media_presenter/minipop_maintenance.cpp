// A media's MiniPOP archive: rebuilt from its folder, its format version
// shifted for backups and exports, its checksum; and whether a folder has
// room for a file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/disk_space.h"

namespace {

// Characters 9 and 10 of the type text: two decimal digits.
constexpr size_t kFormatVersionAt = 8;
constexpr size_t kFormatVersionDigits = 2;
// Room asked for beyond the file itself: its copy and its expansion.
constexpr uint64_t kFreeSpaceFactor = 3;

}  // namespace

uint32_t SumArchiveBytes(const std::string& archivePath, uint16_t& sum)
{
    std::ifstream file(archivePath, std::ios::binary);
    if (!file) return kMediaResultFolder;
    uint16_t total = 0;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        const std::streamsize count = file.gcount();
        for (std::streamsize i = 0; i < count; ++i) {
            total = static_cast<uint16_t>(total + static_cast<unsigned char>(buffer[i]));
        }
        if (!file) break;
    }
    if (file.bad() || !file.eof()) return kMediaResultFolder;
    sum = total;
    return kMediaResultOk;
}

uint32_t ShiftMiniPopFormatVersion(CMiniPOP& miniPop, int delta, int32_t* newVersion)
{
    std::string prefix = miniPop.GetMiniPopPrefix();
    if (prefix.size() < kFormatVersionAt + kFormatVersionDigits) return kMediaResultWrite;
    const long version = std::strtol(miniPop.GetMiniPopFormatVersion().c_str(), nullptr, 10);
    const long shifted = version + delta;
    // "%02d" would write -2 as two characters: a negative version is as
    // much out of range as one of three digits.
    if (shifted < 0 || shifted > 99) return kMediaResultVersionRange;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02ld", shifted);
    // The digits overwrite the ones in place, the prefix keeps its length:
    // a plain copy says so (GCC 12 reads a length-changing replace into it
    // and warns of an overflow that cannot happen).
    std::copy_n(digits, kFormatVersionDigits, prefix.begin() + kFormatVersionAt);
    miniPop.SetMiniPopPrefix(prefix);
    miniPop.SetMiniPopFormatVersion(digits);
    if (newVersion != nullptr) *newVersion = static_cast<int32_t>(shifted);
    return kMediaResultOk;
}

uint32_t CMediaPresenter::RebuildMiniPopArchive(const std::string& archivePath, const CMiniPOP& miniPop) const
{
    if (archivePath.empty()) return kMediaResultEmptyPath;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(archivePath, error))) {
        if (!std::filesystem::remove(archivePath, error) || error) return kMediaResultCannotDelete;
    }
    const int32_t packed =
        ArchiveMiniPopFiles(miniPop.GetFolderPath(), archivePath, miniPop.GetMiniPopPrefix(), true);
    return packed == PARSE_SUCCESS ? kMediaResultOk : kMediaResultWrite;
}

uint32_t CMediaPresenter::LowerMiniPopFormatVersion(const std::string& archivePath, const std::string& key) const
{
    int32_t unused = 0;
    return LowerMiniPopFormatVersion(archivePath, key, unused);
}

uint32_t CMediaPresenter::LowerMiniPopFormatVersion(const std::string& archivePath, const std::string& key,
                                                    int32_t& newFormatVersion) const
{
    if (archivePath.empty() || key.empty()) return kMediaResultEmptyPath;
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    int32_t lowered = 0;
    if (const uint32_t shifted = ShiftMiniPopFormatVersion(media, -kFormatVersionShift, &lowered);
        shifted != kMediaResultOk) {
        return shifted;
    }
    if (const uint32_t rebuilt = RebuildMiniPopArchive(archivePath, media); rebuilt != kMediaResultOk) return rebuilt;
    newFormatVersion = lowered;
    return kMediaResultOk;
}

uint32_t CMediaPresenter::RaiseMiniPopFormatVersion(const std::string& sourceArchivePath,
                                                    const std::string& targetArchivePath, const std::string& key)
{
    if (sourceArchivePath.empty() || targetArchivePath.empty() || key.empty()) return kMediaResultEmptyPath;
    // A spread MiniPOP's MIT map lies beside its archive.
    const std::string mitMapPath =
        (std::filesystem::path(sourceArchivePath).parent_path() / kMitMapFileName).string();
    CMiniPOP media(sourceArchivePath, key);
    if (ReadMiniPOP(sourceArchivePath, mitMapPath, media, LANGUAGE_EN) != PARSE_SUCCESS) return kMediaResultFolder;
    if (const uint32_t shifted = ShiftMiniPopFormatVersion(media, kFormatVersionShift); shifted != kMediaResultOk) {
        return shifted;
    }
    return RebuildMiniPopArchive(targetArchivePath, media);
}

uint32_t CMediaPresenter::ComputeMediaChecksum(const std::string& key, uint16_t& out) const
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    return SumArchiveBytes(media.GetArchivePath(), out);
}

bool CheckDiskFreeSpace(const std::string& targetFolder, uint32_t size)
{
    const std::optional<uint64_t> available = platform::AvailableBytes(targetFolder);
    return available.has_value() && *available >= kFreeSpaceFactor * size;
}

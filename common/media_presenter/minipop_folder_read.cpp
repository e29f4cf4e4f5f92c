// One media's MiniPOP archive expanded into a folder of its own under the
// presenter's media folder and read into a CMiniPOP; or, where only its
// names are wanted, read from the archive without expanding it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "common/foundation/operating_mode.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/folders.h"

namespace {

constexpr const char* kMiniPopTypeOneMedia = "1";

constexpr size_t kTarBlock = 512;
constexpr size_t kTarSizeField = 124;
constexpr size_t kTarChecksumField = 148;
constexpr size_t kTarFieldWidth = 8;

// An octal header field (spaces and NULs around it allowed); none when it
// holds anything else or nothing.
std::optional<uint64_t> OctalField(std::string_view field)
{
    uint64_t value = 0;
    bool digits = false;
    bool ended = false;
    for (const char c : field) {
        if (c >= '0' && c <= '7' && !ended) {
            if (value > (UINT64_MAX >> 3)) return std::nullopt;
            value = value * 8 + static_cast<uint64_t>(c - '0');
            digits = true;
        } else if (c == ' ' || c == '\0') {
            ended = digits;
        } else {
            return std::nullopt;
        }
    }
    return digits ? std::optional<uint64_t>(value) : std::nullopt;
}

// The header's checksum, counted with its bytes unsigned or signed.
bool ChecksumMatches(std::string_view block)
{
    const std::optional<uint64_t> stored = OctalField(block.substr(kTarChecksumField, kTarFieldWidth));
    if (!stored) return false;
    int64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < kTarBlock; ++i) {
        const bool inField = i >= kTarChecksumField && i < kTarChecksumField + kTarFieldWidth;
        const char c = inField ? ' ' : block[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return static_cast<int64_t>(*stored) == unsignedSum || static_cast<int64_t>(*stored) == signedSum;
}

// The archive's file members (name, data) in archive order; false for bytes
// that are no whole archive: a header whose checksum or size does not
// hold, data running past the end, or no end blocks.
bool ReadTarMembers(const std::string& bytes, std::vector<std::pair<std::string, std::string_view>>& members)
{
    const std::string_view all(bytes);
    size_t offset = 0;
    while (offset + kTarBlock <= all.size()) {
        const std::string_view block = all.substr(offset, kTarBlock);
        offset += kTarBlock;
        if (block.find_first_not_of('\0') == std::string_view::npos) return true;
        if (!ChecksumMatches(block)) return false;
        const std::optional<uint64_t> size = OctalField(block.substr(kTarSizeField, 12));
        if (!size || *size > all.size() - offset) return false;
        const std::string_view nameField = block.substr(0, 100);
        const std::string name(nameField.substr(0, nameField.find('\0')));
        const std::string_view data = all.substr(offset, static_cast<size_t>(*size));
        offset += static_cast<size_t>((*size + kTarBlock - 1) / kTarBlock * kTarBlock);
        if (name.empty()) return false;
        if (name.back() != '/' && block[156] != '5') members.emplace_back(name, data);
    }
    return false;
}

}  // namespace

int32_t media_transfer::ReadMiniPopNamesInPlace(const std::string& archivePath, const std::string& mediaFolder,
                                                const std::string& mitMapPath, CMiniPOP& miniPop, int32_t languageId)
{
    if (archivePath.empty()) return kMediaResultEmptyPath;
    const std::filesystem::path name = std::filesystem::path(archivePath).filename();
    if (!platform::IsPlainFileName(name.string())) return kMediaResultFolder;
    // Where ExpandMiniPOP would have put the archive's files: the media
    // records the same paths, though nothing lies there.
    const std::string folder = (std::filesystem::path(mediaFolder) / name).string();

    // The archive is read once; its type and the two members are taken
    // from those bytes.
    std::string bytes;
    if (!ReadBytes(archivePath, bytes)) return kMediaResultFolder;
    std::map<int32_t, std::string> fields;
    if (ReadMiniPopFieldsFromBytes(bytes, fields) != PARSE_SUCCESS) return kMediaResultFolder;
    for (int32_t field : {MINIPOP_FIELD_TYPE, MINIPOP_FIELD_VERSION, MINIPOP_FIELD_USB_PRODUCT_ID,
                          MINIPOP_FIELD_FORMAT_VERSION, MINIPOP_FIELD_TYPE_TEXT}) {
        if (fields.count(field) == 0) return kMediaResultFolder;
    }
    if (fields[MINIPOP_FIELD_TYPE] != kMiniPopTypeOneMedia) return kMediaResultFolder;

    std::vector<std::pair<std::string, std::string_view>> members;
    if (!ReadTarMembers(bytes, members)) return kMediaResultFolder;
    MiniPopFiles files;
    std::string_view mit;
    std::string_view hmn;
    for (const auto& [member, data] : members) {
        const std::string path = folder + "/" + member;
        files.Classify(path, std::string_view(path).substr(folder.size()));
        if (files.mit == path) mit = data;
        if (files.hmn == path) hmn = data;
    }
    if (files.mit.empty() || files.hmn.empty()) return kMediaResultFolder;

    miniPop.SetMiniPopVersion(fields[MINIPOP_FIELD_VERSION]);
    miniPop.SetMiniPopFormatVersion(fields[MINIPOP_FIELD_FORMAT_VERSION]);
    miniPop.SetMiniPopPrefix(fields[MINIPOP_FIELD_TYPE_TEXT]);
    miniPop.SetFolderPath(folder);
    miniPop.GetMitData() = CMitData(files.mit);
    miniPop.GetHmiData() = CHmiData(files.Hmi(), files.hmn);
    if (ReadMediaNamesFromBytes(miniPop, hmn, languageId) != PARSE_SUCCESS ||
        ReadMitMediaNamesFromBytes(miniPop, mitMapPath, mit, languageId) != PARSE_SUCCESS) {
        return kMediaResultFolder;
    }
    return kMediaResultOk;
}

// Expands the archive into its folder under the media folder and sets the
// archive's type-text fields, folder and MIT/HMI data files on the media;
// 0 or the read's failure. `files` gets the expanded files by kind.
int32_t CMediaPresenter::ExpandMiniPOP(const std::string& archivePath, CMiniPOP& miniPop, MiniPopFiles& files)
{
    if (archivePath.empty()) return kMediaResultEmptyPath;
    const std::filesystem::path name = std::filesystem::path(archivePath).filename();
    // The folder is named after the archive: it must stay inside the media
    // folder whatever path the caller was given.
    if (!platform::IsPlainFileName(name.string())) return kMediaResultFolder;
    const std::string folder = (std::filesystem::path(mediaFolder_) / name).string();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        if (!DeleteFilesBelow(folder)) return kMediaResultEditRefused;
    } else if (!std::filesystem::create_directories(folder, error)) {
        return kMediaResultFolder;
    }

    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(archivePath, folder, fields) != PARSE_SUCCESS) return kMediaResultFolder;
    for (int32_t field : {MINIPOP_FIELD_TYPE, MINIPOP_FIELD_VERSION, MINIPOP_FIELD_USB_PRODUCT_ID,
                          MINIPOP_FIELD_FORMAT_VERSION, MINIPOP_FIELD_TYPE_TEXT}) {
        if (fields.count(field) == 0) return kMediaResultFolder;
    }
    if (fields[MINIPOP_FIELD_TYPE] != kMiniPopTypeOneMedia) return kMediaResultFolder;
    miniPop.SetMiniPopVersion(fields[MINIPOP_FIELD_VERSION]);
    miniPop.SetMiniPopFormatVersion(fields[MINIPOP_FIELD_FORMAT_VERSION]);
    miniPop.SetMiniPopPrefix(fields[MINIPOP_FIELD_TYPE_TEXT]);
    miniPop.SetFolderPath(folder);

    for (const std::string& path : ListFilesRecursive(folder)) {
        files.Classify(path, std::string_view(path).substr(folder.size()));
    }
    miniPop.GetMitData() = CMitData(files.mit);
    miniPop.GetHmiData() = CHmiData(files.Hmi(), files.hmn);
    return kMediaResultOk;
}

int32_t CMediaPresenter::ReadMiniPOP(const std::string& archivePath, const std::string& mitMapPath,
                                     CMiniPOP& miniPop, int32_t languageId)
{
    MiniPopFiles files;
    if (const int32_t expanded = ExpandMiniPOP(archivePath, miniPop, files); expanded != kMediaResultOk)
        return expanded;
    const std::string& hmiPath = files.Hmi();
    miniPop.SetHmi2FilePath(files.hmi2);
    miniPop.SetHmi3FilePath(files.hmi3);
    CLutData lut(files.radoda);
    lut.SetFileList(files.luts);
    miniPop.GetLutData() = lut;
    miniPop.SetFileNames(files.others);
    for (const std::string& icc : files.iccs) {
        if (!miniPop.AddIccData(icc, CIccData(icc))) return kMediaResultEditRefused;
    }

    const int32_t operatingMode = OperatingMode::GetMode();
    const bool hmiRead = hmiPath.empty() || ReadHmiData(miniPop, hmiPath, &operatingMode) == PARSE_SUCCESS;
    const bool namesRead = ReadMediaNames(miniPop, files.hmn, languageId) == PARSE_SUCCESS;
    if (!hmiRead || !namesRead) return kMediaResultFolder;

    MitItemMask mask;
    GetMitParameterReadFlag(usbProductId_, &mask);
    if (ReadMitData(miniPop, mitMapPath, files.mit, usbProductId_, mask, languageId) != PARSE_SUCCESS) {
        return kMediaResultFolder;
    }
    return kMediaResultOk;
}

int32_t CMediaPresenter::ReadMiniPopNames(const std::string& archivePath, const std::string& mitMapPath,
                                          CMiniPOP& miniPop, int32_t languageId)
{
    MiniPopFiles files;
    if (const int32_t expanded = ExpandMiniPOP(archivePath, miniPop, files); expanded != kMediaResultOk)
        return expanded;
    if (ReadMediaNames(miniPop, files.hmn, languageId) != PARSE_SUCCESS ||
        ReadMitMediaNames(miniPop, mitMapPath, files.mit, languageId) != PARSE_SUCCESS) {
        return kMediaResultFolder;
    }
    return kMediaResultOk;
}

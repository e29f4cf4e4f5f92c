// Helpers of the operations that fetch a printer's media set.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/media_files/minipop_archive.h"
#include "common/media_files/package_transform.h"
#include "platform/atomic_file.h"

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"

namespace media_transfer {

namespace {

// The archive name is formed in a buffer of 260 characters.
constexpr size_t kNameBufferLength = 260;
// Compared as text and case-sensitively, so entries must be in the form ProductIdText gives:
// upper-case hexadecimal, at least four digits.
constexpr std::string_view kConvertedModels[] = {"9B01", "9B02"};
// Kept without the media key prefix, since IsConvertedCalibrationMedia strips that prefix before
// it compares.
constexpr std::string_view kConvertedCalibrationMediaId = "00000000-0000-0000-0000-000000004028";
constexpr CMitData::MitParamId kParamMediaId = CMitData::MitParamId(0);

}  // namespace

uint32_t ArchiveNameOf(const std::string& mediaKey, std::string& name)
{
    // The >= leaves room for a terminating NUL: with ".tar", a key of 255 characters makes 259 and
    // passes, one of 256 makes 260 and is refused.
    if (mediaKey.size() + std::char_traits<char>::length(kMediaArchiveExtension) >= kNameBufferLength) {
        return kMediaResultEditRefused;
    }
    return MediaArchiveName(mediaKey, name) ? kMediaResultOk : kMediaResultEditRefused;
}

std::string ProductIdText(int32_t productId)
{
    char text[16];
    // Narrowing to 32 bits first keeps a negative id from being sign-extended where long has 64
    // bits. The result then has at most eight digits and fits the buffer: 26 gives "001A", 39681
    // gives "9B01", -1 gives "FFFFFFFF".
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(static_cast<uint32_t>(productId)));
    return text;
}

bool DecimalVersion(const std::string& text, uint32_t& out)
{
    if (text.empty()) return false;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading space or sign and reports overflow, but stops quietly at the
    // first other character. The end check is what refuses "12a"; "007" gives 7 and "4294967296"
    // fails. On failure `out` keeps its old value.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool IsConvertedCalibrationModel(const std::string& productId)
{
    bool model = false;
    for (std::string_view converted : kConvertedModels) model = model || productId == converted;
    return model;
}

bool IsConvertedCalibrationMedia(const CMediaPresenter& presenter, const std::string& productId,
                                 const std::string& key)
{
    if (!IsConvertedCalibrationModel(productId)) return false;
    bool custom = false;
    if (presenter.CheckCustomMedia(key, custom) != kMediaResultOk) return false;
    std::string id;
    // A custom media has an id of its own, so it is recognised by the media it was based on.
    if (presenter.PullMitParam(key, custom ? CMitData::BASE_MEDIA_ID : kParamMediaId, id) != kMediaResultOk) {
        return false;
    }
    // The parameters hold the bare GUID; a full media key names the same media.
    std::string_view guid = id;
    const std::string_view prefix = kMediaKeyPrefix;
    if (guid.substr(0, prefix.size()) == prefix) guid.remove_prefix(prefix.size());
    return guid == kConvertedCalibrationMediaId;
}

uint32_t ReceivePrinterPopHeader(CPrinterConnector& connector, const std::string& path)
{
    // A missing or refused header gets its own code, so callers can tell it from a failed
    // exchange.
    switch (connector.ReceivePopHeader(path, false)) {
        case CONNECT_OK: return kMediaResultOk;
        case CONNECT_ERR_RECEIVE_MEDIA:
        case CONNECT_ERR_POP_HEADER_REFUSED: return kMediaResultPopHeader;
        default: return kMediaResultReceive;
    }
}

uint32_t PackContainer(const std::string& sourceFolder, const std::string& containerPath, const std::string& typeText)
{
    if (typeText.empty()) return kMediaResultWrite;
    // The container is packed and encoded beside the target and replaces it
    // only when whole: a full disk or a failed step keeps the user's
    // previous file as it was.
    platform::AtomicFileWriter container(containerPath);
    if (!container.Open()) return kMediaResultWrite;
    const std::string staged = container.TempPath().string();
    if (ArchiveMiniPopFiles(sourceFolder, staged, typeText, false) != PARSE_SUCCESS) return kMediaResultWrite;
    // The transform rewrites the staged file in place, so it must follow the packing and precede
    // Commit. Only Done leaves the switch; the other outcomes return with the target not yet
    // replaced.
    switch (TransformPackageForWriting(staged)) {
        case PackageTransformOutcome::Done: break;
        case PackageTransformOutcome::CannotOpen: return kMediaResultOther;
        case PackageTransformOutcome::CannotAllocate:
        case PackageTransformOutcome::Empty: return kMediaResultFolder;
        case PackageTransformOutcome::WriteFailed: return kMediaResultWrite;
    }
    return container.Commit() ? kMediaResultOk : kMediaResultWrite;
}

}  // namespace media_transfer

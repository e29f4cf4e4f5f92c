/*
 * Holds one printer's media set in store_ and answers queries and edits on it by media key. The
 * store has two sides that must agree: a POP header with the order, show flags and checksums, and
 * a map with the media themselves. Queries look a media up through MediaOf or FindMedia and report
 * an unknown key by a result code. Parameter and name edits change a copy of the media and pass it
 * to CommitMedia, which replaces the stored one and notes the key as edited. Adding a media
 * likewise builds a new store first, while deleting works on store_ directly.
 */
#include "common/media_presenter/media_presenter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/foundation/app_log.h"
#include "common/media_presenter/presenter_internal.h"

// Reads no media: the set stays empty until an import such as ImportMediaFile or ReadMediaFile, or
// an edit, fills it.
CMediaPresenter::CMediaPresenter(const CPrinterDiscoverData& printer, std::string rootMediaFolder,
                                 std::string mediaFolder, bool rollInputBinSupported, bool asfInputBinSupported)
    : printer_(printer),
      rootMediaFolder_(std::move(rootMediaFolder)),
      mediaFolder_(std::move(mediaFolder)),
      rollInputBinSupported_(rollInputBinSupported),
      asfInputBinSupported_(asfInputBinSupported)
{
}

CMediaPresenter::~CMediaPresenter() = default;

// ---- accessors ----------------------------------------------------------------

uint32_t CMediaPresenter::CompareUsbProductId(const std::string& usbProductId) const
{
    // An exact text comparison, so an empty argument matches as long as no product id has been
    // set.
    return usbProductId == usbProductId_ ? kMediaResultOk : kMediaResultOther;
}

uint32_t CMediaPresenter::CompareCalibrationLinkGroup(const std::string& group) const
{
    return group == calibrationLinkGroup_ ? kMediaResultOk : kMediaResultOther;
}

uint32_t CMediaPresenter::GetUsbProductId(std::string& out) const
{
    // An id that is not set yet is an error, and the caller's text is left as it was.
    if (usbProductId_.empty()) return kMediaResultOther;
    out = usbProductId_;
    return kMediaResultOk;
}

uint32_t CMediaPresenter::GetDeviceName(std::string& out) const
{
    out = printer_.GetItem(kDiscoverItemDeviceName);
    return kMediaResultOk;
}

uint32_t CMediaPresenter::PullMitMapFilePath(std::string& out) const
{
    // Without a map path the caller's text stays untouched; it is not emptied.
    if (store_.GetMitMapPath().empty()) return kMediaResultOther;
    out = store_.GetMitMapPath();
    return kMediaResultOk;
}

uint32_t CMediaPresenter::PutMitMapPath(const std::string& path)
{
    store_.SetMitMapPath(path);
    return kMediaResultOk;
}

uint32_t CMediaPresenter::PutReferencePop(const CReferencePOP& referencePop)
{
    store_.SetReferencePOP(referencePop);
    // The flag has to follow the store: the imports also set both together, and reset the flag
    // when they start.
    referencePopPresent_ = true;
    return kMediaResultOk;
}

// ---- POP header queries -----------------------------------------------------

uint32_t CMediaPresenter::GetMediaIDList(std::vector<std::string>& out) const
{
    out = store_.GetPopHeader().GetMediaOrder();
    return kMediaResultOk;
}

// Counts the keys the header lists, whether or not their media are in the store;
// CountRegisteredMedia counts those that are.
size_t CMediaPresenter::GetPopHeaderMediaCount() const
{
    return store_.GetPopHeader().GetMediaOrder().size();
}

// Counts the listed keys that also have a media in the map. With a, b and c in the header and only
// a and c in the map, the result is 2.
size_t CMediaPresenter::CountRegisteredMedia() const
{
    const CPopHeader header = store_.GetPopHeader();
    const CMediaDataStore::MediaMap& media = store_.GetMediaMap();
    return static_cast<size_t>(std::count_if(header.GetMediaOrder().begin(), header.GetMediaOrder().end(),
                                             [&](const std::string& key) { return media.count(key) != 0; }));
}

// The text is handed out as the header keeps it. A key without a checksum gives kMediaResultNoKey
// and leaves the output alone.
uint32_t CMediaPresenter::GetMediaChecksum(const std::string& key, std::string& out) const
{
    const CPopHeader header = store_.GetPopHeader();
    auto it = header.GetChecksums().find(key);
    if (it == header.GetChecksums().end()) return kMediaResultNoKey;
    out = it->second;
    return kMediaResultOk;
}

uint32_t CMediaPresenter::GetShowFlag(const std::string& key, bool& shown) const
{
    const CPopHeader& header = store_.PopHeaderInPlace();
    auto it = header.GetHiddenFlags().find(key);
    // A key without a flag reads as not shown and the result is still kMediaResultOk, so a caller
    // cannot tell an unknown key from a hidden media here.
    shown = it != header.GetHiddenFlags().end() && it->second == CPopHeader::kShown;
    return kMediaResultOk;
}

uint32_t CMediaPresenter::ToggleShowFlag(const std::string& key)
{
    // The toggle is made on a copy of the header, so one that fails leaves the store unchanged.
    CPopHeader header = store_.GetPopHeader();
    if (!ToggleMediaVisible(header, key)) return kMediaResultOther;
    store_.SetPopHeader(header);
    return kMediaResultOk;
}

// ---- media queries ----------------------------------------------------------

bool CMediaPresenter::FindMedia(const std::string& key, CMiniPOP& out) const
{
    const CMediaDataStore::MediaMap& media = store_.GetMediaMap();
    auto it = media.find(key);
    if (it == media.end()) return false;
    // Hands out a copy, which the edits below can change freely: nothing reaches the store before
    // CommitMedia.
    out = it->second;
    return true;
}

// Spares the copy that FindMedia makes. The pointer leads into the store's own map, so it must not
// be kept across an edit, which replaces store_.
const CMiniPOP* CMediaPresenter::MediaOf(const std::string& key) const
{
    const CMediaDataStore::MediaMap& media = store_.GetMediaMap();
    auto it = media.find(key);
    return it == media.end() ? nullptr : &it->second;
}

uint32_t CMediaPresenter::PullMiniPop(const std::string& key, CMiniPOP& out) const
{
    return FindMedia(key, out) ? kMediaResultOk : kMediaResultNoKey;
}

uint32_t CMediaPresenter::PullMitParam(const std::string& key, CMitData::MitParamId id, std::string& out) const
{
    const CMiniPOP* media = MediaOf(key);
    if (media == nullptr) return kMediaResultNoKey;
    out = media->GetMitData().GetStringParam(id);
    return kMediaResultOk;
}

// The number is ignored: whatever is passed, the medium category is returned.
uint32_t CMediaPresenter::PullHmiParam(const std::string& key, int32_t, std::string& out) const
{
    const CMiniPOP* media = MediaOf(key);
    if (media == nullptr) return kMediaResultNoKey;
    out = media->GetHmiData().GetMediumCategory();
    return kMediaResultOk;
}

// The two names come from different parts of the media, the panel name from its MIT data and the
// driver name from its HMI data. Neither output is written when the key is unknown.
uint32_t CMediaPresenter::GetMediaNamebyMediaID(const std::string& key, std::string& panelName,
                                                std::string& driverName, int32_t languageId) const
{
    const CMiniPOP* media = MediaOf(key);
    if (media == nullptr) return kMediaResultNoKey;
    panelName = media->GetMitData().GetMediaNames().GetName(languageId);
    driverName = media->GetHmiData().GetMediaName(languageId);
    return kMediaResultOk;
}

uint32_t CMediaPresenter::GetLutFileNames(const std::string& key, std::vector<std::string>& out) const
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    out = media.GetLutData().GetFileList();
    return kMediaResultOk;
}

uint32_t CMediaPresenter::GetSupportPhysicalInputbinList(const std::string& key, std::vector<std::string>& out) const
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    out = media.GetHmiData().GetInputBinList();
    // An empty list counts as a failure, but the output has been overwritten by then. Only an
    // unknown key leaves it as it was.
    return out.empty() ? kMediaResultOther : kMediaResultOk;
}

// ---- media tests ------------------------------------------------------------

namespace {

constexpr CMitData::MitParamId kParamDeleteProtection = CMitData::MitParamId(5);
constexpr CMitData::MitParamId kParamCalibrationTargetType = CMitData::MitParamId(20);
constexpr CMitData::MitParamId kParamCustomCalibration = CMitData::MitParamId(21);
constexpr CMitData::MitParamId kParamHideProtection = CMitData::MitParamId(42);
constexpr CMitData::MitParamId kParamSecondCalibrationTarget = CMitData::MitParamId(62);

constexpr const char* kCustomMediumCategory = "14";

}  // namespace

// An unknown key becomes kMediaResultOther here, and the flag is not written; callers must look at
// the result before using it.
uint32_t CMediaPresenter::CheckCustomMedia(const std::string& key, bool& out) const
{
    std::string category;
    if (PullHmiParam(key, 0, category) != kMediaResultOk) return kMediaResultOther;
    out = category == kCustomMediumCategory;
    return kMediaResultOk;
}

uint32_t CMediaPresenter::CheckCantHideMedia(const std::string& key, bool& out) const
{
    std::string value;
    if (PullMitParam(key, kParamHideProtection, value) != kMediaResultOk) return kMediaResultOther;
    // Only the exact text "1" forbids hiding; an empty or other value allows it.
    out = value == "1";
    return kMediaResultOk;
}

uint32_t CMediaPresenter::CheckCantDeleteMedia(const std::string& key, bool& out) const
{
    std::string value;
    if (PullMitParam(key, kParamDeleteProtection, value) != kMediaResultOk) return kMediaResultOther;
    // The opposite default to hiding: anything but "0" forbids deletion, an empty value included.
    // DeleteMiniPop applies the same test.
    out = value != "0";
    return kMediaResultOk;
}

// True when either of the two parameters is "1". Both must be readable, so a failed read of one is
// not covered by a "1" in the other.
uint32_t CMediaPresenter::CheckCalibrationTargetType(const std::string& key, bool& out) const
{
    std::string second;
    std::string type;
    const uint32_t secondRead = PullMitParam(key, kParamSecondCalibrationTarget, second);
    const uint32_t typeRead = PullMitParam(key, kParamCalibrationTargetType, type);
    if (typeRead != kMediaResultOk) {
        PRESENTER_LOG(APP_LOG_ERROR, typeRead, "failed to pull MIT param [CALIBRATION_TARGET_TYPE].");
    }
    if (secondRead != kMediaResultOk || typeRead != kMediaResultOk) return kMediaResultOther;
    out = second == "1" || type == "1";
    return kMediaResultOk;
}

// The target type decides first, and the custom setting counts only for a custom media whose type
// is neither "1" nor "2". Such a media with the setting "0" is not set, with another value custom
// set. For a media of another category the setting has no effect.
uint32_t CMediaPresenter::CheckCalibStatus(const std::string& key, uint32_t& status) const
{
    bool custom = false;
    if (CheckCustomMedia(key, custom) != kMediaResultOk) return kMediaResultOther;
    std::string type;
    std::string customSetting;
    // Both parameters are read before the type is looked at, so a failed read of the custom
    // setting fails the call even where the type alone would decide.
    if (PullMitParam(key, kParamCalibrationTargetType, type) != kMediaResultOk ||
        PullMitParam(key, kParamCustomCalibration, customSetting) != kMediaResultOk) {
        return kMediaResultOther;
    }
    if (type == "1") {
        status = kCalibStatusTargetOne;
    } else if (type == "2") {
        status = kCalibStatusTargetTwo;
    } else if (custom) {
        status = customSetting == "0" ? kCalibStatusNotSet : kCalibStatusCustomSet;
    } else {
        status = kCalibStatusNotSet;
    }
    return kMediaResultOk;
}

// ---- selections -------------------------------------------------------------

namespace {

// Appends without clearing, so the selections below add to what the caller's list already holds.
void AppendKeys(const std::vector<CMiniPOP>& media, std::vector<std::string>& out)
{
    for (const CMiniPOP& miniPop : media) out.push_back(miniPop.GetMediaKey());
}

}  // namespace

// Finding nothing is no error: the list simply gains no keys.
uint32_t CMediaPresenter::GetMediaIDByMitParam(CMitData::MitParamId id, const std::string& value,
                                               std::vector<std::string>& out) const
{
    AppendKeys(GetMediaListByMitParam(store_, id, value), out);
    return kMediaResultOk;
}

uint32_t CMediaPresenter::GetMediaIDByCategory(const std::string& category, std::vector<std::string>& out) const
{
    AppendKeys(GetMediaListByMediumCategory(store_, category), out);
    return kMediaResultOk;
}

// Gives the keys found by both selections, in the order of the category list. If the parameter
// selects a and b and the category b and c, b is appended.
uint32_t CMediaPresenter::SelectMediaIdByMediaCategoryAndMitParam(const std::string& category,
                                                                  CMitData::MitParamId id, const std::string& value,
                                                                  std::vector<std::string>& out) const
{
    std::vector<std::string> byParam;
    AppendKeys(GetMediaListByMitParam(store_, id, value), byParam);
    // No match for the parameter is an error, whereas two selections without a common key end with
    // kMediaResultOk and nothing appended.
    if (byParam.empty()) return kMediaResultOther;
    for (const CMiniPOP& miniPop : GetMediaListByMediumCategory(store_, category)) {
        for (const std::string& key : byParam) {
            if (key == miniPop.GetMediaKey()) out.push_back(key);
        }
    }
    return kMediaResultOk;
}

// ---- edits ------------------------------------------------------------------

uint32_t CMediaPresenter::CommitMedia(const std::string& key, const CMiniPOP& changed)
{
    // The exchange is made on a copy, since the old media is removed before the new one is added:
    // a refused addition would otherwise lose the media.
    CMediaDataStore store = store_;
    store.RemoveMiniPOP(changed.GetMediaKey());
    if (!store.AddMiniPOP(changed.GetMediaKey(), changed)) return kMediaResultEditRefused;
    store_ = std::move(store);
    // Reached only after the store has taken the change. A key is noted once, however often its
    // media is edited.
    if (std::find(editedMediaKeys_.begin(), editedMediaKeys_.end(), key) == editedMediaKeys_.end()) {
        editedMediaKeys_.push_back(key);
    }
    return kMediaResultOk;
}

uint32_t CMediaPresenter::PutMitParam(const std::string& key, CMitData::MitParamId id, const std::string& value)
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    // The value is set on a copy of the MIT data and put back only when accepted; the edits below
    // follow the same steps.
    CMitData mit = media.GetMitData();
    if (!mit.SetStringParam(id, value)) return kMediaResultEditRefused;
    media.GetMitData() = mit;
    return CommitMedia(key, media);
}

// The number is ignored: the bytes go through SetBinaryParam, which is not told of it.
uint32_t CMediaPresenter::PutMitBinary(const std::string& key, int32_t, const std::vector<uint8_t>& bytes)
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    CMitData mit = media.GetMitData();
    if (!mit.SetBinaryParam(bytes)) return kMediaResultEditRefused;
    media.GetMitData() = mit;
    return CommitMedia(key, media);
}

// The counterpart of PullHmiParam: the number is ignored and the value becomes the medium
// category.
uint32_t CMediaPresenter::PutHmiParam(const std::string& key, int32_t, const std::string& value)
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    CHmiData hmi = media.GetHmiData();
    if (!hmi.SetMediumCategory(value)) return kMediaResultEditRefused;
    media.GetHmiData() = hmi;
    return CommitMedia(key, media);
}

uint32_t CMediaPresenter::SetMediaNameByMediaId(const std::string& key, const std::string& panelName,
                                                const std::string& driverName, int32_t languageId)
{
    CMiniPOP media;
    if (!FindMedia(key, media)) return kMediaResultNoKey;
    CMitData mit = media.GetMitData();
    CHmiData hmi = media.GetHmiData();
    const bool panelSet = mit.SetMediaName(languageId, panelName);
    const bool driverSet = hmi.SetMediaName(languageId, driverName);
    // Both names are set on copies before either result is judged, so a refusal of one discards
    // the other too and the media keeps its old pair.
    if (!panelSet || !driverSet) return kMediaResultEditRefused;
    media.GetMitData() = mit;
    media.GetHmiData() = hmi;
    return CommitMedia(key, media);
}

namespace {

// The checksum text the POP header keeps.
std::string ChecksumText(uint16_t sum)
{
    // Four upper-case digits with leading zeros, so 0x1A becomes "001A". A 16-bit sum needs no
    // more, and the buffer has room for the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(sum));
    return text;
}

}  // namespace

uint32_t CMediaPresenter::AddMiniPop(const CMiniPOP& miniPop)
{
    // All on a copy of the presenter's store: a media whose archive cannot be
    // summed must not stay listed without a checksum, which the printer
    // would be sent.
    const std::string& key = miniPop.GetMediaKey();
    CMediaDataStore store = store_;
    CPopHeader header = store.GetPopHeader();
    const std::vector<std::string>& order = header.GetMediaOrder();
    // A media of the same key is replaced: its place in the order, its flag and its checksum are
    // all taken out before AddMedia runs. A listed key that lacks one of the three is refused.
    if (std::find(order.begin(), order.end(), key) != order.end()) {
        const bool unlisted = header.RemoveMediaKey(key);
        const bool unflagged = header.RemoveHiddenFlag(key);
        const bool unsummed = header.RemoveChecksum(key);
        if (!unlisted || !unflagged || !unsummed) return kMediaResultEditRefused;
        store.SetPopHeader(header);
    }
    if (!AddMedia(store, miniPop)) return kMediaResultOther;

    uint16_t sum = 0;
    if (SumArchiveBytes(miniPop.GetArchivePath(), sum) != kMediaResultOk) return kMediaResultOther;
    // Read again because the copy above dates from before AddMedia; writing that one back would
    // undo what the addition did to the header.
    header = store.GetPopHeader();
    // The result is not checked, as there may be no checksum to remove. Removing first lets the
    // new sum take the place of one already there.
    header.RemoveChecksum(key);
    if (!header.AddChecksum(key, ChecksumText(sum))) return kMediaResultEditRefused;
    store.SetPopHeader(header);
    // The first change to the presenter itself: each return above leaves store_ as it was.
    store_ = std::move(store);
    return kMediaResultOk;
}

// The protection is read first, so an unknown key ends as kMediaResultEditRefused and not as
// kMediaResultNoKey.
uint32_t CMediaPresenter::DeleteMiniPop(const std::string& key)
{
    if (key.empty()) return kMediaResultEmptyPath;
    std::string protection;
    if (const uint32_t pulled = PullMitParam(key, kParamDeleteProtection, protection); pulled != kMediaResultOk) {
        PRESENTER_LOG(APP_LOG_ERROR, pulled, "Failed to pull mit param.");
        return kMediaResultEditRefused;
    }
    if (protection != "0") return kMediaResultProtected;
    // Works on store_ itself, without the copy that AddMiniPop makes.
    if (!DeleteMedia(store_, key)) {
        PRESENTER_LOG(APP_LOG_ERROR, 0, "Failed to delete media.");
        return kMediaResultOther;
    }
    return kMediaResultOk;
}

// ---- file listing -------------------------------------------------------------

namespace {

void ListInto(const std::filesystem::path& folder, std::vector<std::string>& files)
{
    // The error code forms keep the walk from throwing on a folder that is missing or cannot be
    // read. It then lists nothing, and an error midway ends this folder but keeps the files found
    // so far.
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        // A link is listed as a file, never followed into: the folders
        // listed here are expanded archives.
        std::error_code typeError;
        // An entry whose type cannot be read is listed as a file too, because is_directory returns
        // false on an error.
        if (entry.is_symlink(typeError) || !entry.is_directory(typeError)) {
            files.push_back(entry.path().string());
        } else {
            ListInto(entry.path(), files);
        }
    }
}

}  // namespace

// Lists files and links but not the folders themselves, in no particular order. An empty name, a
// missing folder and an empty folder all give an empty list, so callers cannot tell them apart.
std::vector<std::string> ListFilesRecursive(const std::string& folder)
{
    std::vector<std::string> files;
    if (!folder.empty()) ListInto(folder, files);
    return files;
}

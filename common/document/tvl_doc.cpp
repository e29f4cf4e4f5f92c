/*
 * Holds the state that the editor's views share: the registries of printer and server presenters,
 * the keys that pick from them, the word tables, a temporary folder and the list of attached
 * views. Views fetch presenters by key and learn of changes through UpdateAllViews. New printer
 * data rebuilds the drying-time tables that the later word lookups read. The temporary folder is
 * made with the document and deleted with it, so nothing stored there outlives the document.
 */
#include "common/document/tvl_doc.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

// The printer model whose head heights use the second table.
constexpr int kSecondHeadHeightModel = 895;
constexpr int32_t kHeadHeightWordType = 16;
constexpr int32_t kSelectionWordType = 20;
constexpr int32_t kScanDryingWordType = 27;

}  // namespace

CTVLDoc::CTVLDoc() : keyedWords_(MakeKeyedWordTable())
{
    // The result is not checked here: after a failure tempFolder_ stays empty, GetTvlTempDir
    // answers false, and a later CreateTvlTempDir tries again.
    CreateTvlTempDir();
}

CTVLDoc::~CTVLDoc()
{
    if (!tempFolder_.empty()) DeleteDirectoryTree(tempFolder_);
}

// ---------------------------------------------------------------- registry

void CTVLDoc::AddPrinterMediaPresenter(const std::string& key, const CPrinterMediaPresenter& presenter)
{
    // try_emplace leaves a presenter already kept under the key untouched, so replacing one takes
    // RemovePrinterMediaPresenter first.
    printerPresenters_.try_emplace(key, presenter);
}

void CTVLDoc::AddPrinterMediaPresenter(PrinterPresenterEntry entry)
{
    // As the copying form: a presenter already kept under the key stays.
    if (!entry.empty()) printerPresenters_.insert(std::move(entry));
}

bool CTVLDoc::RemovePrinterMediaPresenter(const std::string& key)
{
    return printerPresenters_.erase(key) == 1;
}

void CTVLDoc::AddServerMediaPresenter(const std::string& key, const CServerMediaPresenter& presenter)
{
    serverPresenters_.try_emplace(key, presenter);
}

// On success *out points at the registry's own presenter, not a copy: changes through it are seen
// by everyone who looks up the key, and the pointer must not be used after the entry is removed.
// On failure *out is left as it was.
bool CTVLDoc::GetPrinterMediaPresenter(const std::string& key, CPrinterMediaPresenter** out)
{
    const auto found = printerPresenters_.find(key);
    if (out == nullptr || found == printerPresenters_.end()) return false;
    *out = &found->second;
    return true;
}

bool CTVLDoc::GetServerMediaPresenter(const std::string& key, CServerMediaPresenter** out)
{
    const auto found = serverPresenters_.find(key);
    if (out == nullptr || found == serverPresenters_.end()) return false;
    *out = &found->second;
    return true;
}

CMediaPresenter* CTVLDoc::GetPrinterMediaPresenter(const std::string& key)
{
    CPrinterMediaPresenter* presenter = nullptr;
    return GetPrinterMediaPresenter(key, &presenter) ? presenter : nullptr;
}

CMediaPresenter* CTVLDoc::GetServerMediaPresenter(const std::string& key)
{
    CServerMediaPresenter* presenter = nullptr;
    return GetServerMediaPresenter(key, &presenter) ? presenter : nullptr;
}

// ---------------------------------------------------------------- keys

namespace {

// An empty key means that none is set. It gives false and leaves *out unchanged, so the three
// getters below can be tested by their result alone.
bool CopyKey(const std::string& key, std::string* out)
{
    if (out == nullptr || key.empty()) return false;
    *out = key;
    return true;
}

}  // namespace

bool CTVLDoc::GetPresenterKey(std::string* out) const
{
    return CopyKey(masterKey_, out);
}

bool CTVLDoc::GetAddPresenterKey(std::string* out) const
{
    return CopyKey(addKey_, out);
}

bool CTVLDoc::GetConvertPresenterKey(std::string* out) const
{
    return CopyKey(convertKey_, out);
}

// Each presenter key remembers its own convert key. The current one is stored before the switch,
// then the one of the new key is restored, or emptied if there is none. With "A" current and
// convert key "x", switching to a new "B" stores A to x and clears convertKey_; switching back to
// "A" brings "x" back.
void CTVLDoc::SetPresenterKey(const std::string& key)
{
    if (!currentKey_.empty()) convertKeys_[currentKey_] = convertKey_;
    currentKey_ = key;
    const auto found = convertKeys_.find(key);
    convertKey_ = found == convertKeys_.end() ? std::string{} : found->second;
}

// ---------------------------------------------------------------- state

void CTVLDoc::SetPrinterDataPresenter(const CPrinterDataPresenter& data)
{
    printerData_ = data;
    std::vector<int32_t> values;
    // A table is rebuilt only when its durations parse; otherwise the previous table stays in use.
    if (printerData_.ParseDuration(&values) == kPrinterDataOk) words_.RebuildDryingTimes(values);
    values.clear();
    if (printerData_.ParseDurationTenths(&values) == kPrinterDataOk) words_.RebuildScanDryingTimes(values);
}

void CTVLDoc::SetSelectionIndex(int categoryId)
{
    selectionIndex_ = categoryId;
    // The list is dropped on every call, even when the same category is set again.
    idList_.clear();
}

void CTVLDoc::SetBaseMediaIsOriginal(bool original)
{
    // Only the low byte carries the flag; the high byte is kept. For example 0x0305 becomes 0x0301
    // for true and 0x0300 for false.
    basePaperValue = static_cast<uint16_t>((basePaperValue & 0xFF00u) | (original ? 1u : 0u));
}

// ---------------------------------------------------------------- words

const WordTable* CTVLDoc::GetWordIdTable(int32_t wordType) const
{
    // Model 895 takes the second table unless both printer flags are set; one flag alone is not
    // enough to go back to the first.
    const bool second = printerModelNumber == kSecondHeadHeightModel && !(firstPrinterFlag && secondPrinterFlag);
    return words_.Find(wordType, second);
}

// Hands out a copy, which a later rebuild of the drying times does not change, unlike the table
// behind the pointer form.
bool CTVLDoc::GetWordIdTable(int32_t wordType, std::map<int32_t, uint32_t>& table) const
{
    const WordTable* found = GetWordIdTable(wordType);
    if (found == nullptr) return false;
    table = *found;
    return true;
}

WordTable CTVLDoc::GetWordTableCopy() const
{
    const WordTable* table = GetWordIdTable(kSelectionWordType);
    return table == nullptr ? WordTable{} : *table;
}

bool CTVLDoc::GetHeadHeightName(int32_t value, std::string& name) const
{
    // Once the printer's capability has supplied labels, they alone decide: a value missing there
    // fails and does not fall back to the word table.
    if (!headHeightLabels_.empty()) {
        const auto found = headHeightLabels_.find(value);
        if (found == headHeightLabels_.end()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "cannot find the target mitParam in head height table from capability.");
            return false;
        }
        name = found->second;
        return true;
    }
    const WordTable* table = GetWordIdTable(kHeadHeightWordType);
    if (table == nullptr) return false;
    const auto found = table->find(value);
    if (found == table->end()) return false;
    std::string text = LoadUiString(found->second);
    // A value whose word has no text is not named: an empty label would
    // pass for a name.
    if (text.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, found->second, "fail LoadString");
        return false;
    }
    name = std::move(text);
    return true;
}

bool CTVLDoc::GetDryTimeValues(std::vector<int32_t>& values) const
{
    // Values are appended to what the caller passes in, and the result tells whether the vector
    // holds anything afterwards.
    if (const WordTable* table = GetWordIdTable(kScanDryingWordType)) {
        for (const auto& entry : *table) values.push_back(entry.first);
    }
    return !values.empty();
}

namespace {

// Mode 0 hides categories 100 and 101, mode 1 hides 3, and any other mode shows none, so the two
// callers below then return true with an empty result.
bool CategoryShown(int mode, int categoryId)
{
    if (mode == 0) return categoryId != 100 && categoryId != 101;
    if (mode == 1) return categoryId != 3;
    return false;
}

}  // namespace

bool CTVLDoc::GetCategoryIdList(int mode, std::vector<int>* out) const
{
    if (out == nullptr) return false;
    out->clear();
    for (const MediaCategory& category : MediaCategoryTable())
        if (CategoryShown(mode, category.categoryId)) out->push_back(category.categoryId);
    return true;
}

bool CTVLDoc::GetCategoryIdMap(int mode, std::map<int, uint32_t>* out) const
{
    if (out == nullptr) return false;
    out->clear();
    for (const MediaCategory& category : MediaCategoryTable())
        if (CategoryShown(mode, category.categoryId)) out->emplace(category.categoryId, category.nameId);
    return true;
}

// Reads a parameter of the base media behind a custom media. The custom presenter gives the base
// media's id; the base presenter's media order is then searched for the entry whose parameter 0
// equals that id. The first match decides, and an id that cannot be read before it ends the search
// with false.
bool CTVLDoc::PullBaseMitParam(const std::string& mediaKey, const CMediaPresenter& customPresenter,
                               const CMediaPresenter& basePresenter, CMitData::MitParamId id,
                               std::string* out) const
{
    if (out == nullptr) return false;
    std::string baseId;
    if (customPresenter.PullMitParam(mediaKey, CMitData::BASE_MEDIA_ID, baseId) != 0) return false;
    const std::vector<std::string> order = basePresenter.GetMediaDataStore().GetPopHeader().GetMediaOrder();
    for (const std::string& key : order) {
        std::string ownId;
        if (basePresenter.PullMitParam(key, CMitData::MitParamId(0), ownId) != 0) return false;
        if (ownId == baseId) return basePresenter.PullMitParam(key, id, *out) == 0;
    }
    return false;
}

// ---------------------------------------------------------------- temporary folder

bool CTVLDoc::CreateTvlTempDir()
{
    if (!tempFolder_.empty()) return true;
    // mkdtemp: a name nobody else holds, private to this user.
    const std::optional<fs::path> folder = platform::MakeUniqueTempFolder("tvlTemp");
    if (!folder) return false;
    tempFolder_ = folder->string();
    return true;
}

bool CTVLDoc::GetTvlTempDir(std::string* out) const
{
    std::error_code error;
    // The folder is checked on disk each time, as it may have been removed since it was made.
    if (out == nullptr || tempFolder_.empty() || !fs::is_directory(tempFolder_, error)) return false;
    *out = tempFolder_;
    return true;
}

bool CTVLDoc::DeleteDirectoryTree(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a path that is itself a link is refused rather than
    // emptied at its target.
    if (path.empty() || !fs::is_directory(fs::symlink_status(path, error))) return false;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        // A link is removed, never followed.
        if (fs::is_directory(fs::symlink_status(entry, error))) {
            if (!DeleteDirectoryTree(entry.string())) return false;
        } else if (!fs::remove(entry, error)) {
            return false;
        }
    }
    // A failed step of the iterator also ends the loop, so the error must be checked before the
    // folder counts as emptied.
    if (error) return false;
    return fs::remove(path, error);
}

// Makes a folder named after the media and a time, counting the seconds up while the name is
// taken. With name "m" and seconds 100, an existing m_100 leads to m_101, and so on up to m_1099.
// Both outputs are written only on success.
bool CTVLDoc::MakeNewPresenterFolder(const std::string& tempFolder, const std::string& name, long long seconds,
                                     std::string* key, std::string* folder)
{
    if (key == nullptr || folder == nullptr || tempFolder.empty()) return false;
    constexpr long long kSecondsTried = 1000;
    for (long long next = 0; next < kSecondsTried; ++next) {
        const std::string candidate = name + "_" + std::to_string(seconds + next);
        if (!platform::IsPlainFileName(candidate)) return false;
        const fs::path path = fs::path(tempFolder) / candidate;
        std::error_code error;
        if (fs::create_directory(path, error)) {
            *key = candidate;
            *folder = path.string();
            return true;
        }
        // No error here means that the folder already existed, so the next number is tried; a real
        // error would only repeat.
        if (error) return false;
    }
    return false;
}

// ---------------------------------------------------------------- views

void CTVLDoc::AddView(IDocumentView* view)
{
    // Null and repeated views are ignored, so a view gets one call per update. The list holds
    // plain pointers and does not own the views; a view has to be removed before it is destroyed.
    if (view != nullptr && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CTVLDoc::RemoveView(IDocumentView* view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void CTVLDoc::UpdateAllViews(IDocumentView* sender, int hintCode)
{
    const CUpdateViewHint hint{hintCode};
    // A view may add or remove views while it updates.
    const std::vector<IDocumentView*> views = views_;
    // The copy fixes who is told: a view added meanwhile waits for the next update, and one
    // removed meanwhile still gets this one. With a null sender every view is told.
    for (IDocumentView* view : views)
        if (view != sender) view->OnUpdate(sender, &hint);
}

void CTVLDoc::ActivateNextView()
{
    if (frame_ == nullptr || views_.empty()) return;
    const auto active = std::find(views_.begin(), views_.end(), frame_->ActiveView());
    // Wraps from the last view to the first, and starts at the first when the frame's active view
    // is not in the list. The test for end() comes first because active + 1 is not valid there.
    const auto next = active == views_.end() || active + 1 == views_.end() ? views_.begin() : active + 1;
    frame_->ActivateView(*next);
}

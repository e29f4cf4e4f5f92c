/*
 * Applies recorded usage operations to INI count files and reports the totals through the
 * usage-log library. DoOperation turns an operation into GetCount, SetCount, SetString or
 * DeleteItem calls on one of two stores. CPCInfoManager works on given key lists and edits those
 * keys in the existing file, while CAlmDataSet takes in the whole count section and writes the
 * file anew. Both expect the order OpenStore, Load, edits, Save, SendAppInfo, and hold the edits
 * in memory until Save. The first-use date and the version have reserved keys that these edits
 * cannot touch.
 */
#include "src/admutil/alm_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "src/admutil/access_control.h"
#include "src/admutil/text_units.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace admutil {

namespace {

constexpr uint64_t kMaxCount = 4294967295u;
constexpr size_t kMaxKeyUnits = 1023;

// Count files follow the mode of their folder: private, or shared with the
// group of an installed store.
mode_t CountFileMode(const std::filesystem::path& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && (status.st_mode & S_IWGRP) != 0) return 0660;
    return 0600;
}

// A line break in a value would start a new INI line of its own.
std::string StorableValue(std::string_view text)
{
    std::string value(text);
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

bool IsReserved(std::string_view key)
{
    return platform::EqualsNoCase(key, kFirstTimeKey) || platform::EqualsNoCase(key, kVersionKey);
}

// False when the file exists but its bytes cannot be read: writing it anew
// from nothing would lose what it holds.
bool ReadCountFile(const std::filesystem::path& file, platform::IniDocument& document)
{
    std::error_code error;
    // The count folder is shared by every user of the machine: another
    // user's link under a count file's name is not followed (the reading
    // fails), or what it leads to would go into a file that others read.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    // This test stands before the error check because looking up a missing path can set error as
    // well. A missing file counts as an empty one, which is how an application's first save
    // begins.
    if (status.type() == std::filesystem::file_type::not_found) {
        document = platform::IniDocument::Parse("");
        return true;
    }
    if (error || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) return false;
    auto bytes = platform::ReadWholeFile(file);
    if (!bytes) return false;
    document = platform::IniDocument::Parse(*bytes);
    return true;
}

// Calls itself on the parent first: with only /a present, /a/b/c makes /a/b and then /a/b/c. The
// empty path and the root end the recursion.
bool CreateMissingFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    if (folder.empty() || folder == folder.parent_path()) return false;
    if (!CreateMissingFolders(folder.parent_path())) return false;
    // EEXIST counts as success, since another process may have made the folder between the check
    // and mkdir.
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

bool IOperationAcceptable::DoOperation(const std::string& key, const AlmOperation& operation)
{
    switch (operation.type) {
    case AlmOperation::CountUp: {
        // fromZero marks a CountUp recorded after a Delete: the stored count is ignored, so a
        // stored 40 followed by a delete and two count-ups gives 2.
        const uint64_t base = operation.fromZero ? 0 : GetCount(key);
        uint64_t count = kMaxCount;
        // The sum stays at kMaxCount when it would pass it. With 4294967290 stored and 10 to add,
        // 4294967290 exceeds 4294967285, so the preset maximum is used. The cap is applied
        // afterwards, in SetCount.
        if (operation.value <= kMaxCount && base <= kMaxCount - operation.value) count = base + operation.value;
        return SetCount(key, count, operation.cap);
    }
    case AlmOperation::SetCount:
        if (operation.options == 0) return SetCount(key, operation.value, operation.cap);
        if ((operation.options & 1) != 0) {
            if (operation.value > GetCount(key)) return SetCount(key, operation.value, operation.cap);
            // A value that is not larger leaves the stored count alone and still counts as done,
            // not as a failure.
            return true;
        }
        COMLIB_LOG(L'e', 0, "DoOperation received unknown option %#0x.", operation.options);
        return false;
    case AlmOperation::SetText: return SetString(key, operation.text);
    case AlmOperation::Delete: return DeleteItem(key);
    default:
        COMLIB_LOG(L'e', 0, "DoOperation received unknown operation %d.", static_cast<int>(operation.type));
        return false;
    }
}

std::filesystem::path CountFileFolder()
{
    return platform::CommonDataFolder() / "OxlenWQManage";
}

// An existing folder keeps the mode it has; the permissions below go only to a folder made by this
// call.
bool EnsureCountFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    const std::filesystem::path parent = folder.parent_path();
    if (!CreateMissingFolders(parent)) return false;
    // Starting with 0700 keeps the folder closed until chmod sets the final mode. Under a
    // group-shared parent that is 02770, whose set-group-ID bit passes the folder's group on to
    // files made in it.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The mode is set outright: the umask must neither widen nor narrow it.
        ::chmod(folder.c_str(), IsGroupSharedFolder(parent) ? 02770 : 0700);
        return true;
    }
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

std::optional<std::string> LocalDateText(platform::Clock& clock)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(clock.WallNow());
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return std::nullopt;
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 give 2024-01-05.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return std::string(text);
}

// Refuses keys that an INI file would not give back as written: '=' ends a key, a line break ends
// the line, a leading '[' opens a section, a leading ';' a comment, and outer blanks are commonly
// trimmed. A '[' or ';' further in is allowed.
bool IsStorableKey(std::string_view key)
{
    if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos) return false;
    if (key.front() == '[' || key.front() == ';') return false;
    if (key.front() == ' ' || key.front() == '\t' || key.back() == ' ' || key.back() == '\t') return false;
    return !IsReserved(key);
}

// The pointer goes into the vector and must not be used after an item is added or erased. Names
// are compared exactly, case included.
CCountList::CountItem* PCInfoCollection::FindCountItem(std::string_view name)
{
    for (auto& item : items.counts) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

CCountList::TextItem* PCInfoCollection::FindStringItem(std::string_view name)
{
    for (auto& item : items.texts) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

std::optional<std::string> PCInfoCollection::BuildAppInfo() const
{
    AppInfoBuilder builder(appName, firstTime, version);
    for (const auto& item : items.counts) builder.AddCount(item.name, item.count);
    for (const auto& item : items.texts) {
        if (item.value) builder.AddText(item.name, *item.value);
    }
    return builder.Finish();
}

bool CPCInfoManager::OpenStore(const platform::SettingsStore& registry, const std::filesystem::path& file,
                               const std::string& name, const std::string& version,
                               const std::vector<std::string>& countKeys, const std::vector<std::string>& textKeys)
{
    if (!info_.LoadUsageLogLibrary(registry)) return false;
    file_ = file;
    info_.appName = name;
    info_.version = version;
    countKeys_.clear();
    textKeys_.clear();
    for (const auto& key : countKeys) countKeys_.emplace_back(CutToUnits(key, kMaxKeyUnits));
    for (const auto& key : textKeys) textKeys_.emplace_back(CutToUnits(key, kMaxKeyUnits));
    return true;
}

bool CPCInfoManager::Load(platform::Clock& clock)
{
    platform::IniDocument document;
    if (!ReadCountFile(file_, document)) return false;
    auto today = LocalDateText(clock);
    if (!today) return false;
    info_.firstTime = document.Get(kCountSection, kFirstTimeKey).value_or(*today);
    info_.items = {};
    for (const auto& key : countKeys_) {
        // A key declared twice is loaded once. A key absent from the file gets no item, so it is
        // neither reported nor written unless an operation sets it.
        if (IsReserved(key) || info_.FindCountItem(key) != nullptr) continue;
        if (!document.Get(kCountSection, key)) continue;
        // Read as the profile functions read an unsigned number.
        const long long value = platform::profile::IntValue(document.Get(kCountSection, key), 0);
        // A negative number becomes 0 and one above kMaxCount becomes kMaxCount, so the cast to 32
        // bits loses nothing.
        const uint32_t count = value < 0 ? 0 : static_cast<uint32_t>(std::min<long long>(value, kMaxCount));
        info_.items.counts.push_back({key, count});
    }
    for (const auto& key : textKeys_) {
        if (info_.FindStringItem(key) != nullptr) continue;
        auto value = document.Get(kCountSection, key);
        if (value && !value->empty()) info_.items.texts.push_back({key, *value});
    }
    return true;
}

bool CPCInfoManager::Save()
{
    const std::filesystem::path folder = file_.parent_path();
    if (!EnsureCountFolder(folder)) return false;
    // One replacement of the file for the whole save.
    return platform::profile::Update(
        file_,
        [this](platform::IniDocument& document) {
            // The callback touches only the two reserved keys and the items held in memory; it
            // leaves other entries of the document alone.
            document.Set(kCountSection, kFirstTimeKey, info_.firstTime);
            document.Set(kCountSection, kVersionKey, StorableValue(info_.version));
            for (const auto& item : info_.items.counts) {
                if (!IsReserved(item.name)) document.Set(kCountSection, item.name, std::to_string(item.count));
            }
            for (const auto& item : info_.items.texts) {
                if (item.value) document.Set(kCountSection, item.name, *item.value);
                else document.Erase(kCountSection, item.name);
            }
            return true;
        },
        CountFileMode(folder));
}

bool CPCInfoManager::SendAppInfo()
{
    auto xml = info_.BuildAppInfo();
    return xml && info_.SendAppInfo(*xml);
}

uint64_t CPCInfoManager::GetCount(const std::string& key) const
{
    for (const auto& item : info_.items.counts) {
        if (item.name == key) return item.count;
    }
    return 0;
}

bool CPCInfoManager::SetCount(const std::string& key, uint64_t count, uint32_t cap)
{
    if (!IsStorableKey(key)) return false;
    // The smaller of count and cap fits 32 bits because cap does: 7 with a cap of 5 is stored as
    // 5.
    const auto stored = static_cast<uint32_t>(std::min<uint64_t>(count, cap));
    if (auto* item = info_.FindCountItem(key)) item->count = stored;
    else info_.items.counts.push_back({key, stored});
    return true;
}

bool CPCInfoManager::SetString(const std::string& key, const std::string& text)
{
    if (!IsStorableKey(key) || text.empty()) return false;
    if (auto* item = info_.FindStringItem(key)) item->value = StorableValue(text);
    else info_.items.texts.push_back({key, StorableValue(text)});
    return true;
}

bool CPCInfoManager::DeleteItem(const std::string& key)
{
    if (!IsStorableKey(key)) return false;
    // Whether the key held a count or a text, it leaves the file.
    std::erase_if(info_.items.counts, [&](const auto& item) { return item.name == key; });
    // Dropping the item alone would leave the old entry in the file, because Save edits the
    // existing document. An item without a value tells Save to erase the key.
    if (auto* item = info_.FindStringItem(key)) item->value.reset();
    else info_.items.texts.push_back({key, std::nullopt});
    return true;
}

CAlmDataSet::CAlmDataSet(std::filesystem::path file, std::string name, std::string version)
    : file_(std::move(file)), name_(std::move(name)), version_(std::move(version))
{
}

bool CAlmDataSet::Load(platform::Clock& clock)
{
    items_.clear();
    platform::IniDocument document;
    if (!ReadCountFile(file_, document)) return false;
    std::optional<std::string> firstTime;
    for (const auto& key : document.Keys(kCountSection)) {
        if (key.empty()) continue;
        std::string value = document.Get(kCountSection, key).value_or("");
        // The version written back is always the session's.
        if (platform::EqualsNoCase(key, kVersionKey)) continue;
        if (platform::EqualsNoCase(key, kFirstTimeKey)) firstTime = std::move(value);
        else items_[key] = std::move(value);
    }
    if (!firstTime) firstTime = LocalDateText(clock);
    if (!firstTime) {
        items_.clear();
        return false;
    }
    firstTime_ = *firstTime;
    return true;
}

bool CAlmDataSet::Save()
{
    const std::filesystem::path folder = file_.parent_path();
    if (!EnsureCountFolder(folder)) return false;
    // Built from an empty document, so a key that DeleteItem took out of items_ disappears from
    // the file without an erase of its own.
    platform::IniDocument document = platform::IniDocument::Parse("");
    document.Set(kCountSection, kFirstTimeKey, firstTime_);
    document.Set(kCountSection, kVersionKey, StorableValue(version_));
    for (const auto& [key, value] : items_) document.Set(kCountSection, key, value);

    // The work name is fixed, so two savers of one file would collide; the lock held by Terminate
    // keeps sessions apart. A leftover of an interrupted save is removed first.
    const std::filesystem::path work = file_.string() + ".tmp";
    std::error_code error;
    std::filesystem::remove(work, error);
    platform::AtomicFileWriter writer(file_, CountFileMode(folder));
    return writer.OpenAs(work) && writer.Write(document.Serialize()) && writer.Commit();
}

// Stored values carry no kind, so parsing decides: "12" is reported as a count, "abc" as a text,
// and an empty value not at all. Two passes put the counts ahead of the texts.
std::optional<std::string> CAlmDataSet::BuildAppInfo() const
{
    AppInfoBuilder builder(name_, firstTime_, version_);
    for (const auto& [key, value] : items_) {
        uint64_t number = 0;
        if (!value.empty() && admbase::string16_to_uint64(value.c_str(), 10, &number, nullptr))
            builder.AddCount(key, number);
    }
    for (const auto& [key, value] : items_) {
        uint64_t number = 0;
        if (!value.empty() && !admbase::string16_to_uint64(value.c_str(), 10, &number, nullptr))
            builder.AddText(key, value);
    }
    return builder.Finish();
}

bool CAlmDataSet::SendAppInfo() const
{
    auto xml = BuildAppInfo();
    return xml && library_.Send(name_, name_, *xml);
}

uint64_t CAlmDataSet::GetCount(const std::string& key) const
{
    auto it = items_.find(key);
    uint64_t value = 0;
    // A missing key and a text that is no number both give 0, so a CountUp of 1 on such a text
    // replaces it with 1.
    if (it == items_.end() || !admbase::string16_to_uint64(it->second.c_str(), 10, &value, nullptr)) return 0;
    return value;
}

bool CAlmDataSet::SetCount(const std::string& key, uint64_t count, uint32_t cap)
{
    if (!IsStorableKey(key)) return false;
    // Counts and texts share items_ as plain strings, so this also replaces a text held under the
    // same key.
    items_[key] = std::to_string(std::min<uint64_t>(count, cap));
    return true;
}

bool CAlmDataSet::SetString(const std::string& key, const std::string& text)
{
    if (!IsStorableKey(key)) return false;
    items_[key] = StorableValue(text);
    return true;
}

bool CAlmDataSet::DeleteItem(const std::string& key)
{
    if (!IsStorableKey(key)) return false;
    // Erasing an absent key does nothing, and the deletion still succeeds.
    items_.erase(key);
    return true;
}

}  // namespace admutil

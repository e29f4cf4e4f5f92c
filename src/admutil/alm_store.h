#pragma once

// The usage-counter store: one count file per application, shared by every
// process and user of the machine, and the two stores that apply a session's
// operations to it. The free store (CAlmDataSet) keeps whatever keys the
// file holds; the keyed store (CPCInfoManager) reads and writes only the
// keys a session declares. Callers hold the session's machine-wide lock
// while they use a store.
//
// The count file "<application>.ini" in CountFileFolder(), section "PCINFO":
//   FirstTime=2024-05-01   local date of the first write
//   Version=3.0            version of the session that wrote last
//   <key>=<count or text>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/settings.h"
#include "src/admutil/app_info.h"

namespace admutil {

inline constexpr const char* kCountSection = "PCINFO";
inline constexpr const char* kFirstTimeKey = "FirstTime";
inline constexpr const char* kVersionKey = "Version";
inline constexpr uint32_t kDefaultCap = 65535;

// One recorded operation of a session.
struct AlmOperation {
    enum Type : uint32_t { Invalid = 0, CountUp = 1, SetCount = 2, SetText = 3, Delete = 4 };

    uint32_t type = Invalid;
    std::string text;           // set text
    uint64_t value = 0;         // amount to add, or count to set
    uint32_t cap = kDefaultCap; // a stored count never exceeds it
    uint32_t reserved = 0;
    uint32_t options = 0;       // set count: bit 0 keeps the larger value
    // A count-up recorded after a delete of its key counts from zero.
    bool fromZero = false;
};

// How operations reach a store.
class IOperationAcceptable {
public:
    virtual ~IOperationAcceptable() = default;

    // Applies one operation through the four functions below; false (after
    // logging) for an unknown type or option, or when the store refuses.
    bool DoOperation(const std::string& key, const AlmOperation& operation);

    // 0 when absent or not a number.
    virtual uint64_t GetCount(const std::string& key) const = 0;
    // Stores the smaller of count and cap.
    virtual bool SetCount(const std::string& key, uint64_t count, uint32_t cap) = 0;
    virtual bool SetString(const std::string& key, const std::string& text) = 0;
    virtual bool DeleteItem(const std::string& key) = 0;
};

// <common data folder>/OxlenWQManage.
std::filesystem::path CountFileFolder();

// Creates the count folder (and any missing folder above it) when missing.
// It is private to its owner (0700), or to the owner and the group (2770)
// when the folder above it is group-shared: an installed store.
bool EnsureCountFolder(const std::filesystem::path& folder);

// The local date of the clock, "YYYY-MM-DD".
std::optional<std::string> LocalDateText(platform::Clock& clock);

// Keys that an INI line keeps as they are: not empty, no line break, no "=",
// no leading "[" or ";", no blanks around, and not FirstTime or Version.
bool IsStorableKey(std::string_view key);

// The count items and text items of the keyed store, in the order they
// were read or added. A text item without value is deleted when saved.
class CCountList {
public:
    struct CountItem {
        std::string name;
        uint32_t count = 0;
    };
    struct TextItem {
        std::string name;
        std::optional<std::string> value;
    };

    std::vector<CountItem> counts;
    std::vector<TextItem> texts;
};

// What the keyed store hands to the usage-log library, and the library.
class PCInfoCollection {
public:
    bool LoadUsageLogLibrary(const platform::SettingsStore& registry) { return library_.Load(registry); }
    bool IsLoaded() const { return library_.IsLoaded(); }

    CCountList::CountItem* FindCountItem(std::string_view name);
    CCountList::TextItem* FindStringItem(std::string_view name);

    // Counts as "%04X" in list order, then the texts that have a value.
    std::optional<std::string> BuildAppInfo() const;
    bool SendAppInfo(const std::string& xml) const { return library_.Send(appName, appName, xml); }

    CCountList items;
    std::string appName;
    std::string firstTime;
    std::string version;

private:
    UsageLogLibrary library_;
};

// The keyed store.
class CPCInfoManager : public IOperationAcceptable {
public:
    // Binds the usage-log library and takes the declared keys; false when
    // the library is not available.
    bool OpenStore(const platform::SettingsStore& registry, const std::filesystem::path& file,
                   const std::string& name, const std::string& version, const std::vector<std::string>& countKeys,
                   const std::vector<std::string>& textKeys);
    // Reads the declared keys that the file holds; false when the file
    // exists but cannot be read.
    bool Load(platform::Clock& clock);
    // Writes the declared keys; the file's other keys stay as they are.
    bool Save();
    bool SendAppInfo();

    uint64_t GetCount(const std::string& key) const override;
    bool SetCount(const std::string& key, uint64_t count, uint32_t cap) override;
    bool SetString(const std::string& key, const std::string& text) override;
    bool DeleteItem(const std::string& key) override;

    const PCInfoCollection& Info() const { return info_; }

private:
    PCInfoCollection info_;
    std::filesystem::path file_;
    std::vector<std::string> countKeys_;
    std::vector<std::string> textKeys_;
};

// The free store.
class CAlmDataSet : public IOperationAcceptable {
public:
    CAlmDataSet(std::filesystem::path file, std::string name, std::string version);

    bool OpenStore(const platform::SettingsStore& registry) { return library_.Load(registry); }
    // Reads every key of the file; false when it exists but cannot be read.
    bool Load(platform::Clock& clock);
    // Writes the whole file anew: into "<file>.tmp", renamed over the count
    // file only when complete.
    bool Save();
    bool SendAppInfo() const;
    // Numbers as "%04llX", then the other non-empty texts, each in key order.
    std::optional<std::string> BuildAppInfo() const;

    uint64_t GetCount(const std::string& key) const override;
    bool SetCount(const std::string& key, uint64_t count, uint32_t cap) override;
    bool SetString(const std::string& key, const std::string& text) override;
    bool DeleteItem(const std::string& key) override;

    const std::map<std::string, std::string>& Items() const { return items_; }

private:
    std::filesystem::path file_;
    std::string name_;
    std::string version_;
    std::string firstTime_;
    std::map<std::string, std::string> items_;
    UsageLogLibrary library_;
};

}  // namespace admutil

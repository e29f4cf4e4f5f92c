#include "common/analytics/stop_condition.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/media_download/qunhdl_lib.h"
#include "common/xml_access/xml_library.h"
#include "outside/xmlpxd/qunbclxmlpxd.h"
#include "platform/profile.h"  // EqualsNoCase

namespace {

// The condition file is small and must not hold up start-up.
constexpr CQunhdlLib::ConnectSetting kConditionConnectSetting{1, 1000, 3000};

// The condition file opened through the XPath interface; closed before the
// library is freed.
class ConditionDocument {
public:
    ~ConditionDocument()
    {
        if (document_ != nullptr && closeDoc_ != nullptr) closeDoc_(document_);
    }

    bool Open(const std::string& path)
    {
        module_ = LoadXmlLibrary();
        if (!module_.IsLoaded()) return false;
        auto* createDoc = module_.Function<decltype(::xpCreateDoc)>("xpCreateDoc");
        select_ = module_.Function<decltype(::xpXPathSelectNodes)>("xpXPathSelectNodes");
        readNode_ = module_.Function<decltype(::xpReadNode)>("xpReadNode");
        count_ = module_.Function<decltype(::xpListGetCount)>("xpListGetCount");
        closeDoc_ = module_.Function<decltype(::xpCloseDoc)>("xpCloseDoc");
        if (createDoc == nullptr || select_ == nullptr || readNode_ == nullptr || count_ == nullptr ||
            closeDoc_ == nullptr)
            return false;
        std::string widePath;
        if (!StringToWString(path, widePath)) return false;
        XPHANDLE root = nullptr;
        const int error = createDoc(&document_, &root, widePath.c_str(), 0, 0, 0);
        return error == XD_OK && document_ != nullptr;
    }

    // The text of the first node `xpath` selects; false when nothing is
    // selected or it cannot be read. A node without text reads as empty.
    bool ReadFirst(const std::string& xpath, std::string& out)
    {
        XPHANDLE item = select_(document_, xpath.c_str(), nullptr);
        if (item == nullptr) return false;
        const XPNODE* record = nullptr;
        if (readNode_(item, &record) != XD_OK || record == nullptr) return false;
        out = record->value != nullptr ? record->value : "";
        return true;
    }

    int Count(const std::string& xpath)
    {
        XPHANDLE item = select_(document_, xpath.c_str(), nullptr);
        return item == nullptr ? 0 : count_(item);
    }

private:
    platform::DynamicLibrary module_;
    decltype(&::xpXPathSelectNodes) select_ = nullptr;
    decltype(&::xpReadNode) readNode_ = nullptr;
    decltype(&::xpListGetCount) count_ = nullptr;
    decltype(&::xpCloseDoc) closeDoc_ = nullptr;
    XPHANDLE document_ = nullptr;
};

bool VersionApplies(const std::string& label, const std::string& wanted)
{
    if (wanted.empty() || platform::EqualsNoCase(label, wanted)) return true;
    return label.size() > wanted.size() && label[wanted.size()] == '.' &&
           platform::EqualsNoCase(std::string_view(label).substr(0, wanted.size()), wanted);
}

}  // namespace

std::string ConditionFileUrl()
{
    return DownloadServiceUrl(kConditionFilePath);
}

int DownloadConditionFile(const std::string& url, const std::string& folder, const std::string& fileName,
                          std::string* path)
{
    // The file decides whether anything is sent: it must come from the
    // service itself, never over a plain connection.
    if (path == nullptr || url.rfind("https://", 0) != 0 || folder.empty() || fileName.empty()) return 1;
    const std::filesystem::path target = std::filesystem::path(folder) / fileName;
    std::error_code error;
    std::filesystem::remove(target, error);
    if (error) return 1;
    if (CQunhdlLib::GetInstance().DownloadWithConnectSetting(url, target.string(), kConditionConnectSetting) !=
        CQunhdlLib::kOk)
        return 1;
    *path = target.string();
    return 0;
}

bool ParseConditionFile(const std::string& path, bool* allStops, std::vector<AnalyticsStopCondition>* conditions)
{
    if (allStops == nullptr || conditions == nullptr) return false;
    conditions->clear();
    *allStops = false;
    ConditionDocument document;
    if (!document.Open(path)) return false;

    bool result = true;
    std::string text;
    if (document.ReadFirst(".//all_stops", text)) {
        *allStops = text == "1";
    } else {
        result = false;
    }
    if (*allStops) return result;

    const int count = document.Count(".//condition");
    for (int id = 1; id <= count; ++id) {
        const std::string prefix = ".//condition[@id=" + std::to_string(id) + "]/";
        AnalyticsStopCondition condition;
        if (!document.ReadFirst(prefix + "locale", condition.locale) ||
            !document.ReadFirst(prefix + "os_type", condition.os_type) ||
            !document.ReadFirst(prefix + "os_ver", condition.os_ver) ||
            !document.ReadFirst(prefix + "app_ver", condition.app_ver)) {
            result = false;
            break;
        }
        conditions->push_back(std::move(condition));
    }
    return result;
}

bool MatchStopCondition(const StopConditionSubject& subject, bool allStops,
                        const std::vector<AnalyticsStopCondition>& conditions)
{
    if (allStops) return true;
    for (const AnalyticsStopCondition& c : conditions) {
        const bool locale = c.locale.empty() || c.locale == "WW" || platform::EqualsNoCase(c.locale, subject.region);
        const bool system = c.os_type.empty() || platform::EqualsNoCase(c.os_type, subject.systemType);
        const bool version = VersionApplies(subject.systemVersion, c.os_ver);
        const bool program = c.app_ver.empty() || platform::EqualsNoCase(c.app_ver, subject.programVersion);
        if (locale && system && version && program) return true;
    }
    return false;
}

std::string SystemTypeName()
{
    return "linux";
}

std::string GetOsVersionLabel(const std::string& osReleaseFile)
{
    std::ifstream in(osReleaseFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    return "unsupported";
}

#include "common/analytics/tvl_ga_management_lib.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/foundation/app_log.h"
#include "platform/folders.h"

const std::array<const char*, 61> AnalyticsNameTable = {
    // user properties 0–2
    "selected_printer", "active_mode", "ccmode",
    // the parameter that carries the event name
    "name",
    // events 1–12
    "UpdateMedia", "ImportMedia", "Export_Media", "BackupMedia", "RestoreMedia", "DeleteMedia", "MediaViewChange",
    "StartHelp", "LoadMedia", "Setting", "RunMode", "ErrorMessage",
    nullptr,
    // parameters 0–43
    "Mode", "BaseMediaID", "MediaID", "BaseGenuinePaper", "PrinterModel", "LFParameterFlag", "MechaParameterFlag",
    "DryTime", "DryTimeScan", "CutType", "PaperTubeSize", "PaperTubeOuterSize", "MediaLength", "MediaThickness",
    "Cutdust", "LoadTension", "PrintTension", "RewindTension", "SlantLevel", "EvacuationState", "CutLengthMin",
    "HeadHeight", "Adsorption", "InkUseAmountFlag", "InkUseAmountPhoto", "InkUseAmountCAD",
    "InkUseAmountFluorescence", "CalibrationTargetDone", "CalibrationTarget", "IccChangedFlag1", "IccChangedFlag2",
    "Result", "ConversionFlag", "ConversionID", "MediaNum", "MediaViewToggle", "MediaOrderChange", "MediaNameChange",
    "DeleteResult", "Screen", "LoadMediaLocal", "Language", "AllowInternetAccess", "ErrorID"};

namespace {

constexpr size_t kEventNameIndex = 3;
constexpr int kEventIndexOffset = 3;
constexpr int kParamIndexOffset = 17;

bool IsEventNumber(int event)
{
    return event >= kFirstAnalyticsEvent && event <= kLastAnalyticsEvent;
}

}  // namespace

CTVLGaManagementLib& CTVLGaManagementLib::GetInstance()
{
    static CTVLGaManagementLib& instance = []() -> CTVLGaManagementLib& {
        static CTVLGaManagementLib made;
        // The program's windows do not wait for the download service.
        made.CheckStopConditionBeside(true);
        return made;
    }();
    return instance;
}

CTVLGaManagementLib::CTVLGaManagementLib(Metrova::IServiceManager* sdk, std::string productVersion)
    : GaSdkWrapper(sdk, std::move(productVersion)),
      functionNames_{{-1, ""}, {0, "AddMedia"}, {1, "Restore"}, {2, "Backup"}, {3, "CreateCustom"}, {4, "EditCustom"}},
      modeNames_{{-1, ""},
                 {0, "NOMAL_MODE"},
                 {1, "KVQ_BASIC"},
                 {2, "RIP_BUSINESS"},
                 {3, "ADD_MEDIA_MODE"},
                 {4, "MIF_DOUBLE_CLICK_MODE"},
                 {5, "BACKUP_MIF_DOUBLE_CLICK_MODE"}}
{
}

CTVLGaManagementLib::~CTVLGaManagementLib()
{
    FinishStopConditionCheck();
}

int CTVLGaManagementLib::SetConsent(bool accept)
{
    if (IsStopped()) return kOk;
    return GaSdkWrapper::SetConsent(accept);
}

int CTVLGaManagementLib::GetConsent(int* state)
{
    if (IsStopped()) return kOk;
    return GaSdkWrapper::GetConsent(state);
}

void CTVLGaManagementLib::RemoveTracker()
{
    if (IsStopped()) return;
    GaSdkWrapper::RemoveTracker();
}

int CTVLGaManagementLib::InitDefault()
{
    const std::string folder = GetDataFolder();
    return Init(folder.c_str(), "Tavolin", nullptr, nullptr);
}

int CTVLGaManagementLib::Shutdown()
{
    // What was kept for the stop condition's answer goes (or is dropped)
    // before the last dispatch.
    FinishStopConditionCheck();
    if (IsStopped()) return kOk;
    if (!IsInitialised()) return kNotInitialised;
    Sdk().dispatch(1000);
    return kOk;
}

void CTVLGaManagementLib::SetSelectedPrinter(const std::string& name)
{
    selectedPrinter_ = name;
    SetUserProperties({{kUserPropertySelectedPrinter, name}});
}

void CTVLGaManagementLib::SetFunction(const int* function)
{
    if (function != nullptr) currentFunction_ = *function;
}

void CTVLGaManagementLib::SetOperatingMode(int mode)
{
    operatingMode_ = mode >= 0 && mode <= 5 ? mode : -1;
}

int CTVLGaManagementLib::GetOperatingMode()
{
    return operatingMode_;
}

std::string CTVLGaManagementLib::GetSelectedPrinter()
{
    return selectedPrinter_;
}

std::string CTVLGaManagementLib::GetFunctionName()
{
    auto found = functionNames_.find(currentFunction_);
    return found == functionNames_.end() ? std::string() : found->second;
}

std::string CTVLGaManagementLib::GetOperatingModeName()
{
    auto found = modeNames_.find(operatingMode_);
    return found == modeNames_.end() ? std::string() : found->second;
}

std::string CTVLGaManagementLib::GetDataFolder()
{
    const std::filesystem::path folder = platform::UserDataFolder() / "Metrova4";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    return folder.string();
}

int CTVLGaManagementLib::SendEvent(int event, std::map<int, std::string> parameters)
{
    if (DeferUntilDecided([this, event, parameters] { SendEvent(event, parameters); })) return kOk;
    if (IsStopped() || !IsInitialised()) return kOk;
    // Numbers outside the tables would name no text (or a text of another
    // kind): the event is refused rather than sent under a wrong name.
    if (!IsEventNumber(event)) {
        TVL_APP_LOG(APP_LOG_ERROR, kBadArgument, "Failed to send event. Event number:[%d]", event);
        return kBadArgument;
    }
    for (const auto& [number, value] : parameters) {
        if (number < 0 || number > kLastAnalyticsParam) {
            TVL_APP_LOG(APP_LOG_ERROR, kBadArgument, "Failed to send event. Param number:[%d]", number);
            return kBadArgument;
        }
    }

    Metrova::HitBuilders::ParameterBuilder* builder = NewParameterBuilder();
    const char* eventName = AnalyticsNameTable[static_cast<size_t>(event + kEventIndexOffset)];
    int code = SetParamString(builder, AnalyticsNameTable[kEventNameIndex], eventName);
    if (code != kOk) TVL_APP_LOG(APP_LOG_ERROR, code, "Failed to set event name. Event:[%s]", eventName);
    for (const auto& [number, value] : parameters) {
        const char* name = AnalyticsNameTable[static_cast<size_t>(number + kParamIndexOffset)];
        code = SetParamString(builder, name, value.c_str());
        if (code != kOk)
            TVL_APP_LOG(APP_LOG_ERROR, code, "Failed to set param string. Param:[%s] Value:[%s]", name, value.c_str());
    }
    if (builder == nullptr || Tracker() == nullptr) {
        delete builder;
        TVL_APP_LOG(APP_LOG_ERROR, kNotInitialised, "Failed to send event.");
        return kNotInitialised;
    }
    return SendAndFree(builder);
}

int CTVLGaManagementLib::SetUserProperties(std::map<int, std::string> properties)
{
    if (DeferUntilDecided([this, properties] { SetUserProperties(properties); })) return kOk;
    if (IsStopped() || !IsInitialised()) return kOk;
    for (const auto& [number, value] : properties) {
        if (number < 0 || number > kLastAnalyticsUserProperty) {
            TVL_APP_LOG(APP_LOG_ERROR, kBadArgument, "Failed to set user property. Number:[%d]", number);
            return kBadArgument;
        }
    }
    Metrova::HitBuilders::ParameterBuilder* builder = NewParameterBuilder();
    for (const auto& [number, value] : properties) {
        const char* name = AnalyticsNameTable[static_cast<size_t>(number)];
        const int code = SetParamString(builder, name, value.c_str());
        if (code != kOk)
            TVL_APP_LOG(APP_LOG_ERROR, code, "Failed to set param string. Param:[%s] Value:[%s]", name, value.c_str());
    }
    SetUserPropertiesAndFree(builder);
    return kOk;
}

void CTVLGaManagementLib::SendStartHelpEvent(const std::string& screen)
{
    SendEvent(kEventStartHelp, {{kParamScreen, screen}});
}

std::string FormatString(const char* format, ...)
{
    if (format == nullptr) return {};
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

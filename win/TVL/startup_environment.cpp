#include "win/TVL/startup_environment.h"

#include <cstdio>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/printer_batch_services.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"

namespace fs = std::filesystem;

namespace {

// The language tables the administrative utility library looks for, "%s"
// standing for the three-letter code.
constexpr const char* kLanguageTablePattern = "%s.txt";

}  // namespace

StartupEnvironment::StartupEnvironment(fs::path texts) : texts_(texts.empty() ? UiTextFolder() : std::move(texts))
{
}

StartupEnvironment::~StartupEnvironment() = default;

int StartupEnvironment::ProbeOperatingMode()
{
    return OperatingMode::ProbeBesideProgram();
}

int StartupEnvironment::AcquireSingleInstance()
{
    globalLock_ = std::make_unique<platform::NamedLock>(kGlobalInstanceLock);
    if (!globalLock_->TryAcquire()) return kInstanceOtherRunning;
    localLock_ = std::make_unique<platform::NamedLock>(kLocalInstanceLock);
    return localLock_->TryAcquire() ? kInstanceFirst : kInstanceOtherRunning;
}

bool StartupEnvironment::BindAdminUtility()
{
    const platform::DynamicLibrary probe = LoadProgramLibrary("qunbcladmutil.dll");
    return probe.IsLoaded() && admin_.Load(probe.File().c_str());
}

bool StartupEnvironment::LibraryLoads(const std::string& dllName)
{
    return LoadProgramLibrary(dllName).IsLoaded();
}

bool StartupEnvironment::TextTableInstalled(const std::string& code)
{
    std::error_code error;
    return fs::is_regular_file(texts_ / (code + ".txt"), error);
}

bool StartupEnvironment::GetUiLanguage(LANGID* language, std::string* code)
{
    if (admin_.GetLangID == nullptr || admin_.GetLanguageTla == nullptr) return false;
    std::string folder = texts_.string();
    *language = admin_.GetLangID(kProductMachineKey, kProductUserKey, folder.c_str(), kLanguageTablePattern);
    char tla[4] = {};
    if (admin_.GetLanguageTla(*language, tla, sizeof tla) != 0) return false;
    *code = tla;
    return true;
}

std::optional<UiTextTable> StartupEnvironment::LoadTextTable(const std::string& code)
{
    if (code.empty()) return std::nullopt;
    return UiTextTable::Load(texts_ / (code + ".txt"));
}

CTVLGaManagementLib& StartupEnvironment::Analytics()
{
    return CTVLGaManagementLib::GetInstance();
}

std::unique_ptr<IBatchMediaServices> StartupEnvironment::BatchServices(CTVLDoc& document)
{
    return MakePrinterBatchServices(document);
}

std::function<int(int, const std::string&)>& StartupEnvironment::SimpleAddMediaFlow()
{
    static std::function<int(int, const std::string&)> flow;
    return flow;
}

int StartupEnvironment::StartSimpleAddMedia(int launchMode, const std::string& packagePath)
{
    if (const auto& flow = SimpleAddMediaFlow()) return flow(launchMode, packagePath);
    std::fprintf(stderr, "qunptvl: the guided add-media flow (-s /media-add) is not available in this build.\n");
    return kSimpleAddNotBuilt;
}

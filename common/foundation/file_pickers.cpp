/*
 * Runs the file dialogs and the folder browser through the registered service and keeps one
 * last-used folder per FileKind in the user's settings. ShowFileDialog gathers the request, hands
 * it to the service and, on IDOK, passes the path on and stores its folder, which InitialFolderOf
 * reads for the next dialog of that kind. Without a registered service the headless one answers,
 * so callers see an ordinary cancel.
 */
#include "common/foundation/file_pickers.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "platform/folders.h"

int HeadlessFileDialogService::ShowFileDialog(const FileDialogRequest& request, std::string&)
{
    TVL_APP_LOG(APP_LOG_INFO, IDCANCEL, "file dialog without display [%s]", request.filter.c_str());
    return IDCANCEL;
}

std::string HeadlessFileDialogService::BrowseForFolder(WindowHandle, const std::string&)
{
    TVL_APP_LOG(APP_LOG_INFO, IDCANCEL, "folder browser without display");
    return {};
}

namespace {

// Borrowed, not owned: the service must outlive its registration. The atomic covers only the
// pointer.
std::atomic<IFileDialogService*> g_service{nullptr};

IFileDialogService& Service()
{
    static HeadlessFileDialogService none;
    IFileDialogService* service = g_service.load();
    if (service != nullptr) return *service;
    TVL_APP_LOG(APP_LOG_ERROR, 0, "no file dialog service registered");
    return none;
}

// No name gives the empty text, which ShowFileDialog replaces for save dialogs.
std::string InitialNameText(const InitialFileName& name)
{
    if (const auto* text = std::get_if<std::string>(&name)) return *text;
    if (const auto* id = std::get_if<uint32_t>(&name)) return LoadUiString(*id);
    return {};
}

// The user's value that remembers the last folder of a kind.
const char* LastFolderValue(FileKind kind)
{
    switch (kind) {
    case FileKind::Backup: return "LastFolderBackup";
    case FileKind::Export: return "LastFolderExport";
    case FileKind::Package: return "LastFolderPackage";
    case FileKind::Image: return "LastFolderImage";
    case FileKind::Measurement: return "LastFolderMeasurement";
    case FileKind::Profile: return "LastFolderProfile";
    }
    return "LastFolderOther";
}

bool IsFolder(const std::string& path)
{
    // The error_code form makes a folder that cannot be examined count as absent instead of
    // throwing. Relative paths are refused, since their meaning changes with the current folder.
    std::error_code error;
    return !path.empty() && std::filesystem::path(path).is_absolute() && std::filesystem::is_directory(path, error);
}

// A cancelled browse arrives here as an empty text, fails IsFolder and so leaves the stored folder
// alone.
void RememberFolder(FileKind kind, const std::string& folder)
{
    // Only a folder that is there is worth opening next time.
    if (!IsFolder(folder)) return;
    if (!WriteProductRegString(LastFolderValue(kind), folder.c_str()))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SaveLastFolder [%s]", LastFolderValue(kind));
}

}  // namespace

std::string InitialFolderOf(FileKind kind)
{
    std::string folder;
    // The stored folder is tested again because it may have been deleted or unmounted since it was
    // saved.
    if (ReadRegString(platform::Hive::CurrentUser, kProductUserKey, LastFolderValue(kind), &folder) &&
        IsFolder(folder))
        return folder;
    return platform::DocumentsFolder().string();
}

void SetFileDialogService(IFileDialogService* service)
{
    g_service.store(service);
}

std::string BuildFileFilter(const uint32_t* filterIds)
{
    const uint32_t id = filterIds != nullptr ? filterIds[0] : 0;
    std::string filter = id != 0 ? LoadUiString(id) : std::string{};
    // "Text|*.txt" becomes "Text|*.txt||", and a text already ending in one bar gets one more. An
    // empty filter must stay empty, as that means no filter.
    if (!filter.empty()) {
        while (!filter.ends_with("||")) filter += '|';
    }
    return filter;
}

int ShowFileDialog(FileKind kind, bool open, const char* defaultExtension, const uint32_t* filterIds,
                   const ControlTextSetter& control, WindowHandle parent, std::string& outPath,
                   const InitialFileName& initialName)
{
    FileDialogRequest request;
    request.open = open;
    request.parent = parent;
    request.initialFolder = InitialFolderOf(kind);
    request.defaultExtension = defaultExtension != nullptr ? defaultExtension : "";
    request.filter = BuildFileFilter(filterIds);
    request.initialName = InitialNameText(initialName);
    // Only a missing name is replaced; a caller that passes an empty string gets an empty name
    // field.
    if (!open && std::holds_alternative<std::monostate>(initialName)) {
        request.initialName = LoadUiString(kUntitledNameId);
    }
    request.flags = open ? kOpenDialogFlags : kSaveDialogFlags;

    // The service writes into a local, so outPath keeps its old value unless the result is IDOK.
    std::string chosen;
    const int result = Service().ShowFileDialog(request, chosen);
    if (result == IDOK) {
        outPath = chosen;
        RememberFolder(kind, std::filesystem::path(chosen).parent_path().string());
        if (control) control(chosen);
    }
    return result;
}

int ShowFileDialogForView(FileKind kind, const char* defaultExtension, const uint32_t* filterIds, WindowHandle view,
                          std::string& outPath, const InitialFileName& initialName)
{
    return ShowFileDialog(kind, false, defaultExtension, filterIds, {}, view, outPath, initialName);
}

std::string BrowseForFolder(FileKind kind, WindowHandle owner)
{
    const std::string chosen = Service().BrowseForFolder(owner, InitialFolderOf(kind));
    RememberFolder(kind, chosen);
    return chosen;
}

#include "common/foundation/file_pickers.h"

#include <atomic>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"

int HeadlessFileDialogService::ShowFileDialog(const FileDialogRequest& request, std::string&)
{
    TVL_APP_LOG(APP_LOG_INFO, IDCANCEL, "file dialog without display [%s]", request.filter.c_str());
    return IDCANCEL;
}

std::string HeadlessFileDialogService::BrowseForFolder(WindowHandle)
{
    TVL_APP_LOG(APP_LOG_INFO, IDCANCEL, "folder browser without display");
    return {};
}

namespace {

std::atomic<IFileDialogService*> g_service{nullptr};

IFileDialogService& Service()
{
    static HeadlessFileDialogService none;
    IFileDialogService* service = g_service.load();
    if (service != nullptr) return *service;
    TVL_APP_LOG(APP_LOG_ERROR, 0, "no file dialog service registered");
    return none;
}

std::string InitialNameText(const InitialFileName& name)
{
    if (const auto* text = std::get_if<std::string>(&name)) return *text;
    if (const auto* id = std::get_if<uint32_t>(&name)) return LoadUiString(*id);
    return {};
}

}  // namespace

void SetFileDialogService(IFileDialogService* service)
{
    g_service.store(service);
}

std::string BuildFileFilter(const uint32_t* filterIds)
{
    const uint32_t id = filterIds != nullptr ? filterIds[0] : 0;
    std::string filter = id != 0 ? LoadUiString(id) : std::string{};
    if (!filter.empty()) {
        while (!filter.ends_with("||")) filter += '|';
    }
    return filter;
}

int ShowFileDialog(bool open, const char* defaultExtension, const uint32_t* filterIds,
                   const ControlTextSetter& control, WindowHandle parent, std::string& outPath,
                   const InitialFileName& initialName)
{
    FileDialogRequest request;
    request.open = open;
    request.parent = parent;
    request.defaultExtension = defaultExtension != nullptr ? defaultExtension : "";
    request.filter = BuildFileFilter(filterIds);
    request.initialName = InitialNameText(initialName);
    if (!open && std::holds_alternative<std::monostate>(initialName)) {
        request.initialName = LoadUiString(kUntitledNameId);
    }
    request.flags = open ? kOpenDialogFlags : kSaveDialogFlags;

    std::string chosen;
    const int result = Service().ShowFileDialog(request, chosen);
    if (result == IDOK) {
        outPath = chosen;
        if (control) control(chosen);
    }
    return result;
}

int ShowFileDialogForView(const char* defaultExtension, const uint32_t* filterIds, WindowHandle view,
                          std::string& outPath, const InitialFileName& initialName)
{
    return ShowFileDialog(false, defaultExtension, filterIds, {}, view, outPath, initialName);
}

std::string BrowseForFolder(WindowHandle owner)
{
    return Service().BrowseForFolder(owner);
}

#include "common/foundation/file_pickers.h"

#include <atomic>

#include "common/foundation/ui_texts.h"

namespace {

class NoDisplayFileDialogService : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest&, std::string&) override { return IDCANCEL; }
    std::string BrowseForFolder(WindowHandle) override { return {}; }
};

std::atomic<IFileDialogService*> g_service{nullptr};

IFileDialogService& Service()
{
    static NoDisplayFileDialogService none;
    IFileDialogService* service = g_service.load();
    return service != nullptr ? *service : none;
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

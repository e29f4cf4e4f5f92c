#pragma once

// The open and save dialogs and the folder browser of every dialog that asks
// for a file or a folder. The dialogs themselves are shown by the installed
// IFileDialogService (the Qt one of the main window); without one, as in
// batch mode, every dialog counts as cancelled.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "common/foundation/message_box.h"  // WindowHandle, IDOK, IDCANCEL

// Dialog flags, in the numbering of the file dialogs they stand for.
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x4;
inline constexpr uint32_t OFN_EXTENSIONDIFFERENT = 0x400;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr uint32_t OFN_LONGNAMES = 0x200000;

inline constexpr uint32_t kOpenDialogFlags =
    OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
inline constexpr uint32_t kSaveDialogFlags =
    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXTENSIONDIFFERENT | OFN_LONGNAMES;

// Text id of the name a new document gets ("Untitled").
inline constexpr uint32_t kUntitledNameId = 61443;

// What a dialog asks for. Each kind opens in the folder where a file of its
// kind was last chosen (remembered in the user's settings), the first time
// in the user's documents folder.
enum class FileKind { Backup, Export, Package, Image, Measurement, Profile };

struct FileDialogRequest {
    bool open = true;
    WindowHandle parent = nullptr;
    std::string initialFolder;
    std::string defaultExtension;  // empty: none
    // "|"-separated pairs of description and pattern, ending in "||"; empty:
    // no filter.
    std::string filter;
    std::string initialName;
    uint32_t flags = 0;
};

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // A modal open or save dialog: IDOK with the full chosen path in
    // `chosenPath`, or IDCANCEL.
    virtual int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) = 0;
    // The folder browser (file-system folders only), opening in
    // `initialFolder`: the chosen folder, or the empty text when cancelled.
    virtual std::string BrowseForFolder(WindowHandle owner, const std::string& initialFolder) = 0;
};

// For a process without a display: every dialog counts as cancelled.
class HeadlessFileDialogService : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) override;
    std::string BrowseForFolder(WindowHandle owner, const std::string& initialFolder) override;
};

// The program registers its service at start-up; the caller keeps
// ownership. Without one (null), the dialogs are cancelled and an error is
// logged.
void SetFileDialogService(IFileDialogService* service);

// The initial file name of a dialog: none, a text, or the id of a UI text.
using InitialFileName = std::variant<std::monostate, std::string, uint32_t>;
// Receives the chosen path as the text of an edit field; may be empty.
using ControlTextSetter = std::function<void(const std::string&)>;

// The filter of the first id of `filterIds` (null or id 0: none), with "|"
// appended until it ends in "||".
std::string BuildFileFilter(const uint32_t* filterIds);

// The folder a dialog for `kind` opens in: the one last chosen for the kind
// while it exists, else the user's documents folder.
std::string InitialFolderOf(FileKind kind);

// `outPath` and the control get the path only when the result is IDOK, and
// its folder is then remembered for the kind. A save dialog without an
// initial name starts with the untitled name.
int ShowFileDialog(FileKind kind, bool open, const char* defaultExtension, const uint32_t* filterIds,
                   const ControlTextSetter& control, WindowHandle parent, std::string& outPath,
                   const InitialFileName& initialName = {});
// A save dialog owned by the main form view.
int ShowFileDialogForView(FileKind kind, const char* defaultExtension, const uint32_t* filterIds, WindowHandle view,
                          std::string& outPath, const InitialFileName& initialName = {});
std::string BrowseForFolder(FileKind kind, WindowHandle owner);

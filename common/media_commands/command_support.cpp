/*
 * Helpers with no state of their own that put up error boxes, make file names and replace files
 * for the media commands and dialogs. A command turns a printer or media name into a file name
 * before it asks for a target, and once its worker has succeeded it copies the finished work file
 * over the file the user chose.
 */
#include "common/media_commands/command_support.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/atomic_file.h"

namespace mediacmd {

std::string CommunicationText()
{
    std::string text;
    for (uint32_t id : {1363u, 1364u, 1365u, 1366u}) {
        if (id != 1363u) text += "\n";
        text += LoadUiString(id);
    }
    return text;
}

int ShowCommunicationError(WindowHandle parent, uint32_t reportedId)
{
    return ShowErrorText(parent, CommunicationText(), MB_OK, reportedId);
}

int ShowCommandFailure(WindowHandle parent, uint32_t messageId, uint32_t communicationId)
{
    if (messageId == kMsgCommunication) return ShowCommunicationError(parent, communicationId);
    return ShowErrorMessage(parent, messageId);
}

std::string SafeFileNameComponent(const std::string& name)
{
    static constexpr std::string_view kRefused = "/\\:*?\"<>|";
    std::string safe = name;
    for (char& c : safe) {
        // Where char is signed, the bytes of a UTF-8 name above 0x7F are negative; without the
        // cast they would pass the test for control characters and become "_".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kRefused.find(c) != std::string_view::npos) c = '_';
    }
    // ".." becomes "_..", so it no longer means the parent folder. all_of is true for an empty
    // range, hence the separate test for the empty name.
    if (!safe.empty() && std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.'; })) safe.insert(0, "_");
    return safe;
}

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    platform::AtomicFileWriter writer(target);
    if (!writer.Open()) return false;
    std::array<char, 1 << 16> buffer{};
    // The last block sets failbit as well as eofbit, yet gcount still tells what arrived, so it is
    // written before the loop ends: 70000 bytes go out as 65536 and then 4464. After the loop only
    // bad() tells a read error from the normal end.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const std::streamsize got = in.gcount();
        if (got > 0 && !writer.Write(buffer.data(), static_cast<size_t>(got))) return false;
    }
    if (in.bad()) {
        writer.Discard();
        return false;
    }
    return writer.Commit();
}

std::vector<int> RowsFollowingCheck(int row, const std::vector<int>& selectedRows)
{
    if (std::find(selectedRows.begin(), selectedRows.end(), row) == selectedRows.end()) return {row};
    return selectedRows;
}

CalibrationCheckFn PrinterCalibrationCheck()
{
    return [](CPrinterMediaPresenter& presenter, const std::vector<std::string>& ids, bool* executed) {
        return presenter.GetExecutedCalibrationMediaList(ids, executed, nullptr);
    };
}

void LoadProgressTexts(uint32_t messageId, std::string* title, std::string* message)
{
    *title = LoadUiString(kAppNameId);
    *message = LoadUiString(messageId);
    if (title->empty() || message->empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStrinReadMediaDialogWord");
}

}  // namespace mediacmd

#pragma once

// The custom media editor's frame without widgets: the working copy of the
// edited media (its own printer presenter in a device folder of the
// document's temporary folder, registered under the document's add-media
// key), the tabs by calibration support and operating mode, the ink-use
// copies the save compares against, the cancel question and the save.
//
// Pages that another part of the program builds (line-feed, ink, calibration,
// ICC, colour matching) reach the save through ICustomSavePages; until they
// exist the editor answers for them from the media as it was opened.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/custom_media_editor/custom_media_save.h"

class CTVLDoc;
class CPrinterMediaPresenter;

// Tab kinds, in tab order, with their words.
inline constexpr int kTabLineFeed = 246;
inline constexpr int kTabInk = 890;
inline constexpr int kTabPrintSettings = 932;
inline constexpr int kTabCalibration = 194;
inline constexpr int kTabIcc = 479;
inline constexpr int kTabColourMatching = 598;

struct EditorTab {
    int kind;
    uint32_t wordId;
};
// The tabs: the calibration tab with the printer's calibration target, the
// ICC tab in operating mode 0, the colour-matching tab otherwise.
std::vector<EditorTab> EditorTabs(bool calibrationTarget, int operatingMode);

// The device folder's name: the device name as one plain file-name
// component, "_" and the time in seconds.
std::string DeviceFolderName(const std::string& deviceName, uint64_t seconds);

// Messages of the editor.
inline constexpr uint32_t kEditMsgUnexpected = 1329;
inline constexpr uint32_t kEditMsgConfirmCancel = 1362;

// The pages' part of the save while the pages of other parts are absent:
// the copies taken when the editor opened, the profile names of the media,
// the roll values as stored. The print-settings page sets the row flags.
class CEditorPageState : public ICustomSavePages {
public:
    // Takes the copies and values from the edited media; false with the log text.
    bool Load(const CPrinterMediaPresenter& presenter, const std::string& mediaId, std::string* failure);

    void CommitInkFields() override
    {
        if (commitInkFields) commitInkFields();
    }
    InkPageValues InkValues() const override { return inkValues ? inkValues() : ink; }
    std::array<std::string, 3> CalibrationCopies() const override { return calibrationCopies; }
    std::array<std::string, 3> IccCopies() const override { return iccCopies; }
    std::map<int, std::string> IccProfileNames() const override { return profileNames; }
    void DropIccImports(const std::map<int, bool>& iccStates) override
    {
        if (dropIccImports) dropIccImports(iccStates);
    }
    std::array<int, 3> RowFlags() const override { return rowFlags; }

    InkPageValues ink;
    std::array<std::string, 3> calibrationCopies;
    std::array<std::string, 3> iccCopies;
    std::map<int, std::string> profileNames;
    std::array<int, 3> rowFlags{0, 0, 0};
    // The ink page, while it is shown: its edits taken, and its values.
    std::function<void()> commitInkFields;
    std::function<InkPageValues()> inkValues;
    // The ICC page forgets the imports a reset of the ink levels made void.
    std::function<void(const std::map<int, bool>&)> dropIccImports;
};

class CEditCustomPresenter {
public:
    explicit CEditCustomPresenter(CTVLDoc& document, std::function<uint64_t()> now = {});

    // Copies the selected media of the master printer into the working
    // presenter. 0, or 1329 (logged).
    uint32_t PrepareEditMedia();
    // The media's names for the editor's two fields and the pages' copies;
    // false after the message.
    bool OnInitDialog(std::string* panelName, std::string* driverName);
    std::vector<EditorTab> Tabs() const;
    // Asks 1362; true when the editor ends with Cancel (the document is then
    // no longer modified).
    bool ConfirmCancel();
    // The save; true when the editor ends with OK.
    bool SaveCustomMedia(int operatingMode, bool hasSettingLog);

    // The working presenter and its media; null / empty before PrepareEditMedia.
    CPrinterMediaPresenter* WorkingPresenter() const;
    std::string MediaId() const;
    CEditorPageState& Pages() { return pages_; }
    // The pages the save reads; the editor's own state unless another page set is given.
    void SetSavePages(ICustomSavePages* pages) { savePages_ = pages; }
    bool InkUseChanged() const { return save_.InkUseChanged(); }

private:
    CTVLDoc& document_;
    std::function<uint64_t()> now_;
    CEditorPageState pages_;
    ICustomSavePages* savePages_ = nullptr;
    CCustomMediaSave save_;
};

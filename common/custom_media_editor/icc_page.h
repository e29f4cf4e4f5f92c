#pragma once

// The ICC profile page of the custom media editor without widgets: the
// purposes an import may be for, the import of a profile file through the
// engine with its result shown, the ink-use amounts and profile names the
// save compares, and the imports the save drops.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"

class CTVLDoc;
class CPrinterMediaPresenter;

inline constexpr uint32_t kIccMsgWrongFileInfo = 1380;
inline constexpr uint32_t kIccMsgLongFileName = 1381;
inline constexpr uint32_t kIccMsgWrongFileName = 1382;
inline constexpr uint32_t kIccTextTooLarge = 1454;
inline constexpr uint32_t kIccFilterId = 1457;

// What a failed import shows: a message id, or (id 0) the size text with
// the excess in bytes; false for a code that is no check result.
struct IccImportMessage {
    uint32_t messageId = 0;
    std::string text;
};
bool IccImportFailureMessage(int resultCode, int64_t excess, IccImportMessage* message);

class IEditCustomIccView {
public:
    virtual ~IEditCustomIccView() = default;
    virtual WindowHandle Handle() = 0;
    // List 1722 with its label; `shown` false hides both.
    virtual void FillPurposes(const std::vector<std::string>& texts, int selected, bool shown) = 0;
    virtual void SetExplanation(const std::string& text) = 0;
    virtual void SetShownFile(const std::string& path) = 0;
};

class CEditCustomIccPresenter {
public:
    CEditCustomIccPresenter(CTVLDoc& document, IEditCustomIccView& view);

    bool OnInitDialog();
    // `purposeIndex`: the selected entry of list 1722.
    void OnClickedImportIcc(int purposeIndex);
    void OnSelchangePriority(int purposeIndex);
    // Forgets the shown files of the purposes marked not kept.
    void RemoveInvalidatedProfiles(const std::map<int, bool>& kept);

    std::string GetInkUseAmount() const { return inkUse_[0]; }
    std::string GetInkUseAmountCad() const { return inkUse_[1]; }
    std::string GetInkUseAmountFluorescence() const { return inkUse_[2]; }
    const std::map<int, std::string>& ImportedProfileNames() const { return profileNames_; }
    const std::map<int, std::string>& ShownFiles() const { return shownFiles_; }
    const std::vector<int>& Purposes() const { return purposes_; }
    bool Fluorescence() const { return fluorescence_; }
    bool Imported() const { return imported_; }

private:
    bool Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const;
    bool PerPurpose() const { return fluorescence_ && purposes_.size() >= 2; }

    CTVLDoc& document_;
    IEditCustomIccView& view_;
    std::vector<int> purposes_;
    bool fluorescence_ = false;
    std::map<int, std::string> shownFiles_;
    std::map<int, std::string> profileNames_;
    std::string inkUse_[3];
    int64_t presentSize_ = 0;
    int presentCount_ = 0;
    int calibrationTargetType_ = 1;
    bool imported_ = false;
};

#pragma once

// The option page of the colour-matching table step: five adjustments and
// ten option flags, some of which exclude each other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/colourmatch/cct_messages.h"
#include "common/foundation/message_box.h"
#include "platform/launcher.h"

class CEditCustomCctStepOptionPresenter;

inline constexpr uint32_t IDS_ECC_CCT_OPTION_STRONGLY = 5067;
inline constexpr uint32_t IDS_ECC_CCT_OPTION_WEAK = 5068;
inline constexpr uint32_t IDS_ECC_CCT_MSG_OPTION_EXCLUSIVE = 5183;
inline constexpr uint32_t IDS_ECC_CCT_MSG_CONFIRM_KEEP_BLACK = 5204;

inline constexpr int kCctAdjustMin = -50;
inline constexpr int kCctAdjustMax = 50;

// Check box of each option flag, flag 1 at index 0.
inline constexpr int kCctOptionFlagControls[10] = {5180, 5181, 5182, 5177, 5178, 5179, 5174, 5175, 5176, 5205};

class IEditCustomCctStepOptionView {
public:
    virtual ~IEditCustomCctStepOptionView() = default;
    virtual void SetPresenter(CEditCustomCctStepOptionPresenter* presenter) = 0;
    virtual WindowHandle GetHwnd() = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    virtual std::string SelectFilePath() = 0;
    virtual void OpenHelp() = 0;
    virtual void InitSliders() = 0;
    virtual void InitSpins() = 0;
    virtual void RestoreFlags() = 0;
    virtual void EnableAuxiliaryControl(bool enable) = 0;
    virtual void EnableOk(bool enable) = 0;
    // Flags 1 to 10 as the check boxes were last read.
    virtual bool GetOptionFlag(int flag) = 0;
    // Sets one flag and writes every state to the check boxes.
    virtual void SetOptionFlag(int flag, bool on) = 0;
};

class CEditCustomCctStepOptionPresenter {
public:
    explicit CEditCustomCctStepOptionPresenter(IEditCustomCctStepOptionView* view);
    CEditCustomCctStepOptionPresenter(const CEditCustomCctStepOptionPresenter&) = delete;
    CEditCustomCctStepOptionPresenter& operator=(const CEditCustomCctStepOptionPresenter&) = delete;
    virtual ~CEditCustomCctStepOptionPresenter();

    virtual void InitializeView();
    virtual void UpdateButtons();
    virtual void OnOk() {}
    // A click on flag 1, 2, 3, 7, 8 or 9: its partner may not be ticked too.
    virtual void OnExclusiveFlagClicked(int flag);
    void OnFlag7Clicked() { OnExclusiveFlagClicked(7); }
    void OnFlag1Clicked() { OnExclusiveFlagClicked(1); }
    void OnFlag8Clicked() { OnExclusiveFlagClicked(8); }
    void OnFlag2Clicked() { OnExclusiveFlagClicked(2); }
    void OnFlag9Clicked() { OnExclusiveFlagClicked(9); }
    void OnFlag3Clicked() { OnExclusiveFlagClicked(3); }
    virtual void OnHelp();
    virtual void OnFlag10Clicked();
    virtual void AllowOk();

private:
    IEditCustomCctStepOptionView* view_;
};

// The flag that `flag` excludes (1 <-> 7, 2 <-> 8, 3 <-> 9); 0 for none.
int CctExclusivePartner(int flag);

// The value of an adjustment edit's whole text: optional leading blanks, an
// optional sign and decimal digits only, within the 32-bit range. Anything
// else leaves the slider where it is.
std::optional<int32_t> CctParseAdjustText(const std::string& text);

// The help page beside the program: "index.html" in Japanese (language 0),
// "index-en.html" otherwise; nullopt when it is not there.
std::optional<std::filesystem::path> CctHelpPage(const std::filesystem::path& programFolder, int languageId);

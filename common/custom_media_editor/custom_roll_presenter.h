#pragma once

// The print-settings page of the custom media editor without widgets: the
// ink levels of the photo purpose and of a second purpose (CAD or
// fluorescence), the head height and the ink adsorption of the edited
// media. Every choice is written at once into the editor's working copy.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTVLDoc;
class CPrinterMediaPresenter;

// Controls of the page.
inline constexpr int kRollInkLevelList = 1531;
inline constexpr int kRollInkLevelLabel = 1533;
inline constexpr int kRollSecondLevelList = 1880;
inline constexpr int kRollSecondLevelLabel = 1879;
inline constexpr int kRollHeadHeightList = 1193;
inline constexpr int kRollAdsorptionList = 1194;
inline constexpr int kRollAdsorptionLabel = 1191;
inline constexpr int kRollTestPrintButton = 1520;

inline constexpr uint32_t kRollMsgUnexpected = 1329;
inline constexpr uint32_t kRollMsgCommonCalibration = 1933;

class IEditCustomRollView {
public:
    virtual ~IEditCustomRollView() = default;
    virtual void FillList(int control, const std::vector<std::string>& items, int selected) = 0;
    virtual void SetToolTip(int control, const std::string& text) = 0;
    virtual void SetLabel(int control, const std::string& text) = 0;
    virtual void ShowControl(int control, bool shown) = 0;
    virtual void EnableControl(int control, bool enabled) = 0;
};

// Head-height values by the printer's bins and support type.
std::vector<int> HeadHeightValues(bool roll, bool asf, int supportType);
// The ink level a stored amount stands for: "0" to "5" give 1 to 6, an
// empty text 0; nullopt-like -1 for any other text.
int InitialInkLevel(const std::string& amount);

class CEditCustomRollPresenter {
public:
    // The value lists are fixed from the document's master printer.
    explicit CEditCustomRollPresenter(CTVLDoc& document);

    // Fills the page; false after the message (the lists stay as filled).
    bool OnInitDialog(IEditCustomRollView& view);
    // A selection of list 1531 or 1880.
    void OnInkLevelChanged(IEditCustomRollView& view, int control, int index);
    void OnHeadHeightChanged(int index);
    void OnInkAdsorptionChanged(int index);
    // True when the change to the selected position must be refused; the
    // stored level goes to `stored`.
    bool IsInkLevelChangeBlocked(int parameter, int selectedIndex, int* stored);

    // 1 for the rows filled at initialisation (photo, CAD, fluorescence).
    const std::array<int, 3>& RowFlags() const { return rowFlags_; }
    const std::array<bool, 3>& InkLevelChanged() const { return levelChanged_; }
    bool TestPrintEnabled() const { return testPrintEnabled_; }
    const std::vector<int>& HeadHeights() const { return headHeights_; }
    bool RollInputBin() const { return roll_; }
    // The MIT parameter the head-height list reads and writes.
    int HeadHeightMitParameter() const { return headParameter_; }

    // Whether a calibration ran on the media on the printer; replaceable in tests.
    std::function<uint32_t(CPrinterMediaPresenter&, const std::string& key, bool* executed)> executedCalibration;

private:
    bool Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const;
    bool InitInkLevel(IEditCustomRollView& view, CPrinterMediaPresenter& presenter, const std::string& mediaId);
    // The list items of an ink level or adsorption list and its tooltip.
    bool FillValueList(IEditCustomRollView& view, int control, int parameter, const std::vector<int>& values,
                       int current);
    bool ToolTipOf(int parameter, int value, std::string* text);
    int SecondParameter() const;

    CTVLDoc& document_;
    bool roll_ = false;
    bool asf_ = false;
    std::vector<int> headHeights_;
    int headParameter_ = 16;
    std::vector<int> headItems_;  // the data of list 1193's entries
    const std::vector<int> levels_{0, 1, 2, 3, 4, 5};
    const std::vector<int> adsorptions_{4, 3, 2, 1, 0, -1};
    std::array<int, 3> rowFlags_{0, 0, 0};
    std::array<int, 3> initialLevels_{0, 0, 0};
    std::array<bool, 3> levelChanged_{false, false, false};
    bool testPrintEnabled_ = false;
};

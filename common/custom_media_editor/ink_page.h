#pragma once

// The ink and drying page of the custom media editor and its dialog of minor
// ink parameters, without widgets. The page writes a chosen list entry at
// once and the tube's outer diameter when its edit is left; the media length
// and thickness are only checked here, the save writes them. The dialog
// writes nothing before OK.

#include <cstdint>
#include <string>
#include <vector>

#include "common/custom_media_editor/custom_media_save.h"
#include "common/foundation/message_box.h"

class CTVLDoc;
class CPrinterMediaPresenter;

// Controls of the ink page.
inline constexpr int kInkDryWaitList = 1186;
inline constexpr int kInkAutoCutLabel = 1183;
inline constexpr int kInkAutoCutList = 1184;
inline constexpr int kInkTubeLabel = 1517;
inline constexpr int kInkTubeList = 1518;
inline constexpr int kInkMinorButton = 1519;
inline constexpr int kInkLengthEdit = 1748;
inline constexpr int kInkLengthRange = 1753;
inline constexpr int kInkThicknessEdit = 1750;
inline constexpr int kInkUnitList = 1752;
inline constexpr int kInkThicknessRange = 1754;
inline constexpr int kInkTubeSizeEdit = 1852;
// The labels of the length and thickness group and of the outer diameter.
inline constexpr int kInkLengthGroup[] = {1752, 1748, 1750, 1746, 1747, 1751, 1753, 1749, 1754};
inline constexpr int kInkTubeSizeGroup[] = {1852, 1849, 1850, 1851};

// Controls of the minor-parameter dialog.
inline constexpr int kMinorDryScanList = 1493;
inline constexpr int kMinorReduceWasteList = 1494;
inline constexpr int kMinorFeedList = 1495;
inline constexpr int kMinorPrintList = 1496;
inline constexpr int kMinorWindupLabel = 1492;
inline constexpr int kMinorWindupList = 1497;
inline constexpr int kMinorBiasLineList = 1498;
inline constexpr int kMinorEvacuationLabel = 1854;
inline constexpr int kMinorEvacuationList = 1855;
inline constexpr int kMinorCutLengthEdit = 1909;
inline constexpr int kMinorCutDefaultButton = 1912;
inline constexpr int kMinorCutGroup[] = {1908, 1910, 1909, 1911, 1912};

inline constexpr uint32_t kInkMsgUnexpected = 1329;
inline constexpr uint32_t kMinorMsgCutLengthShort = 1913;

// Thickness units of list 1752, in list order.
inline constexpr int kThicknessMicrometre = 546;
inline constexpr int kThicknessMillimetre = 734;
inline constexpr int kThicknessMil = 399;
inline constexpr int kThicknessUnits[] = {kThicknessMicrometre, kThicknessMillimetre, kThicknessMil};

// A drying wait as the list shows it: "off" for 0, else hours, minutes and
// seconds, each only when not zero, followed by its word.
std::string DryWaitDurationText(int seconds);
// A drying time between scans: tenths of a second below 100 and again from
// 100 with another word; 0 and 100 show their word alone.
std::string ScanDryTimeText(int value, const std::string& word);
// The thickness converted between two units of list 1752; -1 for another unit.
double ConvertThickness(double value, int fromUnit, int toUnit);
// The text with every "," read as a decimal point.
std::string ReplaceDecimalComma(std::string text);
// The value lists the printer's bins allow.
std::vector<int> InkDryWaitValues(bool roll, const std::vector<int32_t>& tableValues);
std::vector<int> InkAutoCutValues(bool roll, bool asf);
std::vector<int> InkTubeSizeValues(bool roll, bool asf);

class IEditCustomInkView {
public:
    virtual ~IEditCustomInkView() = default;
    virtual WindowHandle Handle() = 0;
    virtual void FillList(int control, const std::vector<std::string>& items, int selected) = 0;
    virtual void SetText(int control, const std::string& text) = 0;
    virtual std::string Text(int control) const = 0;
    virtual void ShowControl(int control, bool shown) = 0;
};

class CEditCustomInkPresenter {
public:
    CEditCustomInkPresenter(CTVLDoc& document, IEditCustomInkView& view);

    // Fills the page; false after the message (the page keeps what it reached).
    bool OnInitDialog();
    void OnSelchangeDryWaitTime(int index);
    void OnSelchangeAutoCut(int index);
    void OnSelchangePaperTubeSize(int index);
    void OnSelchangeThicknessUnit(int index);
    void OnKillfocusMediaLength();
    void OnKillfocusMediaThickness();
    void OnKillfocusPaperTubeOutterSize();

    bool HasPaperTubeOutterSize() const { return hasTubeSize_; }
    std::string GetDefaultPaperTubeOutterSize() const;
    std::string GetPaperTubeOutterSize() const { return view_.Text(kInkTubeSizeEdit); }
    std::string GetMediaLength() const { return view_.Text(kInkLengthEdit); }
    // The thickness in micrometres; empty when the edit holds no number.
    std::string GetMediaThickness() const;
    // The three edits taken as leaving them would, then what the save reads.
    void CommitFields();
    InkPageValues Values() const;

    const std::vector<int>& DryWaitValues() const { return dryWaitValues_; }
    const std::vector<int>& AutoCutValues() const { return autoCutValues_; }
    const std::vector<int>& TubeSizeValues() const { return tubeSizeValues_; }
    int ThicknessUnit() const { return unit_; }

private:
    bool Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const;
    uint32_t Pull(int parameter, std::string* value) const;
    uint32_t PutSelected(const std::vector<int>& values, int index, int parameter);
    uint32_t PutTubeSize(const std::string& text);
    uint32_t FillWordList(int control, int wordType, const std::vector<int>& values, int current, bool durations);

    CTVLDoc& document_;
    IEditCustomInkView& view_;
    std::vector<int> dryWaitValues_;
    std::vector<int> autoCutValues_;
    std::vector<int> tubeSizeValues_;
    std::string lengthText_;
    std::string thicknessText_;
    int unit_ = kThicknessMicrometre;
    int unitIndex_ = 0;
    std::string tubeSizeText_;
    bool hasTubeSize_ = false;
    int currentTubeSize_ = 0;
    int tubeIndex_ = -1;
};

class IEditCustomInkMinorParamView {
public:
    virtual ~IEditCustomInkMinorParamView() = default;
    virtual WindowHandle Handle() = 0;
    virtual void FillList(int control, const std::vector<std::string>& items, int selected) = 0;
    // -1 when nothing is selected.
    virtual int SelectedIndex(int control) const = 0;
    virtual void SetText(int control, const std::string& text) = 0;
    virtual std::string Text(int control) const = 0;
    virtual void ShowControl(int control, bool shown) = 0;
    virtual void EnableControl(int control, bool enabled) = 0;
};

class CEditCustomInkMinorParamPresenter {
public:
    CEditCustomInkMinorParamPresenter(CTVLDoc& document, IEditCustomInkMinorParamView& view);

    // Fills the dialog; false after the message.
    bool OnInitDialog();
    void OnKillfocusCutLength();
    void OnClickedCutLengthDefault();
    // True when the dialog ends with OK; false leaves it open.
    bool OnOK();

    const std::vector<int>& DryScanValues() const { return values_[0]; }
    int DryScanParameter() const;
    bool CutLengthShown() const { return cutLengthShown_; }
    bool EvacuationShown() const { return evacuationShown_; }
    bool WindupShown() const;

private:
    bool Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const;
    uint32_t Pull(int parameter, std::string* value) const;
    uint32_t Put(const std::string& value, int parameter);
    uint32_t FillWordList(int control, const std::vector<int>& values, int wordType, int current, bool dryScan);
    // The larger of the default cut lengths, and the two as stored.
    uint32_t CutLengthDefaultMax(std::string* larger, std::string* normal = nullptr,
                                 std::string* abnormal = nullptr) const;

    CTVLDoc& document_;
    IEditCustomInkMinorParamView& view_;
    // Dry time per scan, reduce waste, feed, print, windup, bias line, evacuation.
    std::vector<int> values_[7];
    bool evacuationShown_ = false;
    bool cutLengthShown_ = false;
    bool defaultApplied_ = false;
};

#pragma once

// Step 1 of the colour-matching wizard: which print purpose and which
// quality the table is made for, and whether it replaces the others.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/colourmatch/cct_messages.h"
#include "common/foundation/message_box.h"

class CEditCustomCctStep1Presenter;

// Controls whose state follows the front-quality choice.
inline constexpr int kCctStep1LevelControls[] = {5104, 5017, 5016, 5018, 5122, 5113, 5114};
inline constexpr int kCctStep1KeepControl = 5105;

// The qualities of one print purpose as the media supports them.
struct CctQualityData {
    int defaultQuality = 0;
    std::vector<int> qualities;
    std::vector<std::pair<int, int>> frontPairs;  // {quality, front quality id}; id 0: none
};

struct CctFrontQualityEntry {
    int id;
    uint32_t stringId;
    bool operator==(const CctFrontQualityEntry&) const = default;
};

// What the step asks of the printer and the media being edited.
class ICctQualitySource {
public:
    virtual ~ICctQualitySource() = default;
    virtual bool GetSupportQualityList(int priority, CctQualityData* data) = 0;
    virtual bool GetInkKindNum(int* count) = 0;
    virtual bool PrinterHasFluorescence() = 0;
};

class IEditCustomCctStep1View : public ICctModalPage {
public:
    virtual void SetPresenter(CEditCustomCctStep1Presenter* presenter) = 0;
    virtual WindowHandle GetOwnerWindow() = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    virtual int GetQuality() = 0;
    virtual int GetPriority() = 0;
    virtual void SetQualityRange(int quality, const std::vector<int>& supported) = 0;
    virtual void SetFrontQualityList(int frontId, const std::vector<CctFrontQualityEntry>& entries) = 0;
    virtual void SetPriorityList(int priority, const std::vector<int>& available) = 0;
    virtual void EnableNext(bool enable) = 0;
    virtual void SetGuideText(const std::string& text) = 0;
    virtual void LoadStateIcons() = 0;
    virtual void EnableControl(bool enable, int controlId) = 0;
    virtual int GetFrontQuality() = 0;
    virtual void SetKeepOnlySelected(bool keep) = 0;
    virtual bool IsKeepOnlySelected() = 0;
};

// The quality slider: positions 1 to 5, position p stands for quality 5 - p
// and shows level 6 - p.
inline constexpr int kCctSliderPositionQuality[6] = {-1, 4, 3, 2, 1, 0};
inline int CctSliderPositionOf(int quality) { return 5 - quality; }
inline int CctSliderLevelOf(int position) { return 6 - position; }
// disallowed[p] for positions 0 to 5 (0 is never a position).
std::array<bool, 6> CctDisallowedPositions(const std::vector<int>& supported);
// Where a slider released at `position` comes to rest: the nearest allowed
// position on the way back to the last valid one.
int CctSnapSliderPosition(int position, int lastValid, const std::array<bool, 6>& disallowed);

// The string ids of front qualities 1 to 3 for a printer with `inkKinds`
// ink kinds.
std::array<uint32_t, 3> CctFrontQualityStringIds(int inkKinds);
inline constexpr uint32_t kCctNoFrontQualityString = 5121;

// The entries of the priority list, in the order the list shows them.
struct CctPriorityEntry {
    int priority;
    uint32_t stringId;
};
std::vector<CctPriorityEntry> CctPriorityEntries(const std::vector<int>& available, bool fluorescence);

class CEditCustomCctStep1Presenter {
public:
    CEditCustomCctStep1Presenter(IEditCustomCctStep1View* view, ICctQualitySource& source, int priority = 0,
                                 int quality = -1, int frontQuality = 0, bool keepOnlySelected = true);
    CEditCustomCctStep1Presenter(const CEditCustomCctStep1Presenter&) = delete;
    CEditCustomCctStep1Presenter& operator=(const CEditCustomCctStep1Presenter&) = delete;
    virtual ~CEditCustomCctStep1Presenter();

    virtual void Init();
    virtual void Commit();
    virtual void OnPriorityChanged();
    virtual void OnFrontQualityChanged();
    virtual int GetPriority() const { return priority_; }
    virtual int GetQualityValue();
    virtual void UpdateLevelControl(int controlId);
    virtual void UpdateKeepControl(int controlId);
    virtual bool IsKeepOnlySelected() const { return keepOnlySelected_; }
    virtual bool GetQualityString(std::string* text);
    virtual bool GetPriorityString(std::string* text);
    virtual int GetSelectedQuality();
    virtual void EnableNextButton();
    virtual bool GetFrontQualityList(std::vector<CctFrontQualityEntry>* entries,
                                     const std::vector<std::pair<int, int>>& pairs);

    int GetFrontQualityId() const { return frontQuality_; }
    int GetStoredQuality() const { return quality_; }

private:
    IEditCustomCctStep1View* view_;
    ICctQualitySource& source_;
    int priority_;
    int quality_;
    int frontQuality_;
    bool keepOnlySelected_;
};

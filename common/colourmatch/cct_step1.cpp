/*
 * Drives the page that picks print purpose, quality and front quality. Init reads what the source
 * supports and fills the view, the On... handlers adjust the view while the user chooses, and
 * Commit copies the view's state into the presenter's fields. The getters for values and texts
 * read those fields, not the view, so they reflect a new choice after Commit. The free functions
 * at the top do the slider and list arithmetic without any state.
 */
#include "common/colourmatch/cct_step1.h"

#include <algorithm>

#include "common/colourmatch/edit_custom_cct_presenter.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"

#define STEP1_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep1Presenter", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

bool Contains(const std::vector<int>& values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Front id of the first pair whose quality is `quality`; `fallback` when none.
int FrontIdOfQuality(const CctQualityData& data, int quality, int fallback)
{
    for (const auto& [q, front] : data.frontPairs) {
        if (q == quality) return front;
    }
    return fallback;
}

}  // namespace

// Supported qualities 4 and 2 clear positions 5 - 4 = 1 and 5 - 2 = 3; the rest stay disallowed.
// Index 0 stays true because it is not a position.
std::array<bool, 6> CctDisallowedPositions(const std::vector<int>& supported)
{
    std::array<bool, 6> disallowed{true, true, true, true, true, true};
    for (const int q : supported) {
        const int p = CctSliderPositionOf(q);
        // A quality outside 0..4 maps outside 1..5 and is ignored instead of writing past the
        // array.
        if (p >= 1 && p <= 5) disallowed[static_cast<size_t>(p)] = false;
    }
    return disallowed;
}

int CctSnapSliderPosition(int position, int lastValid, const std::array<bool, 6>& disallowed)
{
    // With nothing allowed there is no place to snap to, so the slider stays where it was
    // released.
    if (std::all_of(disallowed.begin() + 1, disallowed.end(), [](bool d) { return d; })) return position;
    // Positions outside 1..5 count as disallowed, which also keeps the index within the array.
    auto isDisallowed = [&](int p) { return p < 1 || p > 5 || disallowed[static_cast<size_t>(p)]; };
    int p = position;
    // Bounded: a position outside 1..5 or a stale last-valid value must not
    // walk forever.
    for (int guard = 0; guard < 10 && isDisallowed(p); ++guard) {
        if (p == lastValid) break;
        // Released at 2 with last valid 5 and positions 4 and 5 allowed, the walk goes 2, 3, 4 and
        // rests at 4.
        p += p < lastValid ? 1 : -1;
    }
    // The walk may end on a disallowed position when the guard runs out or the last valid position
    // is itself disallowed; the last valid one is returned then.
    return isDisallowed(p) ? lastValid : p;
}

std::array<uint32_t, 3> CctFrontQualityStringIds(int inkKinds)
{
    // The larger limit must be tested first, since 11 or more ink kinds would also pass the test
    // for 9.
    if (inkKinds >= 11) return {5117, 5118, 5119};
    if (inkKinds >= 9) return {5117, 5119, 5120};
    return {5118, 5119, 5120};
}

std::vector<CctPriorityEntry> CctPriorityEntries(const std::vector<int>& available, bool fluorescence)
{
    std::vector<CctPriorityEntry> entries;
    // The fixed list sets the display order, whatever the order of the available priorities, and
    // drops duplicates and unknown values.
    for (const int priority : {0, 2, 3}) {
        if (Contains(available, priority)) entries.push_back({priority, CctPriorityStringId(priority, fluorescence)});
    }
    return entries;
}

CEditCustomCctStep1Presenter::CEditCustomCctStep1Presenter(IEditCustomCctStep1View* view, ICctQualitySource& source,
                                                           int priority, int quality, int frontQuality,
                                                           bool keepOnlySelected)
    : view_(view), source_(source), priority_(priority), quality_(quality), frontQuality_(frontQuality),
      keepOnlySelected_(keepOnlySelected)
{
}

CEditCustomCctStep1Presenter::~CEditCustomCctStep1Presenter()
{
    // Clears the view's pointer to this presenter before it goes away. The view must therefore
    // outlive the presenter.
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CEditCustomCctStep1Presenter::Init()
{
    if (view_ == nullptr) return;
    std::vector<int> available;
    std::vector<CctQualityData> data;
    // Both lists grow together, so data[i] belongs to available[i]; a priority the source refuses
    // appears in neither.
    for (const int priority : {0, 2, 3}) {
        CctQualityData d;
        if (source_.GetSupportQualityList(priority, &d)) {
            available.push_back(priority);
            data.push_back(std::move(d));
        }
    }
    view_->SetPriorityList(priority_, available);
    // The priority is read back from the view because the one shown decides which qualities to
    // load, and it need not be the stored one.
    const int shown = view_->GetPriority();
    for (size_t i = 0; i < available.size(); ++i) {
        if (available[i] != shown) continue;
        const CctQualityData& d = data[i];
        int quality = quality_;
        // A stored quality of -1 means nothing has been chosen yet: the default quality is shown
        // and the front quality paired with it is taken over. An earlier choice is passed on
        // unchanged.
        if (quality_ == -1) {
            quality = d.defaultQuality;
            frontQuality_ = FrontIdOfQuality(d, d.defaultQuality, frontQuality_);
        }
        view_->SetQualityRange(quality, d.qualities);
        std::vector<CctFrontQualityEntry> entries;
        if (GetFrontQualityList(&entries, d.frontPairs)) {
            view_->SetFrontQualityList(frontQuality_, entries);
        } else {
            STEP1_LOG("failed to get front quality list.");
        }
        break;
    }
    view_->LoadStateIcons();
    view_->SetKeepOnlySelected(keepOnlySelected_);
    const std::string guide = LoadUiString(5133);
    const std::string guideMore = LoadUiString(5107);
    // The two texts form one guide, so it is set when both have loaded and left alone otherwise.
    if (!guide.empty() && !guideMore.empty()) view_->SetGuideText(guide + guideMore);
    EnableNextButton();
}

// Until this runs, changes made on the page are held by the view alone.
void CEditCustomCctStep1Presenter::Commit()
{
    if (view_ == nullptr) return;
    quality_ = view_->GetQuality();
    priority_ = view_->GetPriority();
    frontQuality_ = view_->GetFrontQuality();
    keepOnlySelected_ = view_->IsKeepOnlySelected();
}

// Refreshes the quality controls for the newly chosen purpose without touching the stored fields.
// If the source fails, the controls keep their previous contents.
void CEditCustomCctStep1Presenter::OnPriorityChanged()
{
    if (view_ == nullptr) return;
    CctQualityData d;
    if (!source_.GetSupportQualityList(view_->GetPriority(), &d)) {
        STEP1_LOG("failed to get quality list.");
        return;
    }
    int quality = view_->GetQuality();
    // The user's quality survives the change of purpose when the new purpose supports it.
    if (!Contains(d.qualities, quality)) quality = d.defaultQuality;
    view_->SetQualityRange(quality, d.qualities);
    int front = view_->GetFrontQuality();
    const bool offered = std::any_of(d.frontPairs.begin(), d.frontPairs.end(),
                                     [&](const auto& pair) { return pair.second == front; });
    // A front quality that the new purpose does not pair gives way to that of the default quality,
    // or to 0 when the default has none.
    if (!offered) front = FrontIdOfQuality(d, d.defaultQuality, 0);
    std::vector<CctFrontQualityEntry> entries;
    if (GetFrontQualityList(&entries, d.frontPairs)) {
        view_->SetFrontQualityList(front, entries);
    } else {
        STEP1_LOG("failed to get front quality list.");
    }
}

void CEditCustomCctStep1Presenter::OnFrontQualityChanged()
{
    // Front quality 0 also disables the keep control through UpdateKeepControl, so its tick is
    // removed here.
    if (view_ != nullptr && view_->GetFrontQuality() == 0) view_->SetKeepOnlySelected(false);
}

// Resolves the stored front quality to a quality by the first matching pair. Front quality 0 means
// the slider's own quality, and any failed lookup falls back to that too.
int CEditCustomCctStep1Presenter::GetQualityValue()
{
    if (frontQuality_ == 0) return quality_;
    CctQualityData d;
    if (!source_.GetSupportQualityList(priority_, &d)) return quality_;
    for (const auto& [q, front] : d.frontPairs) {
        if (front == frontQuality_) return q;
    }
    return quality_;
}

// Does the same lookup as GetQualityValue, but reports a failure as -1, so the caller can tell a
// real match from a fallback.
int CEditCustomCctStep1Presenter::GetSelectedQuality()
{
    if (frontQuality_ == 0) return quality_;
    CctQualityData d;
    if (!source_.GetSupportQualityList(priority_, &d)) {
        STEP1_LOG("failed to get quality list.");
        return -1;
    }
    for (const auto& [q, front] : d.frontPairs) {
        if (front == frontQuality_) return q;
    }
    STEP1_LOG("don't find quality. front quality[%d]", frontQuality_);
    return -1;
}

void CEditCustomCctStep1Presenter::UpdateLevelControl(int controlId)
{
    // The level controls work with front quality 0 and the keep control with any other, so the two
    // groups are not enabled together.
    if (view_ != nullptr) view_->EnableControl(view_->GetFrontQuality() == 0, controlId);
}

void CEditCustomCctStep1Presenter::UpdateKeepControl(int controlId)
{
    if (view_ != nullptr) view_->EnableControl(view_->GetFrontQuality() != 0, controlId);
}

bool CEditCustomCctStep1Presenter::GetQualityString(std::string* text)
{
    if (text == nullptr) {
        STEP1_LOG("invalid parameter.");
        return false;
    }
    // Without a front quality the text is the slider level: quality 4 is shown as "5", quality 0
    // as "1".
    if (frontQuality_ == 0) {
        *text = std::to_string(quality_ + 1);
        return true;
    }
    CctQualityData d;
    if (!source_.GetSupportQualityList(priority_, &d)) {
        STEP1_LOG("failed to get all quality value.");
        return false;
    }
    std::vector<CctFrontQualityEntry> entries;
    if (!GetFrontQualityList(&entries, d.frontPairs)) {
        STEP1_LOG("failed to get front quality list.");
        return false;
    }
    for (const CctFrontQualityEntry& entry : entries) {
        if (entry.id != frontQuality_) continue;
        std::string name = LoadUiString(entry.stringId);
        // An empty string counts as a failed load, and the caller's text is left as it was.
        if (name.empty()) {
            STEP1_LOG("failed to load resource. id[%u]", entry.stringId);
            return false;
        }
        *text = std::move(name);
        return true;
    }
    STEP1_LOG("failed to get front quality list.");
    return false;
}

bool CEditCustomCctStep1Presenter::GetPriorityString(std::string* text)
{
    if (text == nullptr) {
        STEP1_LOG("invalid parameter.");
        return false;
    }
    const uint32_t id = CctPriorityStringId(priority_, source_.PrinterHasFluorescence());
    // An id of 0 marks a priority that has no name.
    if (id == 0) {
        STEP1_LOG("selected unknwon priority. priority[%d]", priority_);
        return false;
    }
    std::string name = LoadUiString(id);
    if (name.empty()) {
        STEP1_LOG("failed to load resource. id[%u]", id);
        return false;
    }
    *text = std::move(name);
    return true;
}

void CEditCustomCctStep1Presenter::EnableNextButton()
{
    if (view_ != nullptr) view_->EnableNext(true);
}

bool CEditCustomCctStep1Presenter::GetFrontQualityList(std::vector<CctFrontQualityEntry>* entries,
                                                       const std::vector<std::pair<int, int>>& pairs)
{
    // The ink count is fetched before the list is cleared, so a failure leaves the caller's
    // entries intact.
    int inkKinds = 0;
    if (!source_.GetInkKindNum(&inkKinds)) {
        STEP1_LOG("failed to get ink kind num.");
        return false;
    }
    const auto ids = CctFrontQualityStringIds(inkKinds);
    entries->clear();
    for (const auto& [quality, front] : pairs) {
        // Ids beyond the three named front qualities have no name to show.
        if (front < 1 || front > 3) continue;
        // The ids start at 1 and the array at 0: front quality 2 on a printer with 9 ink kinds
        // takes ids[1], which is 5119.
        entries->push_back({front, ids[static_cast<size_t>(front - 1)]});
    }
    // The entry for no front quality closes the list even when no pair was usable, so a successful
    // list is not empty.
    entries->push_back({0, kCctNoFrontQualityString});
    return true;
}

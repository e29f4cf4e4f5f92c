/*
 * Gives the wizard tests in-memory pages and media that follow a script instead of a user. A test
 * fills a page's queue with actions or results; each showing takes the next one, and an empty
 * queue counts as Cancel, so a run with too little script ends instead of hanging. The step 1 and
 * step 3 pages call their presenter's Init before the action, which therefore sees refreshed
 * fields, while steps 2 and 4 record the input they are shown with. After the run the test reads
 * the recorded values from the members.
 */
#pragma once

// Scripted stand-ins for the wizard's pages and the media it works on.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/colourmatch/cct_wizard.h"

// Facts about the medium, with defaults that describe a complete one. A test can empty the
// optional members to play a fact that cannot be had; `folder` starts empty and has to be set
// where a run needs a media folder.
struct FakeMediaFacts : ICctMediaFacts {
    std::optional<std::string> mediaId = std::string("CM0001");
    std::optional<std::filesystem::path> folder;
    std::optional<bool> severalPurposes = true;
    bool fluorescence = false;

    std::optional<std::string> MediaId() override { return mediaId; }
    // Language 1 gives the plain names and other values give names marked "(UI)", so a test can
    // tell in which language a name was asked for.
    bool MediaNames(int language, std::string* panel, std::string* driver) override
    {
        *panel = language == 1 ? "Glossy Custom" : "Glossy Custom (UI)";
        *driver = language == 1 ? "Glossy Custom Driver" : "Glossy Custom Driver (UI)";
        return true;
    }
    bool BaseMedia(std::string* id, std::string* name) override
    {
        *id = "BM0042";
        *name = "Base Glossy";
        return true;
    }
    std::optional<std::string> MiniPopVersion() override { return std::string("1.20"); }
    std::optional<std::string> DeviceName() override { return std::string("PX-9000"); }
    std::optional<std::string> InkUsageText(int priority) override
    {
        // Priority 2 has no text, so the caller's handling of a missing usage is exercised as
        // well.
        if (priority == 2) return std::nullopt;
        return "Usage " + std::to_string(priority);
    }
    std::optional<std::string> ProgramVersion() override { return std::string("3.4.0"); }
    bool PrinterHasFluorescence() override { return fluorescence; }
    std::optional<bool> HasSeveralPurposes() override { return severalPurposes; }
    std::optional<std::filesystem::path> MediaFolder() override { return folder; }
};

// The two kinds of message are kept apart: ShowMessage fills `messages`, ShowMessageBox fills
// `errors`. Both answer 1, the value of IDOK.
struct FakeFrameView : IEditCustomCctView {
    CEditCustomCctPresenter* presenter = nullptr;
    std::vector<CctMessageText> messages;
    std::vector<CctMessageText> errors;
    std::function<bool()> runWizard;

    void SetPresenter(CEditCustomCctPresenter* p) override { presenter = p; }
    WindowHandle GetOwnerWindow() override { return nullptr; }
    int ShowMessage(const CctMessageText& text, uint32_t) override
    {
        messages.push_back(text);
        return 1;
    }
    int ShowMessageBox(const CctMessageText& text, uint32_t) override
    {
        errors.push_back(text);
        return 1;
    }
    // Calling an empty std::function would throw, so false is returned when the test has set none.
    bool RunWizard() override { return runWizard ? runWizard() : false; }
};

// Supported qualities and front pairs per priority; a priority missing from
// the map is not available.
struct FakeQualitySource : ICctQualitySource {
    std::map<int, CctQualityData> data;
    int inkKinds = 11;
    bool fluorescence = false;

    bool GetSupportQualityList(int priority, CctQualityData* out) override
    {
        const auto it = data.find(priority);
        // `out` stays untouched for a missing priority.
        if (it == data.end()) return false;
        *out = it->second;
        return true;
    }
    bool GetInkKindNum(int* count) override
    {
        *count = inkKinds;
        // A negative count plays a printer that cannot be asked: the number is still stored, but
        // the call reports failure.
        return inkKinds >= 0;
    }
    bool PrinterHasFluorescence() override { return fluorescence; }
};

// Keeps what the presenter sets, as the page's controls would; each
// showing runs the presenter's Init and then the next scripted action.
struct FakeStep1View : IEditCustomCctStep1View {
    CEditCustomCctStep1Presenter* presenter = nullptr;
    // Each action plays one showing: it changes the members as a user would and returns the page's
    // result.
    std::deque<std::function<int(FakeStep1View&)>> script;
    std::vector<int> priorities;
    int selectedPriority = 0;
    int position = 0;
    std::vector<int> supported;
    std::vector<CctFrontQualityEntry> fronts;
    int selectedFront = 0;
    bool keep = false;
    std::map<int, bool> enabled;
    int shown = 0;

    void SetPresenter(CEditCustomCctStep1Presenter* p) override { presenter = p; }
    WindowHandle GetOwnerWindow() override { return nullptr; }
    int ShowMessage(const CctMessageText&, uint32_t) override { return 1; }
    int ShowMessageBox(const CctMessageText&, uint32_t) override { return 1; }
    // The page holds a slider position, not a quality. The table turns position 3 into quality 2,
    // and SetQualityRange goes the other way.
    int GetQuality() override { return kCctSliderPositionQuality[position]; }
    // With no list the answer is 0, the same as for a selected priority 0.
    int GetPriority() override { return priorities.empty() ? 0 : selectedPriority; }
    void SetQualityRange(int quality, const std::vector<int>& s) override
    {
        supported = s;
        position = CctSliderPositionOf(quality);
    }
    void SetFrontQualityList(int frontId, const std::vector<CctFrontQualityEntry>& entries) override
    {
        fronts = entries;
        // The first entry is the fallback, and `frontId` wins only if it is in the list. With ids
        // 1, 3, 0 a wanted 3 is selected, while a wanted 2 ends up as 1.
        selectedFront = entries.empty() ? 0 : entries.front().id;
        for (const auto& e : entries) {
            if (e.id == frontId) selectedFront = frontId;
        }
    }
    void SetPriorityList(int priority, const std::vector<int>& available) override
    {
        priorities = available;
        // Same rule as for the front qualities: a priority that is not available falls back to the
        // first in the list.
        selectedPriority = available.empty() ? 0 : available.front();
        for (int p : available) {
            if (p == priority) selectedPriority = p;
        }
    }
    void EnableNext(bool) override {}
    void SetGuideText(const std::string&) override {}
    void LoadStateIcons() override {}
    void EnableControl(bool enable, int id) override { enabled[id] = enable; }
    int GetFrontQuality() override { return selectedFront; }
    void SetKeepOnlySelected(bool k) override { keep = k; }
    bool IsKeepOnlySelected() override { return keep; }
    int DoModal() override
    {
        ++shown;
        // Run before the action, so that lists and selection come from the presenter, as they do
        // on a return from a later step.
        if (presenter != nullptr) presenter->Init();
        if (script.empty()) return kCctResultCancel;
        // Taken off the queue before it runs, so the next showing gets the next action.
        auto action = std::move(script.front());
        script.pop_front();
        const int result = action(*this);
        // The choices are handed over on Next alone; after another result the presenter is left as
        // it was.
        if (result == kCctResultNext && presenter != nullptr) presenter->Commit();
        return result;
    }
};

// Holds the two path fields and the state of Next. A test types a path by assigning to `src` or
// `dst`, and browses for one by queuing it in `browseAnswers`.
struct FakeStep3View : IEditCustomCctStep3View {
    CEditCustomCctStep3Presenter* presenter = nullptr;
    std::deque<std::function<int(FakeStep3View&)>> script;
    std::deque<std::string> browseAnswers;
    std::string src;
    std::string dst;
    bool nextEnabled = false;
    std::vector<CctMessageText> infos;
    std::vector<CctMessageText> errors;
    int shown = 0;

    void SetPresenter(CEditCustomCctStep3Presenter* p) override { presenter = p; }
    std::string GetSrcFilePath() override { return src; }
    std::string GetDstFilePath() override { return dst; }
    void SetSrcFilePath(const std::string& p) override { src = p; }
    void SetDstFilePath(const std::string& p) override { dst = p; }
    void EnableNext(bool e) override { nextEnabled = e; }
    int ShowMessage(const CctMessageText& t, uint32_t) override
    {
        infos.push_back(t);
        return 1;
    }
    int ShowMessageBox(const CctMessageText& t, uint32_t) override
    {
        errors.push_back(t);
        return 1;
    }
    std::string BrowseMeasurementFile() override
    {
        // An empty path plays a cancelled file dialog.
        if (browseAnswers.empty()) return {};
        std::string answer = browseAnswers.front();
        browseAnswers.pop_front();
        return answer;
    }
    void LoadPicture() override {}
    int DoModal() override
    {
        ++shown;
        if (presenter != nullptr) presenter->Init();
        if (script.empty()) return kCctResultCancel;
        auto action = std::move(script.front());
        script.pop_front();
        // No commit here, unlike step 1: an action that wants to go on calls Next(), which asks
        // the presenter.
        return action(*this);
    }

    // The user's Next: the page ends only when the presenter allows it.
    int Next()
    {
        // Needs a presenter to be set. A refusal gives 0 in place of the next result.
        return presenter->OnNext() ? kCctResultNext : 0;
    }
};

struct FakeStep4 : ICctStep4 {
    std::deque<int> results;
    std::vector<CctStep4Input> inputs;
    std::vector<std::vector<float>> srcSeen;
    std::vector<std::vector<float>> dstSeen;
    CctOptionSettings options;

    int Show(const CctStep4Input& input) override
    {
        inputs.push_back(input);
        // Three floats per patch, so 729 patches give 2187 values. The input has only pointers to
        // them; copying at each showing keeps what this one saw, even if the gamuts are rebuilt
        // for a later one.
        srcSeen.emplace_back(input.srcGamut->points, input.srcGamut->points + input.srcGamut->count * 3);
        dstSeen.emplace_back(input.dstGamut->points, input.dstGamut->points + input.dstGamut->count * 3);
        if (results.empty()) return kCctResultCancel;
        const int r = results.front();
        results.pop_front();
        return r;
    }
    // Returned as the test set it; a finished run takes the option entries of its log from here.
    CctOptionSettings GetOptionSettings() override { return options; }
};

// Plays the optional step between 1 and 3. It works like step 4 but has no gamuts to copy.
struct FakeStep2 : ICctStep2 {
    std::deque<int> results;
    std::vector<CctStep2Input> inputs;
    int Show(const CctStep2Input& input) override
    {
        inputs.push_back(input);
        if (results.empty()) return kCctResultCancel;
        const int r = results.front();
        results.pop_front();
        return r;
    }
};

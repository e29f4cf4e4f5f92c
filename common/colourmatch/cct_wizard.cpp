/*
 * Drives a modal wizard as a small state machine: each page's result code picks the next step
 * until the run reaches its end state. The presenters of steps 1 and 3 live on the stack for one
 * run and hold the user's choices, so going back and forth keeps them, and later steps read their
 * input from these presenters. Step 4 gets both gamuts built afresh from step 3, and a run it
 * finishes is handed to the frame presenter as one settings record. Pages must be attached to
 * their presenters before they are shown and detached before the function returns.
 */
#include "common/colourmatch/cct_wizard.h"

#include <memory>
#include <vector>

#include "common/foundation/app_log.h"

// A macro rather than a function, so that __LINE__ gives the line of the failing call.
#define WIZARD_LOG(...) WriteAppLog(APP_LOG_ERROR, "CEditCustomCctDlg", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

enum class Step { One, Two, Three, Four, End };

// A text that cannot be had is logged and emptied, so a failed call leaves no partial text behind
// and the run goes on without it.
void StepTexts(CEditCustomCctStep1Presenter& step1, std::string* quality, std::string* priority)
{
    if (!step1.GetQualityString(quality)) {
        WIZARD_LOG("failed to get quality string.");
        quality->clear();
    }
    if (!step1.GetPriorityString(priority)) {
        WIZARD_LOG("failed to get priority string.");
        priority->clear();
    }
}

// Without a frame nothing is shown and the result is 0.
int ShowMessageBox(IEditCustomCctView* frame, const CctMessageText& text)
{
    return frame != nullptr ? frame->ShowMessageBox(text, MB_OK) : 0;
}

}  // namespace

std::array<bool, 10> CctLogFlagsFromOptions(const std::array<int, 10>& f)
{
    // Step 4 reports the white flags first; the log lists the primaries first.
    return {f[3] == 1, f[4] == 1, f[5] == 1, f[6] == 1, f[7] == 1,
            f[8] == 1, f[0] == 1, f[1] == 1, f[2] == 1, f[9] == 1};
}

bool RunCctWizard(const CctWizardPages& pages, CEditCustomCctPresenter* presenter)
{
    // These four are dereferenced without further checks below, while frame, step2 and step4 may
    // be null and are tested at each use. Returning here is harmless to the pages, as no presenter
    // is attached and no run begun yet.
    if (pages.step1 == nullptr || pages.quality == nullptr || pages.step3 == nullptr || pages.labReader == nullptr) {
        WIZARD_LOG("wizard pages missing");
        return false;
    }
    CEditCustomCctStep1Presenter step1(pages.step1, *pages.quality, 0, -1, 0, true);
    pages.step1->SetPresenter(&step1);
    CEditCustomCctStep3Presenter step3(pages.step3, *pages.labReader);
    pages.step3->SetPresenter(&step3);

    if (pages.step2 != nullptr) pages.step2->BeginRun();
    if (pages.step4 != nullptr) pages.step4->BeginRun();
    // The two constants take a missing step 2 out of the path in both directions, so Step::Two is
    // never entered with a null page.
    const Step afterStep1 = pages.step2 != nullptr ? Step::Two : Step::Three;
    const Step beforeStep3 = pages.step2 != nullptr ? Step::Two : Step::One;

    // On this first showing any result but Cancel moves on; when step 1 is shown again from the
    // loop, only Next does.
    Step step = pages.step1->DoModal() == kCctResultCancel ? Step::End : afterStep1;
    while (step != Step::End) {
        // A result that no branch names leaves `step` as it is, so the same page is shown again.
        switch (step) {
        case Step::One: {
            const int result = pages.step1->DoModal();
            if (result == kCctResultCancel) step = Step::End;
            else if (result == kCctResultNext) step = afterStep1;
            break;
        }
        case Step::Two: {
            CctStep2Input input;
            input.priority = step1.GetPriority();
            input.qualityValue = step1.GetQualityValue();
            // Read at every entry, because the user may have gone back and changed step 1 since
            // the last time.
            StepTexts(step1, &input.qualityText, &input.priorityText);
            const int result = pages.step2->Show(input);
            if (result == kCctResultCancel) step = Step::End;
            else if (result == kCctResultNext) step = Step::Three;
            else if (result == kCctResultBack) step = Step::One;
            break;
        }
        case Step::Three: {
            const int result = pages.step3->DoModal();
            if (result == kCctResultCancel) step = Step::End;
            else if (result == kCctResultNext) step = Step::Four;
            else if (result == kCctResultBack) step = beforeStep3;
            break;
        }
        case Step::Four: {
            // Three floats per grid point. The gamuts only point into these vectors, which live
            // until this case is left, so step 4 must not keep the pointers after Show returns.
            std::vector<float> srcPoints(TotalGridPoints * 3);
            std::vector<float> dstPoints(TotalGridPoints * 3);
            CC_GAMUT src{};
            src.count = TotalGridPoints;
            src.points = srcPoints.data();
            CC_GAMUT dst{};
            dst.count = TotalGridPoints;
            dst.points = dstPoints.data();
            const bool srcOk = step3.GetSrcLabData(&src);
            if (!srcOk) WIZARD_LOG("fail GetSrcLabData");
            // Fetched even when the source failed, so that the log names both failures before the
            // run ends.
            const bool dstOk = step3.GetDstLabData(&dst);
            if (!dstOk) WIZARD_LOG("fail GetDstLabData");
            if (!srcOk || !dstOk) {
                ShowMessageBox(pages.frame, CctMessageText{IDS_MSG_ERR_UNEXPECTED});
                step = Step::End;
                break;
            }
            CctStep4Input input;
            input.priority = step1.GetPriority();
            input.selectedQuality = step1.GetSelectedQuality();
            input.srcGamut = &src;
            input.dstGamut = &dst;
            input.keepOnlySelected = step1.IsKeepOnlySelected();
            StepTexts(step1, &input.qualityText, &input.priorityText);
            if (pages.step4 == nullptr) {
                WIZARD_LOG("the table step is not available");
                if (pages.frame != nullptr) {
                    pages.frame->ShowMessage(
                        CctMessageText{std::string("Both measurements are read. Building and registering the "
                                                   "colour-matching table is not available in this version.")},
                        MB_OK);
                }
                step = Step::End;
                break;
            }
            const int result = pages.step4->Show(input);
            if (result == kCctResultNext) {
                if (presenter != nullptr) {
                    // Must be asked before EndRun, while step 4 still belongs to this run.
                    const CctOptionSettings options = pages.step4->GetOptionSettings();
                    CctRunSettings run;
                    run.sourcePath = step3.GetSrcFilePath();
                    run.destinationPath = step3.GetDstFilePath();
                    run.priority = step1.GetPriority();
                    run.qualityText = input.qualityText;
                    run.options = options.texts;
                    run.keepOnlySelected = step1.IsKeepOnlySelected();
                    run.flags = CctLogFlagsFromOptions(options.flags);
                    presenter->AddSettingLog(run);
                }
                if (pages.frame != nullptr) pages.frame->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_FINISHED}, MB_OK);
                step = Step::End;
            } else if (result == kCctResultBack) {
                // The gamuts are dropped here and read again from step 3 on the next Next, so
                // newly chosen measurements take effect.
                step = Step::Three;
            } else if (result == kCctResultRefused) {
                ShowMessageBox(pages.frame, CctMessageText{IDS_UR_MSG_MEDIA_MISMATCH_FAILURE});
                step = Step::End;
            } else if (result == kCctResultCancel) {
                step = Step::End;
            }
            break;
        }
        case Step::End: break;
        }
    }
    // Every way out of the loop comes through here, which pairs each BeginRun above with its
    // EndRun.
    if (pages.step4 != nullptr) pages.step4->EndRun();
    if (pages.step2 != nullptr) pages.step2->EndRun();
    // step1 and step3 are locals of this function; pages that outlive the call would otherwise
    // keep dangling pointers to them.
    pages.step3->SetPresenter(nullptr);
    pages.step1->SetPresenter(nullptr);
    return false;
}

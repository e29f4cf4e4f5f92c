#pragma once

// One run of the colour-matching wizard: the steps shown as modal pages in
// turn, Next and Back between them, and what one step hands to the next.

#include <array>
#include <string>

#include "common/colourmatch/cct_messages.h"
#include "common/colourmatch/cct_step1.h"
#include "common/colourmatch/cct_step3.h"
#include "common/colourmatch/edit_custom_cct_presenter.h"

inline constexpr uint32_t IDS_MSG_ERR_UNEXPECTED = 1329;
inline constexpr uint32_t IDS_UR_MSG_MEDIA_MISMATCH_FAILURE = 1869;
inline constexpr uint32_t IDS_ECC_CCT_MSG_FINISHED = 5186;

// What step 1 chose, as step 2 takes it.
struct CctStep2Input {
    int priority = 0;
    int qualityValue = 0;
    std::string qualityText;
    std::string priorityText;
};

// The chart printing step.
class ICctStep2 {
public:
    virtual ~ICctStep2() = default;
    // A run starts afresh (its presenter, its choices) and ends.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    virtual int Show(const CctStep2Input& input) = 0;
};

// What step 4 gets: step 1's choices and both gamuts (valid while it shows).
struct CctStep4Input {
    int priority = 0;
    int selectedQuality = -1;
    const CC_GAMUT* srcGamut = nullptr;
    const CC_GAMUT* dstGamut = nullptr;
    bool keepOnlySelected = false;
    std::string priorityText;
    std::string qualityText;
};

// The options the user settled on in step 4.
struct CctOptionSettings {
    std::array<std::string, 5> texts;  // cyan, magenta, yellow, brightness, contrast
    // white C, M, Y, primary R, G, B, C, M, Y, absolute black; 1 = set
    std::array<int, 10> flags{};
};

// The table building and registering step.
class ICctStep4 {
public:
    virtual ~ICctStep4() = default;
    // A run starts afresh (its presenter, its choices) and ends.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    virtual int Show(const CctStep4Input& input) = 0;
    virtual CctOptionSettings GetOptionSettings() = 0;
};

struct CctWizardPages {
    IEditCustomCctView* frame = nullptr;
    IEditCustomCctStep1View* step1 = nullptr;
    ICctQualitySource* quality = nullptr;
    // Null while the chart printing step is not part of the program: Next
    // from step 1 goes to step 3, Back from step 3 to step 1.
    ICctStep2* step2 = nullptr;
    IEditCustomCctStep3View* step3 = nullptr;
    ICctLabReader* labReader = nullptr;
    // Null while the table step is not part of the program: the run ends
    // after the gamuts are made, saying why.
    ICctStep4* step4 = nullptr;
};

// Runs the wizard once; a finished run goes into `presenter`'s settings
// log. Always false (nothing asks for another run).
bool RunCctWizard(const CctWizardPages& pages, CEditCustomCctPresenter* presenter);

// Step 4's flags, in the order the settings log takes them.
std::array<bool, 10> CctLogFlagsFromOptions(const std::array<int, 10>& flags);

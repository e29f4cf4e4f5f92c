#pragma once

// Sending the chosen media of the add presenter to the master printer, one
// at a time under the progress dialog, with a usage report per media and
// the "UpdateMedia" events at the end. A media sent stays on the printer
// when a later one fails.
//
// The worker runs on the progress dialog's thread and uses the document's
// presenters alone while it runs; the dialog's thread waits.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/shell/progress_runner.h"

class CMediaPresenter;
class CPrinterMediaPresenter;
class CTVLDoc;

// Results of the send beyond those of the printer presenter.
inline constexpr int kUpdateNoMediaFile = 2;
inline constexpr int kUpdateMediaAbsent = 4;
inline constexpr int kUpdateVersionRange = 53;
inline constexpr int kUpdateNoPackage = 54;
inline constexpr int kUpdateTableFull = 19;

inline constexpr uint32_t kUpdateProgressMessageId = 1834;
// The instance state in which older media may replace newer ones.
inline constexpr int kMaintenanceInstanceState = 3;
// The one media whose format version two models need lowered.
inline constexpr const char* kBarytaMediaId = "00000000-0000-0000-0000-000000004028";

struct UpdateMediaArgs {
    CTVLDoc* document = nullptr;
    int32_t language = 0;
    CPrinterMediaPresenter* printer = nullptr;
    int32_t refusedCount = 0;  // out: media refused because the table was full
};

// The sixteen mechanical parameters of a media, in the events' order.
struct MechaParameterValues {
    std::array<std::string, 16> values;
};

struct UpdateMediaReport {
    std::string baseMediaId;
    std::string mediaId;
    bool baseGenuinePaper = false;
    std::string lfParameter;
    std::string mechaSummary;
    MechaParameterValues mecha;
    std::string inkUseSummary;
    std::string inkUsePhoto;
    std::string inkUseCad;
    std::string inkUseFluorescence;
    bool calibrationTargetDone = false;
    std::string calibrationTarget;
    std::string iccChanged1;
    std::string iccChanged2;
};

// What the worker asks of the rest of the program; tests replace them.
struct UpdateMediaServices {
    std::function<int32_t(CPrinterMediaPresenter& printer, const std::string& mediaFile, bool useFolder,
                          int32_t language, bool allowOlder)>
        sendMedia;
    std::function<void(int event, const std::map<int, std::string>& parameters)> sendEvent;
    std::function<std::string()> functionName;
    std::function<std::string()> selectedPrinter;
    // The application's instance state.
    std::function<int()> instanceState;
    std::function<void(const char* counter)> countUp;

    static UpdateMediaServices Defaults();
};

// The mechanical values of the media on `presenter`; a value that cannot
// be read stays empty.
void PullMechaParameterValues(const CMediaPresenter& presenter, const std::string& mediaId, bool secondPrinterFlag,
                              bool firstPrinterFlag, MechaParameterValues* out);
std::string MakeMechaParameterSummary();
// One "UpdateMedia" event per report, or one with Mode, PrinterModel and
// Result when there is none.
void SendUpdateMediaEvents(int result, const std::vector<UpdateMediaReport>& reports,
                           const UpdateMediaServices& services);

// Sends the add presenter's media id list. 0 when every media was sent;
// 19 when some were refused for a full table (the count in `args`) and
// nothing else failed; otherwise the failure that stopped the loop.
int ThreadUpdateMedia(UpdateMediaArgs& args, ProgressReporter& reporter, const UpdateMediaServices& services);

// The message the user sees for a failed send.
uint32_t UpdateFailureMessage(int result);

#pragma once

// The calibration-target and line-feed pages of the custom media editor
// without widgets: the calibration target type list and its refusal, the
// start flows with their questions, the input-bin dialog, the bin check and
// the printer run under the progress dialog, and what each outcome shows.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/custom_media_editor/calibration_run.h"
#include "common/custom_media_editor/select_inputbin.h"
#include "common/foundation/message_box.h"

class CTVLDoc;
class CPrinterMediaPresenter;
class CPrinterDataPresenter;

// Controls of the two pages.
inline constexpr int kCalibStartButton = 1124;
inline constexpr int kCalibTypeLabel = 1917;
inline constexpr int kCalibTypeList = 1916;
inline constexpr int kLfText = 1219;
inline constexpr int kLfStartButton = 1122;

// Messages.
inline constexpr uint32_t kPageMsgUnexpected = 1329;
inline constexpr uint32_t kPageMsgFailedAdjust = 1348;
inline constexpr uint32_t kPageMsgCannotCommunicate = 1363;
inline constexpr uint32_t kPageMsgNotSetPaper = 1374;
inline constexpr uint32_t kCalibMsgAlreadyCalibrated = 1356;
inline constexpr uint32_t kCalibMsgConfirmCancel = 1359;
inline constexpr uint32_t kCalibMsgFailed = 1360;
inline constexpr uint32_t kCalibMsgCancelled = 1361;
inline constexpr uint32_t kCalibMsgFinished = 1379;
inline constexpr uint32_t kCalibMsgMediaMismatch = 1871;
inline constexpr uint32_t kCalibMsgRollCut = 1930;
inline constexpr uint32_t kCalibMsgCommonPaper = 1933;
inline constexpr uint32_t kLfMsgConfirm = 1345;
inline constexpr uint32_t kLfMsgConfirmRollCut = 1929;
inline constexpr uint32_t kLfMsgFinished = 1346;
inline constexpr uint32_t kLfMsgCancelled = 1347;
inline constexpr uint32_t kLfMsgMediaMismatch = 1872;
inline constexpr uint32_t kLfMsgSecondPattern = 1887;
inline constexpr uint32_t kPageTextProgressTitle = 1174;
inline constexpr uint32_t kPageTextReadingBin = 1308;
inline constexpr uint32_t kCalibTextRunning = 1358;
inline constexpr uint32_t kLfTextRunning = 1375;
inline constexpr uint32_t kLfTextPage = 1460;

// A resource text with its printf-style conversions filled one by one from
// `values`; the text itself is never handed to printf, so a stray "%" in a
// translation cannot read beyond the values. "%%" is a percent sign.
using FormatValue = std::variant<int, double, std::string>;
std::string FormatMessageText(const std::string& format, const std::vector<FormatValue>& values);
// Texts 1363 to 1366 as one message, one a line.
std::string CommunicationMessageText();
// Shows the communication message as an error box.
void ShowCommunicationMessage(WindowHandle parent);

struct EditorProgressRequest {
    std::string title;
    std::string message;
    std::function<int()> worker;  // the progress dialog's worker thread
    bool cancellable = false;
    std::function<void()> onCancel;  // the user-interface thread, while the worker runs
    uint32_t cancelQuestionId = 0;   // 0: the progress dialog's own
};

// What the pages ask of their window.
class IEditorPrintView {
public:
    virtual ~IEditorPrintView() = default;
    virtual WindowHandle Handle() = 0;
    // The input-bin dialog in `mode`, or with the bin codes when given; true
    // after OK (the choice is then in the document).
    virtual bool RunInputbinDialog(int mode, const std::vector<int>& codes) = 0;
    // kProgressOk or kProgressCancel, and what the worker returned.
    virtual int RunProgress(const EditorProgressRequest& request, int* workerResult) = 0;
    virtual void SetWaitCursor(bool on) = 0;
};

class IEditCustomCaribrationView : public IEditorPrintView {
public:
    virtual void FillTypeList(const std::vector<std::string>& texts, int selected) = 0;
    virtual void ShowTypeControls(bool shown) = 0;
    virtual void EnableStart(bool enabled) = 0;
};

// The printer behind a page; tests give their own.
struct EditorPrintServices {
    std::function<std::unique_ptr<ICalibrationPrinter>(CPrinterMediaPresenter&)> printer;
    platform::Clock* clock = nullptr;  // the runs' polls; null: the machine's
};
EditorPrintServices DefaultEditorPrintServices();

// What both pages share: the edited media, the exchange folder, the bin
// check and the media's files written before a run.
class CEditorPrintPage {
protected:
    CEditorPrintPage(CTVLDoc& document, IEditorPrintView& view, EditorPrintServices services);
    // The custom-media presenter and the edited media; false after the log.
    bool FindMedia(CPrinterMediaPresenter** presenter, std::string* mediaId) const;
    // The exchange folder made, the listed result files deleted, the job's
    // paths set; 0 or 1329.
    uint32_t PrepareFolder(const std::vector<std::pair<std::string, const char*>>& deletions);
    bool MitParam(int parameter, std::string* value) const;
    // Reads the chosen bin's paper on a worker: 0 with the status, else the worker's code.
    int ReadBinStatus(uint32_t* status);
    // Text 1374 with the media's name; false when the name cannot be had.
    bool NotSetPaperText(std::string* text) const;
    // The chosen bin holds this media (the job then has the bin and the
    // paper size); false after the message, `failedMessage` for a failure
    // outside the bin's reading.
    bool PaperIsSet(uint32_t failedMessage);
    // Writes the media's files and runs the job's worker under the
    // cancellable progress dialog (`cancelQuestionId` 0: the dialog's own
    // question); the message carried when the files cannot be written, else
    // 0 with how the dialog ended and what the worker returned.
    uint32_t RunJob(const std::string& message, int (*worker)(CalibrationJob&), uint32_t cancelQuestionId,
                    int* ended, int* result);
    // Writes the media's files and archive before the printer gets it; 0 or 1329.
    uint32_t WriteMediaFiles();
    bool PrinterAvailable();
    std::unique_ptr<ICalibrationPrinter> MakePrinter();

    CTVLDoc& document_;
    IEditorPrintView& view_;
    EditorPrintServices services_;
    CalibrationJob job_;
    std::unique_ptr<ICalibrationPrinter> printer_;
};

class CEditCustomCaribrationPresenter : public CEditorPrintPage {
public:
    CEditCustomCaribrationPresenter(CTVLDoc& document, IEditCustomCaribrationView& view,
                                    EditorPrintServices services = DefaultEditorPrintServices());

    bool OnInitDialog();
    void OnStartCalibrationTarget();
    void OnSelchangeCalibrationTargetType(int index);

    std::string GetInkUseAmount() const { return inkUse_[0]; }
    std::string GetInkUseAmountCad() const { return inkUse_[1]; }
    std::string GetInkUseAmountFluorescence() const { return inkUse_[2]; }
    const std::vector<int>& TypeList() const { return types_; }
    CalibrationJob& Job() { return job_; }

    // Whether the printer calibrated the media already; replaceable in tests.
    std::function<uint32_t(CPrinterMediaPresenter&, const std::string& key, bool* executed)> executedCalibration;

private:
    bool IsCalibrationTargetTypeSet() const;
    bool ReadTargetType(long* value) const;
    // 0 or 1329.
    // Type 1, common calibration paper, joins the list when the media is
    // marked for it (MIT 62 or its target type 1).
    void OfferCommonPaperType(CPrinterMediaPresenter& presenter, const std::string& mediaId);
    uint32_t FillTypeList(long current);
    bool IsTargetTypeChangeRefused(long oldValue, int newCode);
    bool IsRollPaperCutNeeded() const;
    int FetchCalibrationTargetResult();
    // The start's steps after the questions; the message id carried, 0 for none.
    uint32_t Run(bool* showTypes);

    IEditCustomCaribrationView& page_;
    std::vector<int> types_{2};
    std::array<std::string, 3> inkUse_;
    int selected_ = -1;
};

class CEditCustomLfPresenter : public CEditorPrintPage {
public:
    CEditCustomLfPresenter(CTVLDoc& document, IEditorPrintView& view,
                           EditorPrintServices services = DefaultEditorPrintServices());

    bool OnInitDialog();
    void OnStartLfAdjust();
    CalibrationJob& Job() { return job_; }

private:
    bool IsRollPaperCutNeeded() const;
    bool OffersSecondPattern() const;
    int GetLfAdjustParameter();
    int GetAutoDistinctionParameter();
    uint32_t Run();
};

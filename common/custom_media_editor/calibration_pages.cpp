/*
 * Drives two editor pages, one running a calibration target and one a line-feed adjustment. The
 * base class finds the edited media, prepares the exchange folder and runs printer work behind a
 * progress dialog; the derived classes add their questions, result transfer and messages.
 * OnInitDialog has to come first, because it sets the job's media id and paths. A start then makes
 * the printer, has the user choose a bin, checks its paper, writes the media files, runs the job
 * and fetches the results. These steps share the job, the printer and the bin selected in the
 * document.
 */
#include "common/custom_media_editor/calibration_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/shell/progress_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTargetTypeParameter = 20;
constexpr int kCalibrationKindParameter = 21;
constexpr int kAutoCutParameter = 28;
constexpr int kSecondPatternParameter = 54;
constexpr uint32_t kBinHoldsThisMedia = 11;
constexpr uint16_t kCalibrationRunMark = 0x100;

void Log(const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
}

// A whole base-10 number, sign allowed, nothing else.
bool ParseLong(const std::string& text, long* value)
{
    if (text.empty()) return false;
    // strtol reports overflow only through errno and never clears it, so an old error would
    // otherwise refuse a good number. The end pointer catches the rest: "12a" stops at the "a" and
    // is refused, and *value is then left alone.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *value = parsed;
    return true;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool AskYesNo(WindowHandle parent, const std::string& text)
{
    return ShowInfoText(parent, text, MB_YESNO) == IDYES;
}

// Id 1363 is only the first line of the communication message, so it is shown through the function
// that joins all four. An id of 0 means there is nothing to show.
void ShowCarried(WindowHandle parent, uint32_t id)
{
    if (id == kPageMsgCannotCommunicate)
        ShowCommunicationMessage(parent);
    else if (id != 0)
        ShowErrorMessage(parent, id);
}

}  // namespace

// Copies the format character by character and takes the next value at each conversion. With the
// single value 15, "%d of 100%%" becomes "15 of 100%". Values left over at the end are ignored.
std::string FormatMessageText(const std::string& format, const std::vector<FormatValue>& values)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // One conversion: flags, width, precision, length, then its letter.
        size_t end = i + 1;
        while (end < format.size() && std::string_view("-+ #0123456789.lhLzjtI").find(format[end]) != std::string_view::npos)
            ++end;
        // A percent sign with no conversion letter after it is copied as it stands, so "50%" at
        // the end of a text stays "50%".
        if (end >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char letter = format[end];
        std::string spec = "%";
        // Length letters are left out of the rebuilt spec because the argument's type is fixed
        // below. "%5ld" gives "%5" here and "%5lld" for the long long that is really passed.
        for (size_t k = i + 1; k < end; ++k)
            if (std::string_view("-+ #0123456789.").find(format[k]) != std::string_view::npos) spec += format[k];
        i = end;
        // Once the values run out, a conversion is dropped and the text after it is still copied.
        if (next >= values.size()) continue;
        const FormatValue& value = values[next++];
        char buffer[128];
        // The letter decides the output and the value is converted to fit it, so 2.7 under "%d"
        // prints 2 and a string prints 0. snprintf cuts an overlong field to the buffer.
        if (letter == 'd' || letter == 'i' || letter == 'u') {
            const long long number = std::holds_alternative<int>(value)      ? std::get<int>(value)
                                     : std::holds_alternative<double>(value) ? static_cast<long long>(std::get<double>(value))
                                                                             : 0;
            std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), number);
            out += buffer;
        } else if (letter == 'f' || letter == 'g' || letter == 'e') {
            const double number = std::holds_alternative<double>(value) ? std::get<double>(value)
                                  : std::holds_alternative<int>(value)  ? std::get<int>(value)
                                                                        : 0.0;
            std::snprintf(buffer, sizeof buffer, (spec + letter).c_str(), number);
            // For other letters, such as "s", the value's own type decides the form: an int 10
            // prints as "10". Width and precision have no effect in these branches.
            out += buffer;
        } else if (std::holds_alternative<std::string>(value)) {
            out += std::get<std::string>(value);
        } else if (std::holds_alternative<int>(value)) {
            out += std::to_string(std::get<int>(value));
        } else {
            std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(value));
            out += buffer;
        }
    }
    return out;
}

std::string CommunicationMessageText()
{
    return LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" + LoadUiString(1366);
}

void ShowCommunicationMessage(WindowHandle parent)
{
    ShowErrorText(parent, CommunicationMessageText(), 0, kPageMsgCannotCommunicate);
}

EditorPrintServices DefaultEditorPrintServices()
{
    EditorPrintServices services;
    services.printer = [](CPrinterMediaPresenter& presenter) -> std::unique_ptr<ICalibrationPrinter> {
        return std::make_unique<PresenterCalibrationPrinter>(presenter);
    };
    return services;
}

// ---- shared ---------------------------------------------------------------------------

CEditorPrintPage::CEditorPrintPage(CTVLDoc& document, IEditorPrintView& view, EditorPrintServices services)
    : document_(document), view_(view), services_(std::move(services))
{
    // MakePrinter calls this function without testing it, so an empty one has to be replaced here.
    // This lets a caller supply only a clock.
    if (!services_.printer) services_.printer = DefaultEditorPrintServices().printer;
    job_.clock = services_.clock != nullptr ? services_.clock : &platform::SystemClock();
}

// The edited media is the first id in the converted list of the presenter stored under the
// document's add key. The helpers look it up afresh on each call instead of keeping the pointer.
// mediaId is written only on success, but presenter may already be set when the list turns out
// empty.
bool CEditorPrintPage::FindMedia(CPrinterMediaPresenter** presenter, std::string* mediaId) const
{
    std::string key;
    if (!document_.GetAddPresenterKey(&key)) {
        Log("fail GetCustomMediaPresenterKey");
        return false;
    }
    if (!document_.GetPrinterMediaPresenter(key, presenter)) {
        Log("fail GetCustomMediaPresenter");
        return false;
    }
    const std::vector<std::string> ids = (*presenter)->GetConvertedMediaIdList();
    if (ids.empty()) {
        Log("fail GetCustomMediaPresenter");
        return false;
    }
    *mediaId = ids.front();
    return true;
}

// Deleting the listed files makes a run start without the results of an earlier one. Each name
// comes with the log text for its own failed deletion. The job's fields are filled only after all
// the file work succeeds, so on failure they keep their former values.
uint32_t CEditorPrintPage::PrepareFolder(const std::vector<std::pair<std::string, const char*>>& deletions)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!FindMedia(&presenter, &mediaId)) return kPageMsgUnexpected;
    const fs::path folder = ExchangeFolder(presenter->GetMediaFolder());
    std::error_code error;
    // create_directories returns false when the folder is already there, so an existing folder has
    // to be accepted first or it would count as a failure.
    if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
        Log("fail CreateCustomDir");
        return kPageMsgUnexpected;
    }
    for (const auto& [name, failure] : deletions) {
        const fs::path file = folder / name;
        // A file that does not exist is no failure. symlink_status looks at the link itself, so a
        // link whose target is gone still counts as present and is removed.
        if (fs::exists(fs::symlink_status(file, error)) && !fs::remove(file, error)) {
            Log(failure);
            return kPageMsgUnexpected;
        }
    }
    job_.mediaId = mediaId;
    job_.lfAdjustPath = (folder / kLfAdjustFileName).string();
    job_.targetPath = (folder / kCalibrationTargetFileName).string();
    job_.inkSpectrumPath = (folder / kInkSpecificationFileName).string();
    job_.autoDistinctionPath = (folder / kAutoDistinctionFileName).string();
    job_.Reset();
    return 0;
}

bool CEditorPrintPage::MitParam(int parameter, std::string* value) const
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!FindMedia(&presenter, &mediaId)) return false;
    return presenter->PullMitParam(mediaId, CMitData::MitParamId(parameter), *value) == 0;
}

std::unique_ptr<ICalibrationPrinter> CEditorPrintPage::MakePrinter()
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!FindMedia(&presenter, &mediaId)) return nullptr;
    return services_.printer(*presenter);
}

// Makes a new printer for each start and keeps it in printer_, where the bin check, the job and
// the result transfer use it. It must therefore run before any of them. Having no media, a failed
// query and an unavailable printer all give the same false.
bool CEditorPrintPage::PrinterAvailable()
{
    printer_ = MakePrinter();
    bool available = false;
    if (printer_ == nullptr || printer_->CheckAvailableSendMedia(&available) != 0 || !available) {
        Log("fail CheckAvailableSendMedia");
        return false;
    }
    return true;
}

int CEditorPrintPage::ReadBinStatus(uint32_t* status)
{
    // The worker reads its own copies; the page waits in the modal dialog.
    auto record = std::make_shared<InputbinStatus>();
    auto data = std::make_shared<CPrinterDataPresenter>(document_.GetPrinterDataPresenter());
    record->printer = printer_.get();
    record->mediaId = job_.mediaId;
    record->inputBin = job_.inputBin;
    record->printerData = data.get();
    EditorProgressRequest request;
    request.title = LoadUiString(kPageTextProgressTitle);
    request.message = LoadUiString(kPageTextReadingBin);
    // The record holds only a raw pointer to the data, so the lambda captures both shared
    // pointers. Without the second, that pointer could be left dangling if the worker outlived
    // this call.
    request.worker = [record, data] { return ThreadPullInputbinStatus(record.get()); };
    // Starting from 1 makes a dialog that writes no result count as a failed read, and *status is
    // then left unwritten.
    int result = 1;
    view_.RunProgress(request, &result);
    if (result == 0) *status = record->status;
    return result;
}

bool CEditorPrintPage::PaperIsSet(uint32_t failedMessage)
{
    const WindowHandle parent = view_.Handle();
    const CPrinterDataPresenter data = document_.GetPrinterDataPresenter();
    // The logical bin name chosen in the dialog is translated into the job's bin first, because
    // ReadBinStatus copies job_.inputBin into its record.
    if (data.PullUlvoInputbinInfoFromLogical(document_.selectedInputBin, &job_.inputBin) != 0) {
        Log("fail PullUlvoInputbinInfoFromLogical");
        ShowErrorMessage(parent, failedMessage);
        return false;
    }
    uint32_t status = 0;
    if (ReadBinStatus(&status) != 0) {
        Log("fail ThreadPullInputbinStatus");
        ShowErrorMessage(parent, kPageMsgFailedAdjust);
        return false;
    }
    // Any other status means the bin does not hold the edited media, so the user is told which
    // media to load and the start ends. The job gets its paper size only once the bin is accepted.
    if (status != kBinHoldsThisMedia) {
        std::string text;
        if (!NotSetPaperText(&text)) {
            ShowErrorMessage(parent, failedMessage);
            return false;
        }
        ShowInfoText(parent, text, MB_OK);
        return false;
    }
    job_.paperSize = document_.selectedPaperSize;
    return true;
}

uint32_t CEditorPrintPage::RunJob(const std::string& message, int (*worker)(CalibrationJob&),
                                  uint32_t cancelQuestionId, int* ended, int* result)
{
    EditorProgressRequest request;
    request.title = LoadUiString(kPageTextProgressTitle);
    request.message = message;
    // The files are written before the dialog opens. If that fails, the worker never starts and
    // *ended and *result keep the caller's values, so the caller must test the return value first.
    if (const uint32_t written = WriteMediaFiles(); written != 0) return written;
    job_.printer = printer_.get();
    // Unlike the bin check, this worker uses the page's own job_, and so does the cancel callback.
    // The page and its printer_ must therefore stay alive until the worker has finished.
    request.worker = [this, worker] { return worker(job_); };
    request.cancellable = true;
    request.onCancel = [this] { CancelJobCallback(job_); };
    request.cancelQuestionId = cancelQuestionId;
    *ended = view_.RunProgress(request, result);
    return 0;
}

bool CEditorPrintPage::NotSetPaperText(std::string* text) const
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId, panel, driver;
    if (!FindMedia(&presenter, &mediaId)) return false;
    if (presenter->GetMediaNamebyMediaID(mediaId, panel, driver, GetCurrentUiLanguageId()) != 0) {
        Log("fail GetMediaNamebyMediaID");
        return false;
    }
    *text = FormatMessageText(LoadUiString(kPageMsgNotSetPaper), {panel});
    return true;
}

uint32_t CEditorPrintPage::WriteMediaFiles()
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!FindMedia(&presenter, &mediaId)) return kPageMsgUnexpected;
    CMiniPOP miniPop;
    if (presenter->PullMiniPop(mediaId, miniPop) != 0) {
        Log("fail GetMiniPOP");
        return kPageMsgUnexpected;
    }
    std::string mitMap;
    if (presenter->PullMitMapFilePath(mitMap) != 0) {
        Log("fail GetMitMapFilePath");
        return kPageMsgUnexpected;
    }
    // The archive is written back to the path that came with the pulled MiniPOP. A failure gives
    // 1329, which RunJob returns before any printer work starts.
    if (presenter->WriteMiniPOP(miniPop.GetArchivePath(), nullptr, mediaId, GetCurrentUiLanguageId()) != 0) {
        Log("fail WriteMiniPOP");
        return kPageMsgUnexpected;
    }
    return 0;
}

// ---- calibration target ----------------------------------------------------------------

CEditCustomCaribrationPresenter::CEditCustomCaribrationPresenter(CTVLDoc& document, IEditCustomCaribrationView& view,
                                                                 EditorPrintServices services)
    : CEditorPrintPage(document, view, std::move(services)), page_(view)
{
    // The default asks the presenter about a list holding one key, which is the media id passed by
    // IsTargetTypeChangeRefused.
    executedCalibration = [](CPrinterMediaPresenter& presenter, const std::string& key, bool* executed) {
        return presenter.GetExecutedCalibrationMediaList({key}, executed, nullptr);
    };
}

// Fails both when parameter 20 cannot be read and when its text is not a whole number; *value is
// unchanged in either case.
bool CEditCustomCaribrationPresenter::ReadTargetType(long* value) const
{
    std::string text;
    if (!MitParam(kTargetTypeParameter, &text)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the MITParameter. MITParam:%d", kTargetTypeParameter);
        return false;
    }
    if (!ParseLong(text, value)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot change \"string\"format to \"long\"format. string=%s", text.c_str());
        return false;
    }
    return true;
}

// A type of 0 means none has been set, and an unreadable type is treated the same way, so the type
// controls stay hidden for both.
bool CEditCustomCaribrationPresenter::IsCalibrationTargetTypeSet() const
{
    long value = 0;
    return ReadTargetType(&value) && value != 0;
}

// The list starts as {2} and becomes {1, 2} for a media marked for common paper. This is called at
// opening and again after a run, so the search keeps type 1 from being added twice. The insertion
// shifts the indexes, so a list already on the page must be refilled afterwards.
void CEditCustomCaribrationPresenter::OfferCommonPaperType(CPrinterMediaPresenter& presenter,
                                                           const std::string& mediaId)
{
    bool common = false;
    if (presenter.CheckCalibrationTargetType(mediaId, common) == 0 && common &&
        std::find(types_.begin(), types_.end(), 1) == types_.end())
        types_.insert(types_.begin(), 1);
}

// Collects all the texts before touching the page, so an unknown code or an empty text leaves the
// shown list as it was. With types {1, 2} a current type of 2 selects index 1; a current type
// missing from the list selects -1, which means no selection.
uint32_t CEditCustomCaribrationPresenter::FillTypeList(long current)
{
    const WordTable words = document_.GetWordTableCopy();
    std::vector<std::string> texts;
    int selected = -1;
    for (size_t i = 0; i < types_.size(); ++i) {
        const auto word = words.find(types_[i]);
        if (word == words.end()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Not exist key. key=%d", types_[i]);
            return kPageMsgUnexpected;
        }
        std::string text = LoadUiString(word->second);
        if (text.empty()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot load MsgId. MsgID=%u", word->second);
            return kPageMsgUnexpected;
        }
        texts.push_back(std::move(text));
        if (types_[i] == current) selected = static_cast<int>(i);
    }
    selected_ = selected;
    page_.FillTypeList(texts, selected);
    return 0;
}

bool CEditCustomCaribrationPresenter::OnInitDialog()
{
    uint32_t carried = PrepareFolder({{kLfAdjustFileName, "fail DeleteLfAdjustFile"},
                                      {kCalibrationTargetFileName, "fail DeleteCalibrationFile"},
                                      {kInkSpecificationFileName, "fail DeleteInkSpectrumFile"}});
    bool showTypes = false;
    if (carried == 0) {
        CPrinterMediaPresenter* presenter = nullptr;
        std::string mediaId;
        FindMedia(&presenter, &mediaId);
        // Type 1 has to be offered before the list is filled, or a media whose type is already 1
        // would show no selection.
        OfferCommonPaperType(*presenter, mediaId);
        page_.EnableStart(CheckColorCalibratable(*presenter, mediaId));
        // The type list appears only for a media that already has a type. One without a type opens
        // with the controls hidden, and a finished run can show them later.
        if (IsCalibrationTargetTypeSet()) {
            long value = 0;
            carried = ReadTargetType(&value) ? FillTypeList(value) : kPageMsgUnexpected;
            showTypes = true;
        }
    }
    if (carried != 0) {
        page_.ShowTypeControls(false);
        ShowErrorMessage(view_.Handle(), carried);
        return false;
    }
    page_.ShowTypeControls(showTypes);
    return true;
}

// Refuses one change, from type 1 to type 2, and only when the media's calibration has been
// executed. A failed lookup also refuses, since the answer is then unknown. Each refusal shows its
// own message, so the caller only has to restore the list.
bool CEditCustomCaribrationPresenter::IsTargetTypeChangeRefused(long oldValue, int newCode)
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetAddPresenterKey(&key)) {
        Log("Cannot get AddMediaPresenterKey.");
        ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
        return true;
    }
    if (!document_.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        Log("Cannot get PrinterMediaPresenter.");
        ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
        return true;
    }
    bool executed = true;
    if (executedCalibration(*presenter, job_.mediaId, &executed) != 0) {
        Log("Fail to get executed common calibration media list.");
        ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
        return true;
    }
    if (oldValue == 1 && newCode == 2 && executed) {
        ShowErrorMessage(view_.Handle(), kCalibMsgCommonPaper);
        return true;
    }
    return false;
}

void CEditCustomCaribrationPresenter::OnSelchangeCalibrationTargetType(int index)
{
    long oldValue = 0;
    if (!ReadTargetType(&oldValue)) return;
    if (index < 0 || index >= static_cast<int>(types_.size())) return;
    const int code = types_[static_cast<size_t>(index)];
    if (IsTargetTypeChangeRefused(oldValue, code)) {
        // Filling the list again from the stored type moves the selection back to the old entry,
        // as the media itself has not changed.
        if (FillTypeList(oldValue) != 0) ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
        return;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!FindMedia(&presenter, &mediaId)) {
        ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
        return;
    }
    // Both parameters take the same code: choosing the entry for type 1 writes "1" to 20 and to
    // 21.
    for (int parameter : {kTargetTypeParameter, kCalibrationKindParameter}) {
        if (presenter->PutMitParam(mediaId, CMitData::MitParamId(parameter), std::to_string(code)) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot set the MITParameter. MITParam:%d ", parameter);
            ShowErrorMessage(view_.Handle(), kPageMsgUnexpected);
            return;
        }
        // Set after each write, not once at the end, so if the second write fails the document is
        // still marked for the first.
        document_.SetModifiedFlag();
    }
    selected_ = index;
    long newValue = 0;
    // The type is read back from the media, and only a change from 2 to 1 is counted.
    if (ReadTargetType(&newValue) && oldValue == 2 && newValue == 1)
        CAlmAdmin::GetInstance().CountUp("ChangeToCommonCalibrationPaper");
}

// Both "1" and "-1" count as automatic cutting here, while the line-feed page accepts only "1".
// The bin name is read from the document, so the answer is meaningful only after the bin dialog.
// An unreadable parameter means no question is asked.
bool CEditCustomCaribrationPresenter::IsRollPaperCutNeeded() const
{
    std::string autoCut;
    if (!MitParam(kAutoCutParameter, &autoCut)) return false;
    return (autoCut == "1" || autoCut == "-1") && Contains(document_.selectedInputBin, "roll");
}

// Works in two steps: the results are received into the job's files, then copied to the media. The
// copy is skipped when receiving fails. The single exit turns the wait cursor off whatever the
// result.
int CEditCustomCaribrationPresenter::FetchCalibrationTargetResult()
{
    view_.SetWaitCursor(true);
    int result = 0;
    if (!printer_->ReceiveCalibTargetResult(job_.targetPath, job_.inkSpectrumPath))
        result = kCalibResultLfFailed;
    else if (!printer_->CopyCalibrationFiles(job_.mediaId, job_.targetPath, job_.inkSpectrumPath))
        result = kCalibResultOther;
    view_.SetWaitCursor(false);
    return result;
}

void CEditCustomCaribrationPresenter::OnStartCalibrationTarget()
{
    CAlmAdmin::GetInstance().CountUp("StartCalibrationTargetUI");
    // Run can switch this on but never off, so type controls that were visible before a start stay
    // visible when the run fails or is cancelled.
    bool showTypes = IsCalibrationTargetTypeSet();
    const uint32_t carried = Run(&showTypes);
    if (carried == UINT32_MAX) return;  // stopped before the run, as the step said
    ShowCarried(view_.Handle(), carried);
    page_.ShowTypeControls(showTypes);
}

// Returns kStopped when a step has already shown its message or the user backed out. Any other
// value is a message id for ShowCarried, with 0 for none. The questions come before RunJob, so
// declining one leaves the media files unwritten.
uint32_t CEditCustomCaribrationPresenter::Run(bool* showTypes)
{
    constexpr uint32_t kStopped = UINT32_MAX;
    const WindowHandle parent = view_.Handle();
    if (!PrinterAvailable()) {
        ShowCommunicationMessage(parent);
        return kStopped;
    }
    std::string targetType;
    if (!MitParam(kTargetTypeParameter, &targetType)) {
        Log("fail GetCalibrationTargetType");
        ShowErrorMessage(parent, kPageMsgUnexpected);
        return kStopped;
    }
    // Any type other than "0" means the media has been calibrated before, so a repeat needs the
    // user's consent.
    if (targetType != "0" && ShowInfoMessage(parent, kCalibMsgAlreadyCalibrated) != IDYES) return kStopped;
    // Without roll support the dialog is given the single bin code 0; the empty list leaves the
    // choice of bins to the mode.
    const bool chosen = document_.supportRollInputBin ? view_.RunInputbinDialog(kInputbinModeCalibration, {})
                                                      : view_.RunInputbinDialog(kInputbinModeCalibration, {0});
    if (!chosen) return kStopped;
    // This must follow the bin dialog, because it depends on the bin just chosen.
    if (IsRollPaperCutNeeded() && !AskYesNo(parent, LoadUiString(kCalibMsgRollCut))) return kStopped;

    if (!PaperIsSet(kCalibMsgFailed)) return kStopped;
    int result = 1;
    int ended = kProgressCancel;
    if (const uint32_t written =
            RunJob(FormatMessageText(LoadUiString(kCalibTextRunning), {15}), ThreadCalibrationTarget,
                   kCalibMsgConfirmCancel, &ended, &result);
        written != 0)
        return written;

    uint32_t carried = 0;
    if (ended != kProgressOk) {
        ShowInfoMessage(parent, kCalibMsgCancelled);
    } else if (result == 0) {
        // A failed transfer returns at once, so the document is not marked as modified and the
        // finished message does not appear.
        if (FetchCalibrationTargetResult() != 0) return kCalibMsgFailed;
        const std::pair<int, const char*> amounts[] = {{7, "fail PullInkUseAmountParam"},
                                                       {8, "fail PullInkUseAmountParamCad"},
                                                       {9, "fail PullInkUseAmountFluorescenceParam"}};
        // The table's order fixes the slots of inkUse_: parameters 7, 8 and 9 go to 0, 1 and 2,
        // which the three ink getters return by position.
        for (size_t i = 0; i < 3; ++i) {
            if (!MitParam(amounts[i].first, &inkUse_[i])) {
                Log(amounts[i].second);
                return kPageMsgUnexpected;
            }
        }
        ShowInfoMessage(parent, kCalibMsgFinished);
        if (IsCalibrationTargetTypeSet()) {
            long value = 0;
            if (!ReadTargetType(&value)) return kPageMsgUnexpected;
            // The run gives the media the type of its calibration kind, which
            // the list made before it may lack: the list would then show no
            // type at all.
            CPrinterMediaPresenter* presenter = nullptr;
            std::string mediaId;
            if (FindMedia(&presenter, &mediaId)) OfferCommonPaperType(*presenter, mediaId);
            if (FillTypeList(value) != 0) return kPageMsgUnexpected;
            *showTypes = true;
        }
        if (document_.printerCapabilityNumber <= 5)
            CAlmAdmin::GetInstance().CountUp("StartCalibrationTargetUIForColorCalibratableCad");
    } else if (result == 10 || result == 21) {
        // Both codes share this id, which ShowCarried expands into the four-line communication
        // text.
        carried = kPageMsgCannotCommunicate;
    } else if (result == 16) {
        carried = kCalibMsgMediaMismatch;
    } else {
        carried = kCalibMsgFailed;
    }
    // carried is 0 after a finished run and after a cancelled one, so both mark the document as
    // modified.
    if (carried == 0) {
        document_.SetModifiedFlag();
        // OR keeps the other bits of the value, so 0x0003 becomes 0x0103 and a second run changes
        // nothing. The cast is needed because the operands are promoted to int.
        document_.basePaperValue = static_cast<uint16_t>(document_.basePaperValue | kCalibrationRunMark);
    }
    return carried;
}

// ---- line feed -----------------------------------------------------------------------

CEditCustomLfPresenter::CEditCustomLfPresenter(CTVLDoc& document, IEditorPrintView& view,
                                               EditorPrintServices services)
    : CEditorPrintPage(document, view, std::move(services))
{
}

// Deletes only the two files this page receives, so a calibration target or ink file in the same
// folder is kept.
bool CEditCustomLfPresenter::OnInitDialog()
{
    const uint32_t carried = PrepareFolder({{kLfAdjustFileName, "fail DeleteLfAdjustFile"},
                                            {kAutoDistinctionFileName, "fail DeleteAutoDistinctionFile"}});
    if (carried != 0) {
        ShowErrorMessage(view_.Handle(), carried);
        return false;
    }
    return true;
}

bool CEditCustomLfPresenter::IsRollPaperCutNeeded() const
{
    std::string autoCut;
    return MitParam(kAutoCutParameter, &autoCut) && autoCut == "1" && Contains(document_.selectedInputBin, "roll");
}

// The second pattern is offered only when the eject pass is at the top and parameter 54 reads as
// 0. The eject pass is tested first, so the parameter is not read at all when that test fails.
bool CEditCustomLfPresenter::OffersSecondPattern() const
{
    bool top = false;
    if (document_.GetPrinterDataPresenter().GetEjectPass(&top) != 0 || !top) return false;
    std::string value;
    long number = 0;
    // A value that is no number offers nothing rather than guess.
    return MitParam(kSecondPatternParameter, &value) && ParseLong(value, &number) && number == 0;
}

// Receives the adjustment into the job's file and then sets it for the media; the second step runs
// only if the first succeeded. Run treats any non-zero result as a failure.
int CEditCustomLfPresenter::GetLfAdjustParameter()
{
    view_.SetWaitCursor(true);
    int result = 0;
    if (!printer_->ReceiveLfAdjustResult(job_.lfAdjustPath)) {
        Log("fail GetLfAdjustParameter");
        result = kCalibResultLfFailed;
    } else if (!printer_->SetLfAdjustResult(job_.mediaId, job_.lfAdjustPath)) {
        result = kCalibResultOther;
    }
    view_.SetWaitCursor(false);
    return result;
}

int CEditCustomLfPresenter::GetAutoDistinctionParameter()
{
    view_.SetWaitCursor(true);
    int result = 0;
    if (!printer_->ReceiveAutoDistinctionFile(job_.autoDistinctionPath)) {
        Log("fail GetAutoDistinctionParameter");
        result = 57;
    } else if (!printer_->PutAutoDistinctionParam(job_.mediaId, job_.autoDistinctionPath)) {
        result = kCalibResultOther;
    }
    view_.SetWaitCursor(false);
    return result;
}

void CEditCustomLfPresenter::OnStartLfAdjust()
{
    CAlmAdmin::GetInstance().CountUp("StartLFAdjustUI");
    const uint32_t carried = Run();
    // kStopped means the user has already seen a message or declined a question, so nothing more
    // is shown.
    if (carried != UINT32_MAX) ShowCarried(view_.Handle(), carried);
}

uint32_t CEditCustomLfPresenter::Run()
{
    constexpr uint32_t kStopped = UINT32_MAX;
    const WindowHandle parent = view_.Handle();
    if (!PrinterAvailable()) {
        ShowCommunicationMessage(parent);
        return kStopped;
    }
    // The job outlives a single start, so the pattern is set back each time; otherwise a second
    // pattern chosen earlier would be printed again without asking.
    job_.testPrintType = kPatternLfAdjust;
    if (OffersSecondPattern()) {
        const std::string question = LoadUiString(kLfMsgSecondPattern);
        // A question text that comes back empty is not asked and the first pattern stays.
        // Answering no also keeps the first pattern and does not end the start.
        if (!question.empty() && AskYesNo(parent, question)) job_.testPrintType = kPatternLfAdjust2;
    }
    if (!view_.RunInputbinDialog(kInputbinModeLineFeed, {})) return kStopped;
    // The confirmation is always asked, and only its wording depends on the roll cut. It follows
    // the bin dialog because the chosen bin decides which text applies.
    const uint32_t confirm = IsRollPaperCutNeeded() ? kLfMsgConfirmRollCut : kLfMsgConfirm;
    if (!AskYesNo(parent, FormatMessageText(LoadUiString(confirm), {10}))) return kStopped;

    if (!PaperIsSet(kPageMsgFailedAdjust)) return kStopped;
    int result = 1;
    int ended = kProgressCancel;
    if (const uint32_t written = RunJob(LoadUiString(kLfTextRunning), ThreadLfAdjust, 0, &ended, &result);
        written != 0)
        return written;

    uint32_t carried = 0;
    if (ended != kProgressOk) {
        ShowInfoMessage(parent, kLfMsgCancelled);
    } else if (result == 0) {
        // The line-feed result is essential, so failing to fetch or store it ends the run with the
        // failure message and leaves the document unmarked.
        if (GetLfAdjustParameter() != 0) return kPageMsgFailedAdjust;
        bool supported = false;
        // Automatic distinction is an extra: a printer without it skips the step, and a failure is
        // only logged, so the finished message still appears.
        if (printer_->CheckSupportAutoDistinction(&supported) && supported && GetAutoDistinctionParameter() != 0)
            Log("fail GetAutoDistinctionParameter");
        ShowInfoMessage(parent, kLfMsgFinished);
    } else if (result == 10 || result == 21) {
        carried = kPageMsgCannotCommunicate;
    } else if (result == 16) {
        carried = kLfMsgMediaMismatch;
    } else {
        carried = kPageMsgFailedAdjust;
    }
    // Unlike the calibration page, this one sets only the modified flag and leaves basePaperValue
    // alone.
    if (carried == 0) document_.SetModifiedFlag();
    return carried;
}

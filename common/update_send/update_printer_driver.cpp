/*
 * Decides what the two buttons of the driver step do, with the view supplying the queue check, the
 * dialogs and the launcher. UpdateDriver opens the driver when the view reports a queue, and
 * otherwise shows a message naming the current printer. The first case sets driverOpened_, which
 * CanFinish reads later to end the step without asking.
 */
#include "common/update_send/update_printer_driver.h"

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

constexpr const char* kSource = "CUpdatePrinterDriverPresenter";
constexpr int kNoPresenter = 54;

void Log(unsigned code, const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, code, nullptr, nullptr, "%s", text);
}

// Every "%s" of the format filled with the same text.
std::string FillEach(std::string format, const std::string& value)
{
    // The search resumes behind the inserted text, so a value that itself contains "%s" is not
    // filled again and the loop ends. "%s: %s" with "A" becomes "A: A".
    for (size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", at + value.size()))
        format.replace(at, 2, value);
    return format;
}

}  // namespace

CUpdatePrinterDriverPresenter::CUpdatePrinterDriverPresenter(IUpdatePrinterDriverView* view, CTVLDoc& document,
                                                             std::function<uint32_t(const char*)> readDword)
    : view_(view), document_(document), readDword_(std::move(readDword))
{
    if (!readDword_) readDword_ = [](const char* name) { return ReadProductRegDword(name); };
    if (view_ != nullptr) view_->SetPresenter(this);
}

CUpdatePrinterDriverPresenter::~CUpdatePrinterDriverPresenter()
{
    // The view may outlive this object, so its pointer back is cleared.
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CUpdatePrinterDriverPresenter::UpdateDriver()
{
    if (view_ == nullptr) return;
    if (view_->HasDriverQueue()) {
        view_->OpenPrinterDriver();
        // Opened once, even when the launcher then failed: finishing needs
        // no question any more.
        driverOpened_ = true;
        return;
    }
    CPrinterMediaPresenter* printer = nullptr;
    if (GetPrinterMediaPresenter(&printer) != 0) {
        Log(kNoPresenter, "fail GetPrinterMediaPresenter");
        return;
    }
    const std::string name = printer->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
    if (name.empty()) {
        Log(kNoPresenter, "fail ParseDeviceName");
        return;
    }
    view_->ShowMessage(FillEach(LoadUiString(kNoPrinterDriverId), name), MB_OK | MB_ICONINFORMATION);
}

bool CUpdatePrinterDriverPresenter::CanFinish()
{
    if (view_ == nullptr) return true;
    // The order matters, because IsConfirmed may open a dialog: it runs only when there is a queue
    // and the driver has not been opened.
    return !view_->HasDriverQueue() || driverOpened_ || IsConfirmed();
}

int CUpdatePrinterDriverPresenter::GetPrinterMediaPresenter(CPrinterMediaPresenter** out)
{
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        Log(kNoPresenter, "fail GetPresenterKey");
        return kNoPresenter;
    }
    if (!document_.GetPrinterMediaPresenter(key, out)) {
        Log(kNoPresenter, "fail GetPrinterMediaPresenter");
        return kNoPresenter;
    }
    return 0;
}

bool CUpdatePrinterDriverPresenter::IsConfirmed()
{
    // A stored value of 2 counts as consent and skips the dialog; with other values, only IDOK
    // from the view confirms.
    if (readDword_(kConfirmDriverValue) == 2) return true;
    return view_ != nullptr && view_->ConfirmExit() == IDOK;
}

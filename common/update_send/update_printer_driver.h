#pragma once

// The driver step at the end of the simple add-media flow: one button opens
// the properties of the current printer's print queue (through the
// update result presenter and the printer-properties launcher), the other
// ends the step, asking first when the driver was not opened.

#include <cstdint>
#include <functional>
#include <string>

#include "common/foundation/message_box.h"

class CPrinterMediaPresenter;
class CTVLDoc;
class CUpdatePrinterDriverPresenter;

inline constexpr uint32_t kNoPrinterDriverId = 1817;
// The value that stops the question before finishing without the driver.
inline constexpr const char* kConfirmDriverValue = "IsConfirmUpdatePrinterDriverMedia";

class IUpdatePrinterDriverView {
public:
    virtual ~IUpdatePrinterDriverView() = default;
    virtual void SetPresenter(CUpdatePrinterDriverPresenter* presenter) = 0;
    virtual WindowHandle GetHwnd() = 0;
    // The confirmation dialog; IDOK to finish.
    virtual int ConfirmExit() = 0;
    virtual int ShowMessage(const std::string& text, uint32_t style) = 0;
    // Some print queue belongs to the current printer's model.
    virtual bool HasDriverQueue() = 0;
    // Opens the driver's properties; 0.
    virtual int OpenPrinterDriver() = 0;
};

class CUpdatePrinterDriverPresenter {
public:
    // Registers itself with the view; `readDword` reads the current user's
    // product values (tests give their own).
    CUpdatePrinterDriverPresenter(IUpdatePrinterDriverView* view, CTVLDoc& document,
                                  std::function<uint32_t(const char*)> readDword = {});
    virtual ~CUpdatePrinterDriverPresenter();
    CUpdatePrinterDriverPresenter(const CUpdatePrinterDriverPresenter&) = delete;
    CUpdatePrinterDriverPresenter& operator=(const CUpdatePrinterDriverPresenter&) = delete;

    virtual void OnDialogInit() {}
    // Opens the driver, or says that no queue belongs to the printer.
    virtual void UpdateDriver();
    // True when the step may end.
    virtual bool CanFinish();
    virtual void OnDialogShow() {}
    virtual void OnDialogClose() {}
    // 0, or 54 when the document has no current printer.
    virtual int GetPrinterMediaPresenter(CPrinterMediaPresenter** out);
    virtual bool IsConfirmed();

    bool DriverOpened() const { return driverOpened_; }

private:
    IUpdatePrinterDriverView* view_;
    CTVLDoc& document_;
    std::function<uint32_t(const char*)> readDword_;
    bool driverOpened_ = false;
};

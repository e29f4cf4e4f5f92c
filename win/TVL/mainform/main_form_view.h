#pragma once

// The main form: the row of fourteen command buttons on top of the main
// window. It forwards each button and the frame's menu commands to its
// presenter (common/mainform/main_form_presenter.h), enables the buttons by
// the presenter's command states whenever the document changes, starts the
// printer choice once the window is up, and gives the presenter the
// progress dialog, the wait cursor and the windows of the printer choice.
//
// The windows of other subsystems come through Windows(): a subsystem that
// provides one sets its entry there; a command whose window is missing
// stays disabled.

#include <QFrame>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/mainform/main_form_presenter.h"
#include "common/shell/main_menu.h"

class CTVLApp;
class MainFormMediaCommands;
class MainFormMediaWindows;
class QLabel;
class QPushButton;

class CMainFormView : public QFrame, public IDocumentView, public IMainFormCommands, private IMainFormHost {
public:
    // The windows the form opens, by the subsystem that provides them.
    struct WindowFactories {
        std::function<PrinterChoiceOutcome(CTVLDoc& document, const std::vector<PrinterConnectIdItem>& entries,
                                           QWidget* parent)>
            chooseRegisteredPrinter;
        // False when cancelled; sets *notConnected.
        std::function<bool(CTVLDoc& document, const std::string& productIdFilter, bool* notConnected,
                           QWidget* parent)>
            discoverPrinter;
        std::function<bool(CTVLDoc& document, bool autoStart, QWidget* parent)> readBaseMedia;
        std::function<void(QWidget* parent)> preferences;
        std::function<void(CTVLDoc& document, QWidget* parent)> clearCache;
    };
    static WindowFactories& Windows();
    // Whether a new form starts the printer choice when first shown (the
    // screens show the window without one).
    static bool& StartsPrinterChoice();

    CMainFormView(CTVLApp& app, CTVLDoc& document, QWidget* parent = nullptr);
    ~CMainFormView() override;

    MainFormPresenter& Presenter() { return *presenter_; }
    MainFormMediaCommands& MediaCommands() { return *mediaCommands_; }
    QPushButton* Button(int controlId) const;

    // IDocumentView: every hint but 7 re-reads the command states.
    void OnUpdate(IDocumentView* sender, const CUpdateViewHint* hint) override;
    // IMainFormCommands, for the frame's menu.
    bool CanRunCommand(int command) const override;
    void RunCommand(int command) override;
    // The stored copy of the printer's media being written beside the
    // window.
    void WaitForBackgroundWork() override;

    // The buttons' states from the presenter.
    void UpdateButtonStates();

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Application;

    // IMainFormHost
    ProgressResult RunProgress(const std::string& title, const std::string& message, ProgressRunner::Worker worker,
                               std::function<void()> cancel) override;
    void SetWaitCursor(bool on) override;
    bool HasWindow(MainFormWindow window) const override;
    PrinterChoiceOutcome ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries) override;
    bool DiscoverPrinter(const std::string& productIdFilter, bool* notConnected) override;
    bool ShowReadBaseMedia(bool autoStart) override;
    void ShowPreferences() override;
    void ShowClearCache() override;
    ProgressRunner::Post BackgroundPost() override;
    void WaitUntil(const std::function<bool()>& ended) override;

    void BuildLayout();
    void InitialUpdate();
    // Tab and Shift+Tab from the edge buttons move on to the lists.
    bool TakeTab(bool backwards);

    CTVLApp& app_;
    CTVLDoc& document_;
    std::unique_ptr<Application> application_;
    std::unique_ptr<MainFormPresenter> presenter_;
    std::unique_ptr<MainFormMediaWindows> mediaWindows_;
    std::unique_ptr<MainFormMediaCommands> mediaCommands_;
    std::map<int, QPushButton*> buttons_;
    QLabel* header_ = nullptr;
    bool initialised_ = false;
    int waitCursors_ = 0;
};

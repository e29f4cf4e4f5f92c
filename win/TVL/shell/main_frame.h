#pragma once

// The main window: the menu, a status bar, and below the menu the main form
// on top of the media categories and the printer's media list, between
// narrow blank spacers. The layout is the program's alone (no bar to drag);
// only the media list takes extra width. The window opens where it was
// closed, asks before closing while edits are not yet on the printer, runs
// the web manual, the privacy policy, About and Exit, and hands the other
// seventeen commands to the main form.
//
// The three views (win/TVL/mainform/) are made by the factories in Panes();
// tests may replace them.

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/foundation/registry_settings.h"
#include "common/shell/main_menu.h"

class CTVLApp;
class QAction;
class QLabel;
class QMenu;

class CMainFrame : public QMainWindow, public IViewActivation {
public:
    // Makes one pane of the window; a pane that is also an IDocumentView
    // hears of the document's changes.
    using PaneFactory = std::function<QWidget*(CTVLApp& app, CTVLDoc& document, QWidget* parent)>;
    struct PaneFactories {
        PaneFactory form;
        PaneFactory categories;
        PaneFactory mediaList;
    };
    // The factories every new frame uses.
    static PaneFactories& Panes();

    CMainFrame(CTVLApp& app, CTVLDoc& document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Restores the stored placement (or the first-run rectangle) and shows
    // the window.
    void LoadFrame();

    void SetStatusText(const std::string& text);
    // The notice in the status bar that the media shown are the copy stored
    // on this computer, the printer being out of reach.
    void ShowStoredCopyNotice(bool shown);
    // The placement as it would be stored; SetPlacement applies one.
    bool GetPlacement(WindowPlacement* placement) const;
    bool SetPlacement(const WindowPlacement& placement);

    // Where the seventeen form commands go; the form pane when it takes
    // them, else none (they are then unavailable).
    void SetMainFormCommands(IMainFormCommands* commands) { formCommands_ = commands; }
    // Runs a menu command as the menu does.
    void OnCommand(int command);
    // Asks what the closing asks and stores the placement; false keeps the
    // window open.
    bool OnClose();
    // Closes as the window's own close does but without its question: a
    // quit asked from outside (a signal) may have nobody to answer it.
    void CloseOnRequest();

    QAction* Action(int command) const;

    IDocumentView* ActiveView() const override;
    void ActivateView(IDocumentView* view) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void UpdateCommandStates();
    QWidget* AddPane(QWidget* pane);
    void OnWebManual();
    void OnPrivacyPolicy();

    CTVLApp& app_;
    CTVLDoc& document_;
    IMainFormCommands* formCommands_ = nullptr;
    bool closingOnRequest_ = false;
    std::map<int, QAction*> actions_;
    std::vector<std::pair<QWidget*, IDocumentView*>> panes_;
    QLabel* status_ = nullptr;
    QLabel* storedCopy_ = nullptr;
};

// The one main frame, or null.
CMainFrame* GetMainFrame();

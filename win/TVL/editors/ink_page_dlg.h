/*
 * Declares two Qt views, a page widget and a modal-capable dialog, each of which also implements
 * the view interface of a presenter it holds by value. The presenter side names a control by an
 * integer, and each class keeps a map from such integers to its widgets. Initialise passes control
 * to the presenter and hands back its verdict, so a caller can tell whether the view is usable.
 */
#pragma once

// The ink and drying page of the custom media editor and its dialog of minor
// ink parameters; their logic is CEditCustomInkPresenter and
// CEditCustomInkMinorParamPresenter (common/custom_media_editor/ink_page.h).

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>

#include "common/custom_media_editor/ink_page.h"

class QComboBox;
class QLineEdit;

class CEditCustomInkDlg : public QWidget, public IEditCustomInkView {
public:
    CEditCustomInkDlg(CTVLDoc& document, QWidget* parent);
    bool Initialise() { return presenter_.OnInitDialog(); }
    CEditCustomInkPresenter& Presenter() { return presenter_; }

    WindowHandle Handle() override { return this; }
    void FillList(int control, const std::vector<std::string>& items, int selected) override;
    void SetText(int control, const std::string& text) override;
    std::string Text(int control) const override;
    void ShowControl(int control, bool shown) override;

    // The minor-parameter dialog of button 1519 (tests and pictures take it over).
    static std::function<void(CTVLDoc& document, QWidget* parent)>& MinorParamWindow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only a reference is held, so the document must outlive the page.
    CTVLDoc& document_;
    CEditCustomInkPresenter presenter_;
    // The map deletes nothing. Child widgets go in the QWidget base destructor, after this map and
    // presenter_ are already destroyed.
    std::map<int, QWidget*> controls_;
    bool filling_ = false;
};

class CEditCustomInkMinorParamDlg : public QDialog, public IEditCustomInkMinorParamView {
public:
    CEditCustomInkMinorParamDlg(CTVLDoc& document, QWidget* parent = nullptr);
    bool Initialise() { return presenter_.OnInitDialog(); }
    CEditCustomInkMinorParamPresenter& Presenter() { return presenter_; }

    WindowHandle Handle() override { return this; }
    void FillList(int control, const std::vector<std::string>& items, int selected) override;
    int SelectedIndex(int control) const override;
    void SetText(int control, const std::string& text) override;
    std::string Text(int control) const override;
    void ShowControl(int control, bool shown) override;
    void EnableControl(int control, bool enabled) override;

    // Overrides the virtual QDialog slot, so closing with success passes through here first.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CEditCustomInkMinorParamPresenter presenter_;
    std::map<int, QWidget*> controls_;
};

#pragma once

// The licence agreement's logic: the user's answer becomes the analytics
// consent for the current agreement version. The dialog only shows the text
// and forwards the two buttons; closing it any other way stores nothing, so
// it is asked again at the next start.

#include "common/foundation/message_box.h"  // WindowHandle

class CLicenceAgreementPresenter;
class GaSdkWrapper;

class ILicenceAgreementView {
public:
    virtual ~ILicenceAgreementView() = default;
    // Null detaches.
    virtual void SetPresenter(CLicenceAgreementPresenter* presenter) = 0;
    // The dialog's window; null while it has none.
    virtual WindowHandle GetHwnd() = 0;
};

class CLicenceAgreementPresenter {
public:
    // Attaches itself to `view`.
    CLicenceAgreementPresenter(ILicenceAgreementView& view, GaSdkWrapper& analytics);
    // Detaches itself.
    virtual ~CLicenceAgreementPresenter();
    CLicenceAgreementPresenter(const CLicenceAgreementPresenter&) = delete;
    CLicenceAgreementPresenter& operator=(const CLicenceAgreementPresenter&) = delete;

    virtual void Agree();
    virtual void Disagree();

private:
    ILicenceAgreementView& view_;
    GaSdkWrapper& analytics_;
};

/*
 * Passes the licence answer on as analytics consent. The view holds the presenter's pointer until
 * the destructor clears it, so view and wrapper must outlive the presenter.
 */
#include "common/shell/licence_agreement_presenter.h"

#include "common/analytics/ga_sdk_wrapper.h"

CLicenceAgreementPresenter::CLicenceAgreementPresenter(ILicenceAgreementView& view, GaSdkWrapper& analytics)
    : view_(view), analytics_(analytics)
{
    view_.SetPresenter(this);
}

CLicenceAgreementPresenter::~CLicenceAgreementPresenter()
{
    view_.SetPresenter(nullptr);
}

void CLicenceAgreementPresenter::Agree()
{
    analytics_.SetConsent(true);
}

void CLicenceAgreementPresenter::Disagree()
{
    analytics_.SetConsent(false);
}

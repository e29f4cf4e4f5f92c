/*
 * Edits a text owned by the caller, where empty stands for the default and anything else for the
 * user's own community name. InitSearchOption derives the choice from the text, the two Update
 * methods keep the name field and OK in step with it, and DecideSearchOption writes the result
 * back.
 */
#include "common/printer_select/search_option.h"

#include "common/analytics/alm_admin.h"
#include "common/foundation/app_log.h"

CSearchOptionPresenter::CSearchOptionPresenter(ISearchOptionView* view, std::string* communityName)
    : view_(view), communityName_(communityName)
{
    if (view_ != nullptr) view_->SetPresenter(this);
}

CSearchOptionPresenter::~CSearchOptionPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CSearchOptionPresenter::InitSearchOption()
{
    const std::string name = communityName_ != nullptr ? *communityName_ : std::string();
    view_->SetSearchOption(name.empty() ? kSearchOptionDefault : kSearchOptionCommunity);
    view_->SetCommunityName(name);
    view_->SetCommunityNameLimit(kCommunityNameLimit);
}

void CSearchOptionPresenter::DecideSearchOption()
{
    const int option = view_->GetSearchOption();
    if (communityName_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_pCommunityName is NULL.");
        return;
    }
    // An option that is neither of the two leaves the caller's text as it was.
    if (option == kSearchOptionCommunity) {
        CAlmAdmin::GetInstance().CountUp("DiscoverOptionSettingMIBCommunityUI");
        *communityName_ = view_->GetCommunityName();
    } else if (option == kSearchOptionDefault) {
        CAlmAdmin::GetInstance().CountUp("DiscoverOptionSettingDefaultUI");
        communityName_->clear();
    }
}

void CSearchOptionPresenter::UpdateCommunityNameState()
{
    view_->EnableCommunityName(view_->GetSearchOption() == kSearchOptionCommunity);
}

void CSearchOptionPresenter::UpdateOkState()
{
    const int option = view_->GetSearchOption();
    // An empty name of the user's own is refused, because once stored it would read as the
    // default.
    view_->EnableOk(option == kSearchOptionDefault ||
                    (option == kSearchOptionCommunity && !view_->GetCommunityName().empty()));
}

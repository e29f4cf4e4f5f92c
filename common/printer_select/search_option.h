#pragma once

// The search-options dialog's presenter: the default SNMP community or one
// of the user's own (at most 255 characters). The caller's text changes only
// when the dialog ends with OK.

#include <string>

class CSearchOptionPresenter;

inline constexpr int kSearchOptionDefault = 0;
inline constexpr int kSearchOptionCommunity = 1;
inline constexpr int kCommunityNameLimit = 255;

class ISearchOptionView {
public:
    virtual ~ISearchOptionView() = default;
    virtual void SetPresenter(CSearchOptionPresenter* presenter) = 0;
    virtual void SetCommunityName(const std::string& name) = 0;
    virtual std::string GetCommunityName() = 0;
    virtual void SetSearchOption(int option) = 0;
    virtual int GetSearchOption() = 0;
    virtual void SetCommunityNameLimit(int limit) = 0;
    virtual void EnableCommunityName(bool enable) = 0;
    virtual void EnableOk(bool enable) = 0;
};

class CSearchOptionPresenter {
public:
    CSearchOptionPresenter(ISearchOptionView* view, std::string* communityName);
    virtual ~CSearchOptionPresenter();
    CSearchOptionPresenter(const CSearchOptionPresenter&) = delete;
    CSearchOptionPresenter& operator=(const CSearchOptionPresenter&) = delete;

    virtual void InitSearchOption();
    virtual void DecideSearchOption();
    virtual void CancelSearchOption() {}
    virtual void UpdateCommunityNameState();
    virtual void UpdateOkState();

private:
    ISearchOptionView* view_;
    std::string* communityName_;
};

/*
 * Drives the option page through its view and holds the rules behind it: which flags exclude each
 * other, how an adjustment text is read and which help page is used. The presenter stores no flags
 * itself; it reads them from the view and writes corrections back. The view must outlive the
 * presenter, whose destructor still calls it.
 */
#include "common/colourmatch/cct_option_page.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

CEditCustomCctStepOptionPresenter::CEditCustomCctStepOptionPresenter(IEditCustomCctStepOptionView* view)
    : view_(view)
{
    if (view_ != nullptr) view_->SetPresenter(this);
}

CEditCustomCctStepOptionPresenter::~CEditCustomCctStepOptionPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

void CEditCustomCctStepOptionPresenter::InitializeView()
{
    if (view_ == nullptr) return;
    view_->InitSpins();
    view_->InitSliders();
    view_->RestoreFlags();
    // Virtual and run last, so an override finds the flags already restored.
    UpdateButtons();
}

void CEditCustomCctStepOptionPresenter::UpdateButtons()
{
    AllowOk();
}

void CEditCustomCctStepOptionPresenter::AllowOk()
{
    if (view_ != nullptr) view_->EnableOk(true);
}

int CctExclusivePartner(int flag)
{
    switch (flag) {
    case 1: return 7;
    case 2: return 8;
    case 3: return 9;
    case 7: return 1;
    case 8: return 2;
    case 9: return 3;
    default: return 0;
    }
}

void CEditCustomCctStepOptionPresenter::OnExclusiveFlagClicked(int flag)
{
    const int partner = CctExclusivePartner(flag);
    if (view_ == nullptr || partner == 0) return;
    // Acts only when both are ticked. With 7 ticked, a click that ticks 1 brings the message and
    // clears 1 again, while 7 stays.
    if (!view_->GetOptionFlag(flag) || !view_->GetOptionFlag(partner)) return;
    view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_OPTION_EXCLUSIVE}, MB_OK);
    view_->SetOptionFlag(flag, false);
}

void CEditCustomCctStepOptionPresenter::OnHelp()
{
    if (view_ != nullptr) view_->OpenHelp();
}

void CEditCustomCctStepOptionPresenter::OnFlag10Clicked()
{
    if (view_ == nullptr || !view_->GetOptionFlag(10)) return;
    // Cleared until confirmed: a box closed any other way leaves it off.
    view_->SetOptionFlag(10, false);
    if (view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_CONFIRM_KEEP_BLACK}, MB_OKCANCEL) == IDOK) {
        view_->SetOptionFlag(10, true);
    }
}

std::optional<int32_t> CctParseAdjustText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits >= text.size()) return std::nullopt;
    // Checked by hand because strtoll stops at the first other character and would read "12x" as
    // 12.
    for (size_t j = digits; j < text.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + i, &end, 10);
    // 2147483647 passes and 2147483648 does not. The slider's own range is not applied here, so
    // "80" gives 80.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<std::filesystem::path> CctHelpPage(const std::filesystem::path& programFolder, int languageId)
{
    const std::filesystem::path page = programFolder / (languageId == 0 ? "index.html" : "index-en.html");
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::is_regular_file(page, error)) return std::nullopt;
    return page;
}

#include "common/foundation/message_box.h"

#include <atomic>
#include <cstdio>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"

namespace {

std::atomic<IMessageBoxService*> g_service{nullptr};
std::atomic<IUsageEventSender*> g_usage{nullptr};

int Show(WindowHandle parent, std::string text, uint32_t captionId, uint32_t style)
{
    MessageBoxRequest request{parent, std::move(text), LoadUiString(captionId), style};
    return CurrentMessageBoxService().Show(request);
}

}  // namespace

int HeadlessMessageBoxService::UnattendedAnswer(uint32_t style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

int HeadlessMessageBoxService::Show(const MessageBoxRequest& request)
{
    const int answer = UnattendedAnswer(request.style);
    const int level = (request.style & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION ? APP_LOG_ERROR : APP_LOG_INFO;
    TVL_APP_LOG(level, answer, "message box without display [%s] %s", request.caption.c_str(),
                request.text.c_str());
    // Nobody sees a box here: the operator reads it on standard error.
    std::fprintf(stderr, "qunptvl: %s\n", request.text.c_str());
    return answer;
}

int RecordingMessageBoxService::Show(const MessageBoxRequest& request)
{
    shown.push_back(request);
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return (request.style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

void SetMessageBoxService(IMessageBoxService* service)
{
    g_service.store(service);
}

IMessageBoxService& CurrentMessageBoxService()
{
    static HeadlessMessageBoxService headless;
    IMessageBoxService* service = g_service.load();
    if (service != nullptr) return *service;
    TVL_APP_LOG(APP_LOG_ERROR, 0, "no message box service registered");
    return headless;
}

void SetUsageEventSender(IUsageEventSender* sender)
{
    g_usage.store(sender);
}

void SendErrorIdEvent(uint32_t messageId)
{
    if (IUsageEventSender* sender = g_usage.load()) {
        sender->SendEvent(kUsageEventErrorMessage, {{kUsageParamErrorId, std::to_string(messageId)}});
    }
}

int ShowErrorMessage(WindowHandle parent, uint32_t messageId)
{
    std::string text = LoadUiString(messageId);
    SendErrorIdEvent(messageId);
    return Show(parent, std::move(text), kErrorCaptionId, LookupMessage(messageId).style | MB_ICONEXCLAMATION);
}

int ShowErrorText(WindowHandle parent, const std::string& text, uint32_t style, uint32_t messageId)
{
    SendErrorIdEvent(messageId);
    return Show(parent, text, kErrorCaptionId, style | MB_ICONEXCLAMATION);
}

int ShowInfoMessage(WindowHandle parent, uint32_t messageId)
{
    return Show(parent, LoadUiString(messageId), kInfoCaptionId, LookupMessage(messageId).style | MB_ICONINFORMATION);
}

int ShowInfoText(WindowHandle parent, const std::string& text, uint32_t style)
{
    return Show(parent, text, kInfoCaptionId, style | MB_ICONINFORMATION);
}

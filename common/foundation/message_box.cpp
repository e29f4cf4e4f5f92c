/*
 * Builds message boxes from texts or message ids and shows them through the registered service.
 * The Show functions for errors and information meet in ShowMessageOfKind, where ComposeMessageBox
 * settles the kind from buttons and text, and the kind decides caption and icon. Error messages
 * also report their id to the usage sender before the box opens. Both global pointers are borrowed
 * and may be null: boxes then go to the headless service and events are dropped.
 */
#include "common/foundation/message_box.h"

#include <atomic>
#include <cstdio>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"

namespace {

std::atomic<IMessageBoxService*> g_service{nullptr};
std::atomic<IUsageEventSender*> g_usage{nullptr};

constexpr uint32_t kIconMask = 0xF0;

bool AsksInText(const std::string& text)
{
    // The full-width question mark of the east-Asian texts as well.
    return text.find('?') != std::string::npos || text.find("\xEF\xBC\x9F") != std::string::npos;
}

}  // namespace

MessageKind KindOfMessage(const std::string& text, uint32_t style, MessageKind reported)
{
    // The buttons outrank the reported kind. An error shown with MB_OKCANCEL becomes a question
    // for "Replace it?" and a warning for "It will be replaced."; with MB_OK it stays an error.
    switch (style & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return MessageKind::kQuestion;
    case MB_OKCANCEL: return AsksInText(text) ? MessageKind::kQuestion : MessageKind::kWarning;
    default: return reported;
    }
}

uint32_t IconOfKind(MessageKind kind)
{
    switch (kind) {
    case MessageKind::kError: return MB_ICONERROR;
    case MessageKind::kWarning: return MB_ICONEXCLAMATION;
    case MessageKind::kQuestion: return MB_ICONQUESTION;
    case MessageKind::kInformation: break;
    }
    return MB_ICONINFORMATION;
}

MessageBoxRequest ComposeMessageBox(WindowHandle parent, std::string text, uint32_t style, MessageKind reported)
{
    // The kind must be settled before the text is moved into the request below.
    const MessageKind kind = KindOfMessage(text, style, reported);
    const uint32_t captionId = kind == MessageKind::kError ? kErrorCaptionId : kInfoCaptionId;
    // An icon the caller put into the style is cleared first, so that two icon values never mix.
    MessageBoxRequest request{parent, std::move(text), LoadUiString(captionId), (style & ~kIconMask) | IconOfKind(kind)};
    return request;
}

int ShowMessageOfKind(WindowHandle parent, const std::string& text, uint32_t style, MessageKind reported)
{
    return CurrentMessageBoxService().Show(ComposeMessageBox(parent, text, style, reported));
}

int HeadlessMessageBoxService::UnattendedAnswer(uint32_t style)
{
    // Picks the answer that declines: boxes without a Cancel button get No or Abort, and the
    // default covers those that have one. A plain MB_OK box can only be acknowledged.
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
    const uint32_t icon = request.style & 0xF0u;
    const int level = icon == MB_ICONERROR || icon == MB_ICONEXCLAMATION ? APP_LOG_ERROR : APP_LOG_INFO;
    TVL_APP_LOG(level, answer, "message box without display [%s] %s", request.caption.c_str(),
                request.text.c_str());
    // Nobody sees a box here: the operator reads it on standard error.
    std::fprintf(stderr, "qunptvl: %s\n", request.text.c_str());
    return answer;
}

int RecordingMessageBoxService::Show(const MessageBoxRequest& request)
{
    shown.push_back(request);
    // Queued answers are used up in order, one per box. With none left the box is accepted, the
    // opposite of the headless service, so a test must queue a refusal.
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
    // Loaded once, so the pointer tested is the one called even if another thread replaces it in
    // between.
    if (IUsageEventSender* sender = g_usage.load()) {
        sender->SendEvent(kUsageEventErrorMessage, {{kUsageParamErrorId, std::to_string(messageId)}});
    }
}

int ShowErrorMessage(WindowHandle parent, uint32_t messageId)
{
    const std::string text = LoadUiString(messageId);
    SendErrorIdEvent(messageId);
    return ShowMessageOfKind(parent, text, LookupMessage(messageId).style, MessageKind::kError);
}

// The id serves only the usage event here; text and style are shown as the caller gives them.
int ShowErrorText(WindowHandle parent, const std::string& text, uint32_t style, uint32_t messageId)
{
    SendErrorIdEvent(messageId);
    return ShowMessageOfKind(parent, text, style, MessageKind::kError);
}

int ShowInfoMessage(WindowHandle parent, uint32_t messageId)
{
    return ShowMessageOfKind(parent, LoadUiString(messageId), LookupMessage(messageId).style,
                             MessageKind::kInformation);
}

int ShowInfoText(WindowHandle parent, const std::string& text, uint32_t style)
{
    return ShowMessageOfKind(parent, text, style, MessageKind::kInformation);
}

#pragma once

// The program's message boxes: an error box and an information box for a
// message id, and the same two for a text the caller composed. Texts and
// captions come from the current UI texts (ui_texts.h), the buttons of a
// message-id box from MessageTable, and every error box reports its message
// id as the usage event "ErrorMessage". What the operator sees (icon and
// caption) follows what the box asks, not the path that shows it: an "error"
// with Yes and No is a question (ComposeMessageBox).
//
// The box itself is shown by the installed IMessageBoxService: the Qt one of
// the main window, or, until one is installed (batch mode, tests), the
// headless one, which logs the box and answers without a user.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/model/message_table.h"  // MB_OK, MB_OKCANCEL, MB_YESNO, LookupMessage

// The owner window of a box or dialog, as the window toolkit knows it; null
// for none. The toolkit's implementations cast it back.
using WindowHandle = void*;

// More button sets and the icons, in the numbering of MB_OK and kin.
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

// The button the user pressed.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Caption text ids.
inline constexpr uint32_t kErrorCaptionId = 1442;
inline constexpr uint32_t kInfoCaptionId = 1443;

struct MessageBoxRequest {
    WindowHandle parent = nullptr;
    std::string text;
    std::string caption;
    uint32_t style = MB_OK;  // button set | icon
};

// What a box tells the operator. Each kind has one icon and one caption:
// an error the error icon and caption 1442, the others their own icon and
// the program's name (1443).
enum class MessageKind { kError, kWarning, kQuestion, kInformation };

// The kind a box is shown as, given the kind its caller reports. A box
// whose buttons answer a question (Yes/No, Yes/No/Cancel) is a question; an
// OK/Cancel box is one when its text asks (it has a question mark), else it
// warns before going on; every other box is what its caller reports.
MessageKind KindOfMessage(const std::string& text, uint32_t style, MessageKind reported);
uint32_t IconOfKind(MessageKind kind);
// The box for a text: the buttons of `style` (its icon bits are replaced)
// with the icon and caption of its kind.
MessageBoxRequest ComposeMessageBox(WindowHandle parent, std::string text, uint32_t style, MessageKind reported);

// Shows one modal box and returns the button pressed (IDOK, IDCANCEL,
// IDYES, IDNO ...). Called on the thread that asks for the box. A box
// without a parent opens over the window the operator works in.
class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// For a process without a display: writes the box to the log and its text
// to standard error, and answers
// without a user: OK for an OK box, No for a yes/no question, Abort for
// abort/retry/ignore and Cancel for the rest, so that nothing is confirmed
// that nobody saw.
class HeadlessMessageBoxService : public IMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;
    static int UnattendedAnswer(uint32_t style);
};

// For tests: keeps every request and answers from a queue, then with the
// first button of the box (OK, or Yes for yes/no boxes).
class RecordingMessageBoxService : public IMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;

    std::vector<MessageBoxRequest> shown;
    std::deque<int> answers;
};

// Usage analytics, as far as the message boxes need them. The analytics
// wrapper implements it; without one installed events are dropped.
inline constexpr int kUsageEventErrorMessage = 12;  // "ErrorMessage"
inline constexpr int kUsageParamErrorId = 43;       // "ErrorID"

class IUsageEventSender {
public:
    virtual ~IUsageEventSender() = default;
    // Sends the event named by its number with each parameter named by its
    // number. Dropped there while analytics is stopped or not consented.
    virtual void SendEvent(int eventNumber, const std::map<int, std::string>& parameters) = 0;
};

// Process-wide services, registered by the program at start-up; null
// removes them (boxes then go to the headless service with an error in the
// log; analytics events are dropped). The caller keeps ownership and keeps them alive while
// installed.
void SetMessageBoxService(IMessageBoxService* service);
IMessageBoxService& CurrentMessageBoxService();
void SetUsageEventSender(IUsageEventSender* sender);

int ShowErrorMessage(WindowHandle parent, uint32_t messageId);
// `messageId` 0 when the text belongs to no message; the event is sent all
// the same.
int ShowErrorText(WindowHandle parent, const std::string& text, uint32_t style, uint32_t messageId = 0);
int ShowInfoMessage(WindowHandle parent, uint32_t messageId);
int ShowInfoText(WindowHandle parent, const std::string& text, uint32_t style);
// A composed box of the given kind, without a usage event (the dialogs'
// own message helpers).
int ShowMessageOfKind(WindowHandle parent, const std::string& text, uint32_t style, MessageKind reported);

// Sends "ErrorMessage" with "ErrorID" = the id in decimal.
void SendErrorIdEvent(uint32_t messageId);

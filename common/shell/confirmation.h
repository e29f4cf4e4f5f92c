#pragma once

// The two "don't ask again" confirmations: one before the printer driver's
// media are updated, one before the simple add-media flow goes to the
// internet. Each remembers, under its value of the current user's product
// key, that the user ticked the box and confirmed: 2. The dialog is then no
// longer shown and the step goes on.
//
// Only a confirmation is remembered. Closing with Cancel stores nothing,
// whatever the box says, so a refusal never turns into a standing
// permission.

#include <cstdint>

enum class ConfirmationKind { UpdatePrinterDriverMedia, ConnectInternet };

struct ConfirmationTexts {
    const char* valueName;
    uint32_t explanationId;     // also the explanation control's id
    uint32_t checkBoxId;        // the check box control's id
    const char* loadFailure;    // logged when the explanation has no text
    const char* storeFailure;   // logged when the value cannot be written
};
const ConfirmationTexts& TextsOf(ConfirmationKind kind);

// The box's stored states.
inline constexpr uint32_t kConfirmationAsk = 1;
inline constexpr uint32_t kConfirmationRemembered = 2;

// The dialog as the opener sees it.
class IConfirmationDialog {
public:
    virtual ~IConfirmationDialog() = default;
    // Runs the dialog modally: true for OK. `ticked` gets the box's state.
    virtual bool Run(bool& ticked) = 0;
};

// True when the step may go on: at once when the confirmation is
// remembered, else when the dialog ends with OK; then stores the answer
// (StoreConfirmationAnswer).
bool OpenConfirmation(ConfirmationKind kind, IConfirmationDialog& dialog);
// The dialog's closing: stores 2 for OK with the box ticked, 1 for OK
// without it, nothing for Cancel. False (logged) when the value cannot be
// written.
bool StoreConfirmationAnswer(ConfirmationKind kind, bool ok, bool ticked);

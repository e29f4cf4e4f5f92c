/*
 * Decides whether a guarded step may go on, asking the user unless the registry holds the
 * remembered value. OpenConfirmation reads that value, runs the dialog if needed and passes the
 * answer to StoreConfirmationAnswer; both take the value's name from TextsOf.
 */
#include "common/shell/confirmation.h"

#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"

const ConfirmationTexts& TextsOf(ConfirmationKind kind)
{
    static const ConfirmationTexts driver{"IsConfirmUpdatePrinterDriverMedia", 1818, 1841,
                                          "fail LoadString[IDC_CUPDM_STX_EXPLANATION]",
                                          "fail SetRegistryValue[IsConfirmUpdatePrinterDriverMedia]"};
    static const ConfirmationTexts internet{"IsShowInternetAccessPermission", 1838, 1839,
                                            "fail LoadString[IDC_CIC_STX_EXPLANATION]",
                                            "fail SetRegistryValue[IsShowInternetAccessPermission]"};
    // Every kind other than UpdatePrinterDriverMedia gets the internet texts, so a new kind needs
    // its own case here.
    return kind == ConfirmationKind::UpdatePrinterDriverMedia ? driver : internet;
}

bool StoreConfirmationAnswer(ConfirmationKind kind, bool ok, bool ticked)
{
    // Cancel counts as success and leaves an earlier stored value as it was.
    if (!ok) return true;
    const ConfirmationTexts& texts = TextsOf(kind);
    const uint32_t value = ticked ? kConfirmationRemembered : kConfirmationAsk;
    if (platform::SettingsStore::Default().WriteDword(platform::Hive::CurrentUser, kProductUserKey, texts.valueName,
                                                       value))
        return true;
    TVL_APP_LOG(APP_LOG_ERROR, value, "%s", texts.storeFailure);
    return false;
}

bool OpenConfirmation(ConfirmationKind kind, IConfirmationDialog& dialog)
{
    if (ReadProductRegDword(TextsOf(kind).valueName) == kConfirmationRemembered) return true;
    bool ticked = false;
    const bool ok = dialog.Run(ticked);
    // The result is not used: after a failed write the user's OK still lets the step go on.
    StoreConfirmationAnswer(kind, ok, ticked);
    return ok;
}

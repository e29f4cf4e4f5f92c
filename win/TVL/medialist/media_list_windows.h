#pragma once

// Puts the dialogs of the add road and of the custom media editors into the
// hooks through which the main form, its media list and the add dialogs
// open them. The update and result steps of the wizards are not set here:
// their dialogs register themselves in MediaWizardDialogs().

void InstallMediaListWindows();

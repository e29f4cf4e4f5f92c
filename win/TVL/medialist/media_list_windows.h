#pragma once

// Puts the dialogs of the add road and of the custom media editors into the
// hooks through which the main form, its media list and the add dialogs
// open them, and (InstallUpdateSendWindows) the wizards' update, result and
// driver steps.

void InstallMediaListWindows();

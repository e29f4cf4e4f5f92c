#pragma once

// Makes the update media and update result dialogs the main form wizards'
// update and result steps, and the update result presenter their driver
// step after a media table update.

// Entries already set are kept.
void InstallUpdateSendWindows();

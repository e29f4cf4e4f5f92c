#pragma once

// The one place where the program hands its parts the services they reach
// through process-wide seams: the document (capability reads, the custom
// media engine, test prints), the package store's printer folders, the
// message boxes, the file dialogs, the download dialog, the usage events,
// the UI language and the operating mode. Start-up installs them for every
// launch mode, the batch included; a seam left empty is an error that its
// user logs.

#include <cstdint>
#include <memory>

#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/server_download.h"

class CTVLDoc;
class IUsageEventSender;
class UiTexts;

struct ProgramServices {
    IMessageBoxService* messageBoxes = nullptr;
    IFileDialogService* fileDialogs = nullptr;
    IDownloadDialog* downloadDialog = nullptr;
    IUsageEventSender* usageEvents = nullptr;
};

// Installs the seams for its lifetime and removes them when it goes; the
// document and services must outlive it.
class ProgramSeams {
public:
    ProgramSeams(CTVLDoc& document, const ProgramServices& services);
    ~ProgramSeams();
    ProgramSeams(const ProgramSeams&) = delete;
    ProgramSeams& operator=(const ProgramSeams&) = delete;

    // The windows replace the headless boxes and dialogs once they are up.
    void SetServices(const ProgramServices& services);
    // The texts of the chosen language (English behind them) and its id.
    static void SetLanguage(std::shared_ptr<const UiTexts> texts, int32_t languageId);
    static void SetOperatingMode(int mode);
};

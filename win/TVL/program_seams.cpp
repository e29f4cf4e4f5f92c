/*
 * Connects a document and a set of services to process-wide pointers when constructed, and clears
 * those pointers in reverse order when destroyed. Language and operating mode go through static
 * methods, and the destructor does not reset them. Keep one instance at a time: the destructor
 * clears the seams without checking who set them.
 */
#include "win/TVL/program_seams.h"

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_data/printer_data_host.h"

ProgramSeams::ProgramSeams(CTVLDoc& document, const ProgramServices& services)
{
    InstallModelLogWriter();
    SetTVLDocument(&document);
    SetCustomMediaDocument(&document);
    SetTestPrintDocument(&document);
    // A printer's folder in the package store: the slot that lists its
    // serial number under its device name.
    SetPrinterStoreLookup({[] { return GetDataFolderPath(); }, FindSlotBySerialAndModel});
    SetServices(services);
}

ProgramSeams::~ProgramSeams()
{
    // Cleared while the document and services still exist, so no seam is left pointing at a
    // destroyed object.
    SetUsageEventSender(nullptr);
    SetDownloadDialog(nullptr);
    SetFileDialogService(nullptr);
    SetMessageBoxService(nullptr);
    SetPrinterStoreLookup({});
    SetTestPrintDocument(nullptr);
    SetCustomMediaDocument(nullptr);
    SetTVLDocument(nullptr);
}

void ProgramSeams::SetServices(const ProgramServices& services)
{
    // All four are replaced together. A null member empties its seam, so a caller changing one
    // service must pass the others again.
    SetMessageBoxService(services.messageBoxes);
    SetFileDialogService(services.fileDialogs);
    SetDownloadDialog(services.downloadDialog);
    SetUsageEventSender(services.usageEvents);
}

void ProgramSeams::SetLanguage(std::shared_ptr<const UiTexts> texts, int32_t languageId)
{
    SetUiTexts(std::move(texts));
    SetCurrentUiLanguageId(languageId);
}

void ProgramSeams::SetOperatingMode(int mode)
{
    OperatingMode::SetMode(mode);
}

#pragma once

// The batch operations' services as this build has them: the printer
// queries of the printer access layer (capability, POP header, MIT map,
// printer id, calibration group, show flags) and the program's POP header
// reader. The printer media operations (backup, restore, send,
// delete, the table update, package import and conversion) and the printer
// data presenter are not part of this build yet: each answers 54 and logs
// which operation is missing, so a batch run that needs one ends with its
// operation's failure code.

#include <memory>

#include "common/batch/batch_media_services.h"

std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices();

#pragma once

// The batch operations' services as this build has them: the printer media
// presenter and a media presenter per package behind the batch seams, the
// printer data presenter (capabilities, input bins) kept in the batch's
// document, the program's POP header reader, and the usage counter and
// analytics objects. The printer media operations are called with the
// presenter's own signatures; one that the presenter does not offer yet
// answers 54 and logs which it is, so a batch run that needs it ends with
// its operation's failure code. Converting custom media for another model
// is not part of this build and answers the same way.

#include <memory>
#include <string>
#include <vector>

#include "common/batch/batch_media_services.h"

std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices();

// The printer media operations that the printer media presenter of this
// build lacks (empty once all are there).
std::vector<std::string> MissingPrinterMediaOperations();

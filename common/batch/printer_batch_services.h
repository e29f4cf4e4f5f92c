#pragma once

// The batch operations' services as this build has them: the printer media
// presenter and a media presenter per package behind the batch seams, the
// printer data presenter (capabilities, input bins) kept in the program's
// document, the program's POP header reader, and the usage counter and
// analytics objects. Converting custom media for another model is not part
// of this build: it answers 54 and logs so, and an add that needs it ends
// with its operation's failure code.

#include <memory>

#include "common/batch/batch_media_services.h"

class CTVLDoc;

// `document`: the program's, which the capability reads fill (it is
// registered as the program's document at start-up).
std::unique_ptr<IBatchMediaServices> MakePrinterBatchServices(CTVLDoc& document);

// Placeholder until the mask-set lookup lands.
#include "common/media_presenter/printer_media_presenter.h"

int32_t CPrinterMediaPresenter::FindMaskSetFile(const std::string&, const std::string&, std::string&)
{
    return kMediaResultMaskSetMissing;
}

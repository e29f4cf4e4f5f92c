// Frees what the extended reader put into an HMI_DATA_EX record, level by
// level. Masks, numbers and the record itself stay; every pointer it frees
// is set to null and every count to 0. Each sweep accepts null.
#pragma once

#include "src/quibmedia/qunbclMedia.h"

class CHmiSweeper {
public:
    virtual ~CHmiSweeper() = default;
    virtual void SweepHmiDataEx(HMI_DATA_EX* record);
    virtual void SweepPrintColorModeEx(HMI_PRINT_COLOR_MODE_EX* item);
    virtual void SweepBorderlessPrintEx(HMI_BORDERLESS_PRINT_EX* item);
    virtual void SweepPrintPurposeEx(HMI_PRINT_PURPOSE_EX* item);
    virtual void SweepPrintQualityList(HMI_PRINT_QUALITY_LIST* list);
    virtual void SweepPrintQualityEx(HMI_PRINT_QUALITY_EX* item);
    // The default item is one of the entries and is not freed on its own.
    virtual void SweepStringList(HMI_STRING_LIST* list);
};

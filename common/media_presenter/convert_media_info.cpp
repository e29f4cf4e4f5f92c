// The presenter's access to its printer's conversion table in the package
// store ("convert-media-info.xml" of the printer's folder): a media key
// mapped to one text. The printer is named by its serial number and device
// name; where the file lies and how it is written is the store's.
#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "platform/text.h"

int32_t CPrinterMediaPresenter::SaveConvertMediaInfo(const std::string& mediaKey, const std::string& value)
{
    if (mediaKey.empty() || value.empty()) return kMediaResultOther;
    const std::string serialNumber = PrinterRecord().GetItem(kDiscoverItemSerialNumber);
    const std::string deviceName = PrinterRecord().GetItem(kDiscoverItemDeviceName);
    for (const std::string* text : {&mediaKey, &value, &serialNumber, &deviceName}) {
        if (!platform::IsValidUtf8(*text)) return kMediaResultOther;
    }
    CConnectIdentifierInfo store(GetClock());
    return store.SetConvertMediaInfo(serialNumber, deviceName, mediaKey, value) == 0 ? 0 : kMediaResultOther;
}

int32_t CPrinterMediaPresenter::LoadConvertMediaInfo(const std::string& mediaKey, std::string& value)
{
    if (mediaKey.empty()) return kMediaResultOther;
    const std::string serialNumber = PrinterRecord().GetItem(kDiscoverItemSerialNumber);
    const std::string deviceName = PrinterRecord().GetItem(kDiscoverItemDeviceName);
    for (const std::string* text : {&mediaKey, &serialNumber, &deviceName}) {
        if (!platform::IsValidUtf8(*text)) return kMediaResultOther;
    }
    CConnectIdentifierInfo store(GetClock());
    std::string found;
    if (store.GetConvertMediaInfo(serialNumber, deviceName, mediaKey, &found) != 0) return kMediaResultOther;
    value = std::move(found);
    return 0;
}

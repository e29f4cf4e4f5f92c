// Exported functions of the HMI files. Each call binds the XML library and
// makes its parser for that one call.
#include <cstdlib>

#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/hmi_basic_record.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/hmi_sweeper.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace {

HMI_DATA_EX* NewRecordEx()
{
    return static_cast<HMI_DATA_EX*>(std::calloc(1, sizeof(HMI_DATA_EX)));
}

void FreeRecordEx(HMI_DATA_EX* record)
{
    CHmiSweeper().SweepHmiDataEx(record);
    std::free(record);
}

}  // namespace

TVL_C_EXPORT uint32_t ReadHmiFile(const char* path, HMI_DATA** out)
{
    static const mediaexport::RecordReader<CHmiParser, HMI_DATA> reader{
        "ReadHmiFile", hmibasic::NewRecord, "fail memory allocation hmi", &CHmiParser::GetDataFromFile, true,
        "fail get HmiFile", [](HMI_DATA* record) { hmibasic::Release(record); }};
    return mediaexport::ReadRecordFile(reader, path, out);
}

TVL_C_EXPORT uint32_t ReadHmiFileEx(const char* path, HMI_DATA_EX** out)
{
    static const mediaexport::RecordReader<CHmiParser, HMI_DATA_EX> reader{
        "ReadHmiFileEx", NewRecordEx, "fail memory allocation HMI_DATA_EX", &CHmiParser::GetDataFromFileEx, false,
        nullptr, FreeRecordEx};
    return mediaexport::ReadRecordFile(reader, path, out);
}

TVL_C_EXPORT uint32_t WriteHmiFile(const char* path, const HMI_DATA* record)
{
    return mediaexport::WithBoundParser<CHmiParser>(path != nullptr && record != nullptr, [&](CHmiParser& parser) {
        return static_cast<uint32_t>(parser.SetDataToFile(path, record));
    });
}

TVL_C_EXPORT uint32_t ConvertHmiMediumCategory(const char* text, uint8_t* out)
{
    if (text == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    if (!CHmiParser::ConvertMediumCategory(text, out)) {
        COMLIB_LOG(L'e', 1, "CHmiParser::ConvertMediumCategory() failed. [%s]", text);
        return 1;
    }
    return 0;
}

TVL_C_EXPORT uint32_t ReadDefaultPrintQuality(const char* path, int32_t colorMode, int32_t borderless, int32_t purpose,
                                              int32_t* out)
{
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) return 1;
    CHmiParser parser;
    parser.SetXmlpxd(&xmlpxd);
    return static_cast<uint32_t>(parser.ReadDefaultPrintQuality(path, static_cast<uint16_t>(colorMode & 0xFFFF),
                                                                static_cast<uint16_t>(borderless & 0xFFFF),
                                                                static_cast<uint16_t>(purpose & 0xFFFF), out));
}

TVL_C_EXPORT uint32_t ReleaseHmiData(HMI_DATA* record)
{
    if (record == nullptr) return 6;
    return hmibasic::Release(record);
}

TVL_C_EXPORT uint32_t ReleaseHmiDataEx(HMI_DATA_EX* record)
{
    if (record != nullptr) FreeRecordEx(record);
    return 0;
}

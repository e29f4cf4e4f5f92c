// Exported functions of the POP header file. Each call binds the XML
// library and makes its parser for that one call.
#include <cstdlib>

#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/pop_header_parser.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace {

// Results of a read that hand the record out.
bool HandsOut(int result)
{
    // Results 10 and 11 count as success with a remark: the record still goes to the caller, who
    // then owns it just as after 0.
    return result == 0 || result == 10 || result == 11;
}

}  // namespace

TVL_C_EXPORT int32_t ReadPopHeaderFile(const char* path, POP_HEADER_DATA** out)
{
    if (path == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    COMLIB_LOG(L'd', 0, "ReadPopHeaderFile sequence start success");
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 1, "fail xmlparser initiallize");
        return 1;
    }
    // Zero-filled, so that FreePopHeaderData finds null pointers and zero counts in whatever part
    // a failed Read did not reach.
    auto* record = static_cast<POP_HEADER_DATA*>(std::calloc(1, sizeof(POP_HEADER_DATA)));
    if (record == nullptr) {
        COMLIB_LOG(L'e', 7, "fail memory allocation popHeader");
        return 7;
    }
    // Declared after xmlpxd and so destroyed before it, which keeps the pointer given to SetXmlpxd
    // valid for the parser's whole life.
    CPopHeaderParser parser;
    parser.SetXmlpxd(&xmlpxd);
    const int result = parser.Read(path, record);
    if (HandsOut(result)) {
        *out = record;
    } else {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "fail get PopHeaderFile");
        popheader::FreePopHeaderData(record);
    }
    mediaexport::LogEnd("ReadPopHeaderFile", static_cast<uint32_t>(result));
    return result;
}

TVL_C_EXPORT int32_t WritePopHeaderFile(const char* path, const POP_HEADER_DATA* data)
{
    return mediaexport::WithBoundParser<CPopHeaderParser>(
        path != nullptr && data != nullptr, [&](CPopHeaderParser& parser) { return parser.Write(path, data); });
}

TVL_C_EXPORT int32_t ReleasePopHeaderData(POP_HEADER_DATA* data)
{
    if (data == nullptr) return 6;
    // The count and the list must agree before anything is freed. A count of 3 with a null list,
    // or a count of 0 with a list, returns 8 and leaves the record untouched.
    if ((data->paperTypeCount != 0) != (data->paperTypeList != nullptr)) return 8;
    popheader::FreePopHeaderData(data);
    return 0;
}

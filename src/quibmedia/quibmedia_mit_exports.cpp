// Exported functions of the MIT files. Each call binds the XML library, reads
// the map and the file for that one call.
#include "src/quibmedia/mit_file.h"
#include "src/quibmedia/qunbclMedia.h"

TVL_C_EXPORT uint32_t ReadMitFile(const char* mitPath, const char* mitMapPath, MIT_DATA** data,
                                  MIT_PARAMETER_FLAG* flags)
{
    return mitfile::ReadMitFile(mitPath, mitMapPath, data, flags);
}

TVL_C_EXPORT uint32_t ReadMitMemory(const void* mit, uint32_t size, const char* mitMapPath, MIT_DATA** data,
                                    MIT_PARAMETER_FLAG* flags)
{
    return mitfile::ReadMitMemory(mit, size, mitMapPath, data, flags);
}

TVL_C_EXPORT uint32_t WriteMitFile(const char* mitPath, const char* mitMapPath, const MIT_DATA* data,
                                   MIT_PARAMETER_FLAG* flags)
{
    return mitfile::WriteMitFile(mitPath, mitMapPath, data, flags);
}

TVL_C_EXPORT uint32_t ReleaseMitData(MIT_DATA* data)
{
    if (data == nullptr) return 6;
    mitfile::FreeMitData(data);
    return 0;
}

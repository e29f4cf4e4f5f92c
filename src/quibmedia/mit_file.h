// ReadMitFile and WriteMitFile: the MIT map laid over a medium's MIT file,
// and the items of MIT_DATA moved between the table and the record. The
// exports of the library call these.
#pragma once

#include <cstdint>

#include "src/quibmedia/data_item.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace mitfile {

uint32_t ReadMitFile(const char* mitPath, const char* mitMapPath, MIT_DATA** data, MIT_PARAMETER_FLAG* flags);
// The same for an MIT file's bytes in memory.
uint32_t ReadMitMemory(const void* bytes, uint32_t size, const char* mitMapPath, MIT_DATA** data,
                       MIT_PARAMETER_FLAG* flags);
uint32_t WriteMitFile(const char* mitPath, const char* mitMapPath, const MIT_DATA* data, MIT_PARAMETER_FLAG* flags);
// Frees the texts, the media names and the record; null does nothing.
void FreeMitData(MIT_DATA* data);

// What the reader and the writer share: the map's templates laid over the
// MIT file's bytes, for one call.
struct MitTable {
    CXmlpxdWrapper xmlpxd;
    dataitem::ItemTemplates templates;
    dataitem::CMitData table;
};

struct LoadNames {
    const char* function;      // for the start record
    const char* parseFailure;  // logged when the items do not lie over the bytes
};

// Checks the arguments (`record` is the caller's record pointer or out
// pointer), binds the XML library, reads the map and the file. 0 when
// loaded. Otherwise the call's result; `masksTouched` then tells whether
// the failure came after the file was opened for reading, from where the
// caller clears `flag` and logs its end record.
uint32_t LoadMitTable(const LoadNames& names, const char* mitPath, const char* mitMapPath, const void* record,
                      const MIT_PARAMETER_FLAG* flags, MitTable& out, bool& masksTouched);

// As LoadMitTable, for an MIT file's bytes in memory (null: parameter error).
uint32_t LoadMitTableFromMemory(const LoadNames& names, const void* mit, uint32_t size, const char* mitMapPath,
                                const void* record, const MIT_PARAMETER_FLAG* flags, MitTable& out,
                                bool& masksTouched);

// The end of both calls: the masks the caller gets and the end record.
void FinishMasks(const char* function, uint32_t result, uint64_t flag, uint64_t flagEx, MIT_PARAMETER_FLAG& flags);

}  // namespace mitfile

/*
 * Loads a MIT table for the reader and the writer, and holds the closing steps they share. A load
 * checks the arguments, starts the XML library, parses the map into item templates and lays these
 * over bytes taken from a file or from memory. `masksTouched` turns true just before the bytes are
 * read or laid: a failure before that leaves the caller's masks alone, and after it the caller has
 * to end with FinishMasks, even on failure.
 */
#include <cstdlib>
#include <memory>
#include <new>

#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/mit_file.h"
#include "src/quibmedia/mit_map_parser.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/whole_file.h"

namespace mitfile {

namespace {

constexpr uint32_t kMitNotRead = 3002;

}  // namespace

namespace {

// The argument check, the XML library and the map; 0 or the call's result.
uint32_t LoadMitMap(const LoadNames& names, bool sourceGiven, const char* mitMapPath, const void* record,
                    const MIT_PARAMETER_FLAG* flags, MitTable& out)
{
    // An empty flag mask is refused even if flagEx has bits, because the extended items are asked
    // for through a bit of flag.
    if (!sourceGiven || mitMapPath == nullptr || record == nullptr || flags == nullptr || flags->flag == 0) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    COMLIB_LOG(L'd', 0, "%s sequence start success", names.function);
    if (!out.xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 1, "fail xmlparser initiallize");
        return 1;
    }
    CMitMapParser parser;
    // The parser borrows the library held in `out`; without it GetDataFromFile would return 6.
    parser.SetXmlpxd(&out.xmlpxd);
    // The map reader's own result (6, 3001 or 8) is passed on unchanged.
    if (unsigned result = parser.GetDataFromFile(mitMapPath, out.templates); result != 0) {
        COMLIB_LOG(L'e', result, "fail get data mit");
        return result;
    }
    return 0;
}

// The map's items laid over the file's bytes.
uint32_t LayItems(const LoadNames& names, const uint8_t* bytes, uint32_t size, MitTable& out)
{
    // The map's items must fit in the file; a map longer than the file is
    // refused here rather than read past the bytes.
    if (!out.table.SetData(bytes, size, out.templates)) {
        COMLIB_LOG(L'e', kMitNotRead, "%s", names.parseFailure);
        return kMitNotRead;
    }
    return 0;
}

}  // namespace

uint32_t LoadMitTable(const LoadNames& names, const char* mitPath, const char* mitMapPath, const void* record,
                      const MIT_PARAMETER_FLAG* flags, MitTable& out, bool& masksTouched)
{
    masksTouched = false;
    // Also catches a null mitPath, so the file is opened with a real path.
    if (uint32_t result = LoadMitMap(names, mitPath != nullptr, mitMapPath, record, flags, out); result != 0)
        return result;
    WholeFileReader file(mitPath);
    if (!file.Opened()) {
        COMLIB_LOG(L'e', kMitNotRead, "fail get size mit");
        return kMitNotRead;
    }
    uint32_t size = file.Size();
    // An empty file still gets one byte, and nothrow turns a failed allocation into result 1
    // instead of an exception.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (bytes == nullptr) {
        COMLIB_LOG(L'e', 1, "fail memory allocation mit");
        return 1;
    }
    // Set before the read, so a failed read clears the caller's masks while a failed open or
    // allocation does not.
    masksTouched = true;
    if (!file.Read(bytes.get(), size)) {
        COMLIB_LOG(L'e', kMitNotRead, "fail read mit");
        return kMitNotRead;
    }
    return LayItems(names, bytes.get(), size, out);
}

uint32_t LoadMitTableFromMemory(const LoadNames& names, const void* mit, uint32_t size, const char* mitMapPath,
                                const void* record, const MIT_PARAMETER_FLAG* flags, MitTable& out,
                                bool& masksTouched)
{
    masksTouched = false;
    if (uint32_t result = LoadMitMap(names, mit != nullptr, mitMapPath, record, flags, out); result != 0)
        return result;
    // The table takes its own copy of the bytes.
    masksTouched = true;
    return LayItems(names, static_cast<const uint8_t*>(mit), size, out);
}

// On failure flag becomes 0 and flagEx is left alone. On success flag becomes the items done, and
// flagEx changes only if the extended bit is among them.
void FinishMasks(const char* function, uint32_t result, uint64_t flag, uint64_t flagEx, MIT_PARAMETER_FLAG& flags)
{
    if (result != 0) {
        flags.flag = 0;
    } else {
        flags.flag = flag;
        if ((flag & MIT_PARAMETER_FLAG_EXTENDED) != 0) flags.flagEx = flagEx;
    }
    mediaexport::LogEnd(function, result);
}

// Takes null and half-filled records: the record starts zeroed, and free ignores the pointers
// still null.
void FreeMitData(MIT_DATA* data)
{
    if (data == nullptr) return;
    std::free(data->media_guid_guid);
    std::free(data->tvl_parent_guid);
    std::free(data->tvl_parent_category);
    std::free(data->process_print_mode_usedbk);
    MEDIA_NAMES& names = data->media_names;
    if (names.items != nullptr) {
        for (uint32_t i = 0; i < names.count; ++i) std::free(names.items[i].name);
    }
    std::free(names.items);
    std::free(names.format_version);
    // Last, because the MEDIA_NAMES struct lies inside the record.
    std::free(data);
}

}  // namespace mitfile

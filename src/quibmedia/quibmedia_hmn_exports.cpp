// Exported functions of the HMN media-name files. Each call binds the XML
// library and makes its parser for that one call.
#include <cstdlib>

#include "src/quibmedia/export_frame.h"
#include "src/quibmedia/hmn_parser.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace {

// The record comes back zeroed, so pointers a read has not filled yet are null when a release
// function walks them. Null when there is no memory; the caller tests for that.
template <class Record>
Record* NewRecord()
{
    return static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

}  // namespace

TVL_C_EXPORT uint32_t ReadHmnFile(const char* path, HMN_DATA** out)
{
    // The table ties one record type to its allocator, its read method and its release function.
    // The three must stay matched, since a record made here is later given to that same release
    // function.
    static const mediaexport::RecordReader<CHmnParser, HMN_DATA> reader{
        "ReadHmnFile", NewRecord<HMN_DATA>, "fail memory allocation hmn", &CHmnParser::GetDataFromFile, true,
        "fail get HmnFile", hmn::FreeHmnData};
    return mediaexport::ReadRecordFile(reader, path, out);
}

TVL_C_EXPORT uint32_t ReleaseHmnData(HMN_DATA* record)
{
    // Null gives 6 here, unlike pmdReleaseMediaNames, which reports nothing.
    if (record == nullptr) return 6;
    hmn::FreeHmnData(record);
    return 0;
}

TVL_C_EXPORT uint32_t ReadHmnFile2(const char* path, HMN_DATA2** out)
{
    // Same frame as ReadHmnFile, but HMN_DATA2 has its own release function, so such a record goes
    // back through ReleaseHmnData2 and not ReleaseHmnData.
    static const mediaexport::RecordReader<CHmnParser, HMN_DATA2> reader{
        "ReadHmnFile2", NewRecord<HMN_DATA2>, "fail memory allocation hmn", &CHmnParser::GetDataFromFile2, false,
        "fail get HmnFile2", hmn::FreeHmnData2};
    return mediaexport::ReadRecordFile(reader, path, out);
}

TVL_C_EXPORT uint32_t ReleaseHmnData2(HMN_DATA2* record)
{
    if (record == nullptr) return 6;
    hmn::FreeHmnData2(record);
    return 0;
}

TVL_C_EXPORT uint32_t WriteHmnFile(const char* path, const HMN_DATA* record, uint32_t* languages)
{
    // The null tests are folded into one flag because the frame takes a single yes or no for the
    // arguments.
    const bool given = path != nullptr && record != nullptr && languages != nullptr;
    return mediaexport::WithBoundParser<CHmnParser>(given, [&](CHmnParser& parser) -> uint32_t {
        // Whatever nonzero code the parser gives, the caller sees 3003.
        if (parser.SetDataToFile(path, record, languages) != 0) {
            COMLIB_LOG(L'e', 3003, "fail write hmn");
            return 3003;
        }
        return 0;
    });
}

namespace {

// The media names a parser's read gives, in a new record; 0 or the
// pmdReadMediaNames result.
template <class Read>
uint32_t NewMediaNames(MEDIA_NAMES** out, Read&& read)
{
    // Declared before the parser, which borrows its address, so it is destroyed after it. Until
    // the binding succeeds `*out` is not touched.
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 1, "failed to initialize xmlpxd-wrapper.");
        return 1;
    }
    auto* record = NewRecord<MEDIA_NAMES>();
    *out = record;
    // `*out` was set before this test, so the caller holds null when memory runs out.
    if (record == nullptr) {
        COMLIB_LOG(L'e', 7, "memory shortage.");
        return 7;
    }
    CHmnParser parser;
    parser.SetXmlpxd(&xmlpxd);
    // The callable decides between file and memory; everything around it is common to both.
    int result = read(parser, record);
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to read HMN file.");
        // The partly filled record is freed here and `*out` cleared, so the caller has nothing to
        // release after an 8. The parser's own code goes to the log alone.
        hmn::FreeMediaNames(record);
        *out = nullptr;
        return 8;
    }
    return 0;
}

}  // namespace

TVL_C_EXPORT uint32_t pmdReadMediaNames(const char* path, MEDIA_NAMES** out)
{
    if (path == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "invalid parameter.");
        return 6;
    }
    return NewMediaNames(out, [&](CHmnParser& parser, MEDIA_NAMES* record) {
        return parser.GetMediaNames(path, record);
    });
}

TVL_C_EXPORT uint32_t pmdReadMediaNamesFromMemory(const void* hmn, size_t size, MEDIA_NAMES** out)
{
    // A `size` of 0 is not refused here; it goes on to the parser.
    if (hmn == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "invalid parameter.");
        return 6;
    }
    return NewMediaNames(out, [&](CHmnParser& parser, MEDIA_NAMES* record) {
        return parser.GetMediaNamesFromMemory(hmn, size, record);
    });
}

TVL_C_EXPORT uint32_t pmdModifyMediaNames(const char* path, const MEDIA_NAMES* names)
{
    if (path == nullptr || names == nullptr) {
        COMLIB_LOG(L'e', 0, "parameter error");
        return 6;
    }
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 0, "failed to initiallize xmlpxd-wrapper.");
        return 1;
    }
    CHmnParser parser;
    parser.SetXmlpxd(&xmlpxd);
    // Results are 0, 1 when the library cannot be bound, 6 for a null argument, and 3003 for any
    // parser failure.
    int result = parser.UpdateMediaNames(path, names);
    if (result != 0) {
        COMLIB_LOG(L'e', static_cast<uint32_t>(result), "failed to modify hmn file.");
        return 3003;
    }
    return 0;
}

TVL_C_EXPORT void pmdReleaseMediaNames(MEDIA_NAMES* record)
{
    hmn::FreeMediaNames(record);
}

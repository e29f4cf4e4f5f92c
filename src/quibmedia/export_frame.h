// The frames the exports share. Reading: check the arguments, bind the XML
// library, allocate the record, let a parser fill it, and hand it over or
// free it, with the start and end records around it. Writing: check the
// arguments, bind the library and hand a parser of this call to the work.
#pragma once

#include <cstdint>
#include <utility>

#include "src/shared/comlib_log.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"

namespace mediaexport {

inline void LogEnd(const char* function, uint32_t result)
{
    COMLIB_LOG(L'd', 0, "%s end (result = %lu)", function, static_cast<unsigned long>(result));
}

template <class Parser, class Record>
struct RecordReader {
    const char* function;           // the export's name, for the start and end records
    Record* (*allocate)();          // a zero-filled record
    const char* allocationFailure;
    int (Parser::*read)(const char*, Record*);
    bool incompleteIsRead;          // the parser's 4 (stopped early) counts as read
    // Logged with code 8, which then is the result; null: the parser's
    // result is the export's.
    const char* readFailure;
    void (*release)(Record*);       // frees what the parser filled and the record
};

// The parser's result `read` for `record`: a record read is handed out
// (0), anything else releases it and gives the export's code.
template <class Parser, class Record>
uint32_t HandOutRecord(const RecordReader<Parser, Record>& reader, int read, Record* record, Record** out)
{
    if (read == 0 || (read == 4 && reader.incompleteIsRead)) {
        *out = record;
        return 0;
    }
    reader.release(record);
    if (reader.readFailure != nullptr) {
        COMLIB_LOG(L'e', 8, "%s", reader.readFailure);
        return 8;
    }
    return static_cast<uint32_t>(read);
}

template <class Parser, class Record>
uint32_t ReadRecordFile(const RecordReader<Parser, Record>& reader, const char* path, Record** out)
{
    if (path == nullptr || out == nullptr) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    COMLIB_LOG(L'd', 0, "%s sequence start success", reader.function);
    uint32_t result = 0;
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 1, "fail xmlparser initiallize");
        result = 1;
    } else if (Record* record = reader.allocate(); record == nullptr) {
        COMLIB_LOG(L'e', 7, "%s", reader.allocationFailure);
        result = 7;
    } else {
        Parser parser;
        parser.SetXmlpxd(&xmlpxd);
        result = HandOutRecord(reader, (parser.*reader.read)(path, record), record, out);
    }
    LogEnd(reader.function, result);
    return result;
}

// `run` (Parser&) gives the export's result; 6 when an argument is missing,
// 1 when the XML library cannot be bound.
template <class Parser, class Run>
auto WithBoundParser(bool argumentsGiven, Run run) -> decltype(run(std::declval<Parser&>()))
{
    if (!argumentsGiven) {
        COMLIB_LOG(L'e', 6, "parameter error");
        return 6;
    }
    CXmlpxdWrapper xmlpxd;
    if (!xmlpxd.Initialize()) {
        COMLIB_LOG(L'e', 1, "fail xmlparser initiallize");
        return 1;
    }
    Parser parser;
    parser.SetXmlpxd(&xmlpxd);
    return run(parser);
}

}  // namespace mediaexport

// Reads and writes the POP header, the header of a printer's media
// database, over the XML binding. Its elements are found by local name in
// the common command namespace, never by prefix or position.
#pragma once

#include <string>

#include "src/quibmedia/qunbclMedia.h"
#include "src/xmlpxd/CMediaFileParser.h"

namespace popheader {

// The common command namespace of the printer's documents.
const std::string& CommonNamespace();
// Frees the texts, the list and the record; null does nothing.
void FreePopHeaderData(POP_HEADER_DATA* data);

}  // namespace popheader

class CPopHeaderParser : public CMediaFileParser {
public:
    // Fills a zeroed record. 0; 10 something missing; 11 nothing missing
    // but a value empty; 1 the file did not parse, a value is no number or
    // the library failed; 6 null argument; 7 no memory. The caller frees
    // what was filled.
    int Read(const char* path, POP_HEADER_DATA* record);
    // Puts the record into the existing file and saves it once at the end.
    // 0; 1; 6; 8 not exactly one param_set.
    int Write(const char* path, const POP_HEADER_DATA* data);
    // A new papertype_info with its id, visible and checksum at the end of
    // the list element. 0 or the library's code.
    int AppendPaperType(PNODE list, const PAPERTYPE_INFO& entry);

private:
    struct ReadState;
    // The text of what `lookUp` finds: 0 found; 0 with `found` false when
    // there is none (then missing); 1 on any other failure.
    template <class LookUp>
    int FindText(LookUp lookUp, std::string& text, bool& found, ReadState& state);
    int ReadHeaderValues(PXDDOC document, POP_HEADER_DATA* record, ReadState& state);
    int ReadPaperType(PNODE element, PAPERTYPE_INFO& entry, ReadState& state);
    int WriteDocument(PXDDOC document, const char* path, const POP_HEADER_DATA* data);
    // Sets every element the expression selects, or adds one below
    // param_set when there is none. 0, or 1 logged with `logName`.
    int SetOrCreate(PXDDOC document, PNODE paramSet, const std::string& expression, const char* qualifiedName,
                    const char* text, const char* logName);
};

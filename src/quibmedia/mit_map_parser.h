// Reads the printer's MIT map, the XML document that names every item of a
// medium's MIT table with its kind, width, size and position.
#pragma once

#include <cstdint>

#include "src/quibmedia/data_item.h"
#include "src/xmlpxd/CMediaFileParser.h"

// The result the map reader gives for every kind of schema fault.
inline constexpr unsigned MIT_MAP_ERR = 8;

// The wall clock, in ns since the epoch, by which the parser's kept maps
// judge whether a file's stamp is settled; null for the system's. For tests.
void SetMitMapClockForTesting(int64_t (*clock)());

class CMitMapParser : public CMediaFileParser {
public:
    // The templates of every "/mit/param" in document order. 0; 6 null path
    // or no XML binding; 3001 the file did not load as a document; 8 no
    // param or a param breaking the schema, `items` then left as it was.
    unsigned GetDataFromFile(const char* mapPath, dataitem::ItemTemplates& items);

private:
    unsigned ParseFile(const char* mapPath, dataitem::ItemTemplates& items);
    unsigned ReadParam(PNODE param, dataitem::tagItemTemplate& item);
};

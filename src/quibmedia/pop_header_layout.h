// The POP header answer in the one layout a printer's answer takes once the
// transport has written it out: the library's own indented text, every
// value a plain token. A header is tens of kilobytes and is saved, read and
// rewritten for every media sent; in this layout each of those is a scan
// of its lines instead of an XML tree built, searched and dumped. Anything
// else, down to a quote character or a missing line, is not this layout,
// and the XML binding handles it as before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/quibmedia/qunbclMedia.h"

namespace popheader {

// Where the parts of a laid-out header lie in its text.
struct HeaderLayout {
    // The four values the writer sets, as positions in the text.
    struct Span {
        size_t at = 0;
        size_t size = 0;
    };
    Span dbFormatVer;
    Span productId;
    Span popDbTime;
    Span maxMediumNum;
    // Where the list's start tag ends before its ">" or "/>", and where the
    // text after the whole list begins.
    size_t listOpenEnd = 0;
    size_t listCloseAt = 0;
    bool listEmpty = false;

    struct Entry {
        std::string_view id;
        std::string_view visible;
        std::string_view checksum;
    };
    size_t entryCount = 0;
};

// True when `text` is exactly in the layout; the entries go to `entries`
// when it is given.
bool ParseHeaderLayout(std::string_view text, HeaderLayout& layout, std::vector<HeaderLayout::Entry>* entries);

// The record the XML reader gives for a laid-out header: false (nothing
// filled) when the text is not in the layout, its list is empty or a value
// is no number as the reader takes numbers; then the reader decides. On true the record is
// complete (reader result 0); the caller frees it as any read record.
bool ReadLaidOutHeader(std::string_view text, POP_HEADER_DATA* record);

// The bytes the XML writer saves when it puts `data` into a file holding
// the laid-out `text`; false when the text is not in the layout or a value
// of `data` would need more than plain characters.
bool WriteLaidOutHeader(std::string_view text, const POP_HEADER_DATA& data, std::string& out);

// True when the text is in the layout: the XML library parses it and dumps
// it indented back to the very same bytes.
bool IsLaidOutHeader(std::string_view text);

}  // namespace popheader

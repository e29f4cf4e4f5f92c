// Reads and writes HMN media-name documents over the XML binding.
#pragma once

#include <cstdint>
#include <string>

#include "src/quibmedia/qunbclMedia.h"
#include "src/xmlpxd/CMediaFileParser.h"

namespace hmn {

struct Language {
    const char* code;
    unsigned bit;              // the language's bit in a languages mask is 1 << bit
    char* HMN_DATA::*slot;     // where HMN_DATA keeps its name
};

// The 22 languages in table order; null when the code (compared ignoring
// case) is none of them.
const Language* FindLanguage(const std::string& code);

// The short name of a media name: at most 80 UTF-8 bytes, cut on a
// character boundary. False for text that is not UTF-8.
bool ShortName(const std::string& name, std::string& out);

// The code copied into an item's language field; false when it needs 8 or
// more UTF-16 units.
bool StoreLanguageCode(const std::string& code, char (&field)[MEDIA_NAME_LANGUAGE_SIZE]);

// The record families' allocator: malloc and free.
char* DuplicateText(const std::string& text);
void FreeHmnData(HMN_DATA* record);
void FreeHmnData2(HMN_DATA2* record);
void FreeMediaNames(MEDIA_NAMES* record);

}  // namespace hmn

class CHmnParser : public CMediaFileParser {
public:
    ~CHmnParser() override = default;
    // 0 (or 4 from the items) done; 1; 2 null argument; the library's code.
    virtual int GetMediaNames(const char* path, MEDIA_NAMES* record);
    // The same for an HMN document's bytes in memory.
    int GetMediaNamesFromMemory(const void* bytes, size_t size, MEDIA_NAMES* record);

    int GetDataFromFile(const char* path, HMN_DATA* record);
    // `languages` in: the wanted bits; out: the bits written (0 unless the
    // file was saved).
    int SetDataToFile(const char* path, const HMN_DATA* record, uint32_t* languages);
    int GetDataFromFile2(const char* path, HMN_DATA2* record);
    int UpdateMediaNames(const char* path, const MEDIA_NAMES* record);
    int ParseMediaNameItems(PNODE* nodes, unsigned int count, HMN_DATA* record);
    static bool SetMediaNameByLanguage(const char* name, const char* code, HMN_DATA* record);
    int UpdateShortName(PXDDOC document, const std::string& code, const char* name);

private:
    // The first element `expression` selects whose attribute language equals
    // `code` exactly (handed to the caller); 4 when there is none. The code
    // is compared here, never put into an expression.
    int FindByLanguage(PXDDOC document, const char* expression, const std::string& code, PNODE& out);
    // Takes the short names of the language out of the root's children.
    int RemoveShortNames(PNODE root, const hmn::Language& language);
    // The text of format_version as a new string, "" when there is none.
    int CopyFormatVersion(PXDDOC document, char*& out);
    // The language code and the name of one element, read as the second
    // reader and the media-name reader copy them.
    int ReadNameElement(PNODE element, MEDIA_NAME_ELEMENT& item);
    int ReadMediaNames(PXDDOC document, MEDIA_NAMES* record);
};

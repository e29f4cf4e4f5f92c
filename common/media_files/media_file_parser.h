#pragma once

// The program's way into the media-information files of one media: the MIT
// file, the HMI file, the HMN media-name file and the printer's POP header.
// The program never parses these formats itself: each function loads the
// media library (libqunbclMedia.so) from the program's folder, hands it the
// file, copies the library's record into the program's records (or builds a
// record from them for a write), releases the record and frees the library.
// Nothing is kept between calls; the functions may run on any thread.
//
// Every function returns 0 or its own failure value of PARSE_STATUS. A
// failed read leaves the target as it was, except where a function says
// otherwise.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/model/mini_pop.h"
#include "common/model/pop_header.h"

enum PARSE_STATUS : int32_t {
    PARSE_SUCCESS = 0,
    PARSE_ERR_READ_MIT = 1,
    PARSE_ERR_WRITE_MIT = 2,
    PARSE_ERR_READ_HMI = 3,  // also the default print quality
    PARSE_ERR_WRITE_HMI = 4,
    PARSE_ERR_READ_MEDIA_NAMES = 5,
    PARSE_ERR_WRITE_MEDIA_NAMES = 6,
    PARSE_ERR_READ_POP_HEADER = 7,
    PARSE_ERR_WRITE_POP_HEADER = 8,
    PARSE_ERR_ARCHIVE_MINIPOP = 11,
    PARSE_ERR_SPREAD_MINIPOP = 12,  // also a path of an archive listing that cannot be converted
    PARSE_ERR_ARCHIVED_PATHS = 15,
    PARSE_ERR_NO_ARCHIVED_PATHS = 16,
    PARSE_ERR_ALLOCATION = 17,  // the library answered success without a record
};

// The MIT items asked of the media library, one bit each. Bit 63 of group A
// asks for group B at all. The library replaces the mask by the bits of the
// items it found.
struct MitItemMask {
    uint64_t groupA = 0;
    uint64_t groupB = 0;
};
inline constexpr uint64_t kMitGroupBRequest = uint64_t{1} << 63;
// Whether the mask names the item of the parameter; false for a parameter
// that is no item of the mask (the names, the LF area, the items read
// through the MIT map).
bool MitMaskHasParam(const MitItemMask& mask, int32_t parameter);

// Every media key is this prefix and the media's GUID text.
inline constexpr const char* kMediaKeyPrefix = "custom-media-type-oxlen-";

// --- MIT file ----------------------------------------------------------------
// Reads the MIT file through its map into the media's CMitData: the
// parameters by MitParamId, the media names (always English, the others
// when `languageId` is theirs or LANGUAGE_ALL) and the LF area. The media
// key becomes "custom-media-type-oxlen-" + the file's GUID text before any
// later step can fail, and stays set on failure. `usbProductId` (four
// upper-case hexadecimal digits) selects the steps of the models whose MIT
// files carry more than the library reads. 0 or 1 (17: no record).
int32_t ReadMitData(CMiniPOP& target, const std::string& mitMapPath, const std::string& mitPath,
                    const std::string& usbProductId, const MitItemMask& mask, int32_t languageId);
// Reads only the media key and the media names (as ReadMitData does) of the
// MIT file, for callers that list media by name. 0 or 1 (17: no record).
int32_t ReadMitMediaNames(CMiniPOP& target, const std::string& mitMapPath, const std::string& mitPath,
                          int32_t languageId);
// The same for an MIT file's bytes in memory.
int32_t ReadMitMediaNamesFromBytes(CMiniPOP& target, const std::string& mitMapPath, std::string_view mit,
                                   int32_t languageId);
// Writes the media's CMitData back into the existing MIT file. A failure
// after the library wrote the file (the model's extra items, the copy
// items) deletes the file. 0 or 2 (17: no record).
int32_t WriteMitData(const CMiniPOP& source, const std::string& mitMapPath, const std::string& mitPath,
                     const std::string& usbProductId, const MitItemMask& mask, int32_t languageId);

// The code of a language id (0 to 9) in MIT files ("PT_BR" for 9) and in HMN
// files ("PT" for 9); false for any other id.
bool GetMitLanguageCode(int32_t languageId, std::string& code);
bool GetHmnLanguageCode(int32_t languageId, std::string& code);

// --- HMI file ------------------------------------------------------------------
// Reads the HMI file into the media's CHmiData: the header items, the input
// bins, the colour-mode ids and the tree. With `mode` pointing to 1 the
// extended read adds each quality's level (number 3). 0 or 3.
int32_t ReadHmiData(CMiniPOP& target, const std::string& hmiPath, const int32_t* mode);
// Writes the media's CHmiData into the existing HMI file. 0 or 4.
int32_t WriteHmiData(const CMiniPOP& source, const std::string& hmiPath);
// The default print quality (id 0 to 4) below the colour mode "color", the
// borderless setting and the print purpose of the two masks (one code of
// their tables each; callers call the first the colour code). 0 or 3
// (`qualityId` unchanged).
int32_t GetDefaultPrintQuality(const std::string& hmiPath, int32_t borderless, int32_t purpose, int32_t& qualityId);

// --- HMN file ------------------------------------------------------------------
// Reads the names of one language (and always English), or of all, into the
// media's CHmiData. 0 or 5.
int32_t ReadMediaNames(CMiniPOP& target, const std::string& hmnPath, int32_t languageId);
// The same for an HMN file's bytes in memory.
int32_t ReadMediaNamesFromBytes(CMiniPOP& target, std::string_view hmn, int32_t languageId);
// Writes the media's CHmiData names of one language, or of all, into the
// file's entries of those languages; with LANGUAGE_ALL an entry of another
// language gets the English name. 0 or 6.
int32_t ModifyMediaNames(const CMiniPOP& source, const std::string& hmnPath, int32_t languageId);

// --- POP header ----------------------------------------------------------------
// Reads into the header itself, keeping what it holds (the header's add
// operations keep existing entries); a failure part-way leaves what was
// read before it. 0 or 7.
int32_t ReadPopHeader(CPopHeader& target, const std::string& popHeaderPath);
// 0 or 8.
int32_t WritePopHeader(const CPopHeader& source, const std::string& popHeaderPath);

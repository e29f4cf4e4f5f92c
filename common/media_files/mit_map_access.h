#pragma once

// Items of a MIT file read and written by the program itself, through the
// file's MIT map: for the items the media library does not know, and for
// the printer models whose MIT files carry more than it handles. An item is
// looked up in the map (a "param" element under the root "mit" with its id,
// type, size and offset) with the XML library's XPath interface, its type
// checked, and its bytes read or written in place. Each access opens the map
// (unless a run keeps its answers, below) and the file anew; the XML library
// is bound and freed per access.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/quibmedia/qunbclMedia.h"

enum MitAccessResult : int32_t {
    MitAccessOk = 23354,
    MitAccessNotFound = 7747,
    MitAccessInvalidParameter = 30042,
    MitAccessOpenFailed = 20170,
    MitAccessSeekFailed = 23533,
    MitAccessShortRead = 15901,
    MitAccessShortWrite = 18725,
    MitAccessBufferTooSmall = 12363,
    MitAccessOutOfMemory = 28659,
    MitAccessTypeMismatch = 26910,
    MitAccessNullOutput = 27789,
};

// A param's attributes, or an expected type ("type", "element_signed",
// "element_type"): attribute name -> value.
using MitParamAttributes = std::map<std::string, std::string>;

inline constexpr const char* kMitLineFeedItem = "MIT_MECHA_DEF_LF";
inline constexpr const char* kMitScanDelayItem = "MIT_PROCESS_PRINT_MODE_SCANDELEY";
inline constexpr const char* kMitPreCutItem = "MIT_MECHA_PRE_CUT";
inline constexpr const char* kMitCalibrationCustom2Item = "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM2";

// The map lookups. The output is cleared first.
//
// While a MitMapLookupsForRun lives on a thread, the lookups made there keep
// their answers by map path and question, and the same question on the same
// map is answered without opening the map again: for a run that reads many
// media against one map that nothing writes meanwhile (one answer per param
// instead of one parse of the whole map per item of each media). Other
// threads and the time after the run look the map up as before.
class MitMapLookupsForRun {
public:
    MitMapLookupsForRun();
    ~MitMapLookupsForRun();
    MitMapLookupsForRun(const MitMapLookupsForRun&) = delete;
    MitMapLookupsForRun& operator=(const MitMapLookupsForRun&) = delete;

    struct Answer {
        MitAccessResult result;
        MitParamAttributes attributes;
    };

private:
    MitMapLookupsForRun* outer_;
    std::map<std::pair<std::string, std::string>, Answer> answers_;
    friend struct MitMapLookupsAccess;
};

MitAccessResult GetMitParamById(const std::string& id, const std::string& mitMapPath, MitParamAttributes* out);
MitAccessResult GetMitParamByOffset(uint32_t offset, const std::string& mitMapPath, MitParamAttributes* out);
bool MitMapHasParam(const std::string& id, const std::string& mitMapPath);

// Bytes of the MIT file. A write fills the item's size, zeros after the
// data.
MitAccessResult ReadMitBytes(const std::string& mitPath, uint32_t offset, uint32_t length, uint8_t* buffer,
                             uint32_t bufferSize);
MitAccessResult WriteMitBytes(const std::string& mitPath, uint32_t offset, uint32_t itemSize, const uint8_t* data,
                              uint32_t dataLength);

// An item's bytes after its type was checked against `expected`.
MitAccessResult ReadMitParamRaw(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                const MitParamAttributes& expected, std::vector<uint8_t>* out);
MitAccessResult ReadMitParamLong(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                 int32_t* out);
MitAccessResult ReadMitParamUChar(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                  uint8_t* out);
MitAccessResult ReadMitParamUShort(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                                   uint16_t* out);
MitAccessResult WriteMitParam(const std::string& id, const std::string& mitPath, const std::string& mitMapPath,
                              const MitParamAttributes& expected, const uint8_t* data, uint32_t dataLength);

// The expected type for a param's three type texts; false (logged) for the
// kinds the typed accesses do not serve.
bool BuildMitDataType(const std::string& type, const std::string& elementSigned, const std::string& elementType,
                      MitParamAttributes* out);

// Writes `data` into the copy item `copyId` with the copy item's own type.
bool WriteMitItemValue(const std::string& mitPath, const std::string& mitMapPath, const std::string& copyId,
                       const std::string& itemId, const uint8_t* data, uint32_t dataLength);

// The models whose MIT files keep the LF area behind a length word and
// carry the scan delay: USB product ids "9B08" and "9B09".
bool IsMitMapExtendedModel(const std::string& usbProductId);

// The LF data behind the length word of "MIT_MECHA_DEF_LF", into and out of
// the record's 360-byte LF area.
bool ReadLfMitValue(const std::string& mitPath, const std::string& mitMapPath, MIT_DATA* record);
bool WriteLfMitValue(const std::string& mitPath, const std::string& mitMapPath, const MIT_DATA* record);
bool WriteScanDelayValue(uint16_t value, const std::string& mitPath, const std::string& mitMapPath);

// The copy items written with the value of their item after every write of
// a MIT file: copy item, item, bytes.
struct MitCopyItem {
    const char* copyId;
    const char* itemId;
    uint32_t bytes;
};
extern const MitCopyItem kMitCopyItems[7];

// ReadMitData and WriteMitData: a media's MIT file through the media
// library's MIT_DATA, plus the items the program reads and writes through
// the MIT map itself.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "common/media_files/media_file_call.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/media_name_list.h"
#include "common/media_files/mit_map_access.h"
#include "common/media_files/mit_param_table.h"

using namespace media_files_detail;

namespace {

using ReleaseMitFn = decltype(::ReleaseMitData);
using MitRecord = LibraryRecord<MIT_DATA, ReleaseMitFn>;

// The media's GUID (bit 0 of group A).
constexpr uint64_t kMitGuidItem = 1;

MIT_PARAMETER_FLAG Flags(const MitItemMask& mask)
{
    // The library takes these flags by pointer and answers in the same struct: the items asked for
    // go in, the items served come out. Working on a fresh struct keeps the caller's mask for the
    // comparison afterwards.
    return {mask.groupA, mask.groupB};
}

// Every group-A item asked for came back.
bool HasAllAsked(const MIT_PARAMETER_FLAG& flags, const MitItemMask& asked)
{
    // Asked 0b101 and got 0b001: the masked value 0b001 differs from 0b101, so an item is missing.
    // Bits that were not asked for are ignored. Group B is not compared; what came back of it
    // shows only in the file mask.
    return (flags.flag & asked.groupA) == asked.groupA;
}

std::string Decimal(int64_t value)
{
    // Takes a 64-bit value so that signed and unsigned items share one conversion: an int32_t of
    // -1 gives "-1", a uint8_t of 200 gives "200".
    return std::to_string(value);
}

// Reads the file into a library record; `fileMask` gets what came back.
void ReadMitRecord(BoundLibrary& media, MitRecord& record, const std::string& mitMapPath, const std::string& mitPath,
                   const MitItemMask& mask, MitItemMask& fileMask, PARSE_STATUS failure)
{
    auto* read = media.Get<decltype(::ReadMitFile)>("ReadMitFile");
    MIT_PARAMETER_FLAG flags = Flags(mask);
    // A read that fails or lacks an asked item ends in the caller's `failure`; a read that
    // succeeds without giving a record has a status of its own.
    if (read(mitPath.c_str(), mitMapPath.c_str(), record.Out(), &flags) != 0) Fail(failure);
    if (record.Get() == nullptr) Fail(PARSE_ERR_ALLOCATION);
    if (!HasAllAsked(flags, mask)) Fail(failure);
    fileMask = {flags.flag, flags.flagEx};
}

// The media key and names of a record read for them, onto the media.
void TakeMitMediaNames(CMiniPOP& target, MitRecord& record, int32_t languageId)
{
    const std::string guid = Narrow(record->media_guid_guid, PARSE_ERR_READ_MIT);
    // A record without a GUID fails before the target is touched, since the media key would
    // otherwise be the bare prefix.
    if (guid.empty()) Fail(PARSE_ERR_READ_MIT);
    target.SetMediaKey(kMediaKeyPrefix + guid);
    CMitData working = target.GetMitData();
    if (!TakeMediaNames(record->media_names, languageId, LanguageCodeTable::Mit,
                        [&](int32_t id, const std::string& name) { return working.SetMediaName(id, name); }))
        Fail(PARSE_ERR_READ_MIT);
    // The release comes before the move, so that a failing release still leaves the target's MIT
    // data unchanged. The names are copies by then.
    if (record.ReleaseNow() != 0) Fail(PARSE_ERR_READ_MIT);
    target.GetMitData() = std::move(working);
}

// An item of all models read through the MIT map: its decimal text, or the
// empty text when the map has no such item.
template <class Value, class Reader>
std::string MapItemText(Reader reader, const char* item, const std::string& mitPath, const std::string& mitMapPath)
{
    Value value{};
    // `Value` has to be the type the reader fills: int32_t for ReadMitParamLong, uint8_t for
    // ReadMitParamUChar. Apart from a missing item, every result other than MitAccessOk, a type
    // mismatch included, fails the whole read.
    const MitAccessResult result = reader(item, mitPath, mitMapPath, &value);
    if (result == MitAccessNotFound) return {};
    if (result != MitAccessOk) {
        MEDIA_FILE_LOG(result, "failed to read value from '%s':mit-path(%s).", item, mitPath.c_str());
        Fail(PARSE_ERR_READ_MIT);
    }
    return Decimal(value);
}

// The extended models' LF data and scan delay (parameter 60).
void ReadModelItems(MIT_DATA& record, CMitData::ParamMap& params, const std::string& mitPath,
                    const std::string& mitMapPath)
{
    // Puts the LF bytes into the library's record itself. The feed adjust step copies that same
    // array, so it sees these bytes only if it comes later in MitReadOrder.
    if (!ReadLfMitValue(mitPath, mitMapPath, &record)) {
        MEDIA_FILE_LOG(0, "failed to Read LFRevisionValue:mit-path(%s).", mitPath.c_str());
        Fail(PARSE_ERR_READ_MIT);
    }
    uint16_t scanDelay = 0;
    // Here a missing item is an error, unlike in MapItemText: an extended model's map is expected
    // to have it.
    if (ReadMitParamUShort(kMitScanDelayItem, mitPath, mitMapPath, &scanDelay) != MitAccessOk) {
        MEDIA_FILE_LOG(0, "failed to read value from 'MIT_PROCESS_PRINT_MODE_SCANDELEY':mit-path(%s).",
                       mitPath.c_str());
        Fail(PARSE_ERR_READ_MIT);
    }
    params[CMitData::MitParamId(kMitParamScanDelay)] = Decimal(scanDelay);
}

// The MIT record the program builds for a write, with the texts it points
// to.
struct NewMitRecord {
    NewMitRecord() = default;
    // The record points into `texts` and owns its name buffers, so a copy would share both and
    // free the buffers twice.
    NewMitRecord(const NewMitRecord&) = delete;
    NewMitRecord& operator=(const NewMitRecord&) = delete;
    ~NewMitRecord() { FreeMediaNameList(&record.media_names); }

    // Zeroed, so fields that no step fills stay zero or null and the name list is empty, as
    // CopyMediaNameList requires.
    MIT_DATA record{};
    // A deque, because appending to it never moves the strings already there. The record keeps
    // pointers to their characters, which a growing vector could invalidate.
    std::deque<std::string> texts;
};

// A text item that is empty in the file and stays empty (the base media of
// a media that is no custom media) is left out of the write: the library
// cannot write an empty text into an item of a byte encoding, and leaving
// it out changes nothing in the file.
bool KeepsEmptyText(const MitParamRule& rule, const std::string& text, const MIT_DATA& file)
{
    // The rule check has to stay ahead of the std::get below, which works only when the rule's
    // field is a text pointer.
    if (rule.write != MitWriteRule::Text || rule.group != MitGroup::A || !text.empty()) return false;
    const char* stored = file.*std::get<char* MIT_DATA::*>(rule.field);
    return stored == nullptr || *stored == '\0';
}

// Builds the record in the order of MitWriteOrder: the name list, the LF area, and every other
// step through its parameter rule. `fileMask` tells what the file holds. `writeMask` comes in as
// the items asked for and leaves with the items that will really be written, so the caller has to
// use it, not its own mask, for the write.
void FillNewRecord(NewMitRecord& built, const MIT_DATA& file, const CMitData& data, const MitItemMask& fileMask,
                   int32_t languageId, MitItemMask& writeMask)
{
    const CMitData::ParamMap& params = data.GetParams();
    for (const int32_t step : MitWriteOrder()) {
        if (step == kMitStepNames) {
            // The copy makes the entries and buffers that the fill then writes. A file without an
            // entry of the chosen language fails the write here.
            if (!CopyMediaNameList(&built.record.media_names, &file.media_names, languageId, LanguageCodeTable::Mit) ||
                !FillMediaNames(built.record.media_names, languageId, LanguageCodeTable::Mit, data.GetMediaNames()))
                Fail(PARSE_ERR_WRITE_MIT);
            continue;
        }
        if (step == kMitParamFeedAdjust) {
            // The LF area is 360 bytes: a longer list is cut, a shorter one
            // ends in zeros.
            auto area = data.GetBinaryParams().find(CMitData::FEED_ADJUST_ALL);
            if (area != data.GetBinaryParams().end()) {
                std::memcpy(built.record.engine_feedadj_all, area->second.data(),
                            std::min(area->second.size(), sizeof built.record.engine_feedadj_all));
            }
            continue;
        }
        // Each step other than the two handled above must have a rule, because the pointer is used
        // without a check. A new special step in MitWriteOrder needs its own branch first.
        const MitParamRule* rule = FindMitParamRule(step);
        auto text = params.find(CMitData::MitParamId(step));
        const std::string value = text == params.end() ? std::string() : text->second;
        if (KeepsEmptyText(*rule, value, file)) {
            // For bit 3 the shift gives 0b1000, and a mask of 0b1010 becomes 0b0010. The one is 64
            // bits wide because group A has 64 bits; a shift of a plain int would fail from bit 31
            // on.
            writeMask.groupA &= ~(uint64_t{1} << rule->bit);
            continue;
        }
        if (!SetMitParamField(*rule, value, fileMask, built.record, writeMask, built.texts))
            Fail(PARSE_ERR_WRITE_MIT);
    }
}

// The little-endian bytes a copy item takes from its item.
std::vector<uint8_t> CopyItemBytes(const MitCopyItem& pair, const MIT_DATA& record, uint16_t scanDelay)
{
    uint32_t value = scanDelay;
    // The scan delay has no field in the record and comes as a parameter; any other item must have
    // a rule in the parameter table, whose field is read as a number.
    if (std::strcmp(pair.itemId, kMitScanDelayItem) != 0) value = MitFieldBits(*FindMitParamRuleByItem(pair.itemId), record);
    std::vector<uint8_t> bytes(pair.bytes);
    // Lowest byte first: 0x0102 in two bytes becomes 02 01. As the value is a uint32_t, an entry
    // may have at most four bytes.
    for (uint32_t i = 0; i < pair.bytes; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// The steps after the library wrote the file: the extended models' scan
// delay and LF data, then every copy item whose pair the map holds.
bool WriteMapItems(const MIT_DATA& record, const CMitData& data, const std::string& mitPath,
                   const std::string& mitMapPath, const std::string& usbProductId)
{
    uint16_t scanDelay = 0;
    // These writes end the function at the first failure, while the copy items below are all
    // tried. Each of them patches the file on disk, so a later failure does not undo an earlier
    // write; the caller deletes the file for that reason.
    if (IsMitMapExtendedModel(usbProductId)) {
        scanDelay = static_cast<uint16_t>(
            ParseLeadingInteger(data.GetStringParam(CMitData::MitParamId(kMitParamScanDelay))));
        if (!WriteScanDelayValue(scanDelay, mitPath, mitMapPath)) return false;
        if (!WriteLfMitValue(mitPath, mitMapPath, &record)) return false;
    }
    bool allWritten = true;
    for (const MitCopyItem& pair : kMitCopyItems) {
        // Maps differ in the items they have. A pair with either id missing is passed over and
        // does not count as a failure.
        if (!MitMapHasParam(pair.copyId, mitMapPath) || !MitMapHasParam(pair.itemId, mitMapPath)) continue;
        const std::vector<uint8_t> bytes = CopyItemBytes(pair, record, scanDelay);
        // The loop goes on after a failure, so the log names each copy item that could not be
        // written.
        if (!WriteMitItemValue(mitPath, mitMapPath, pair.copyId, pair.itemId, bytes.data(), pair.bytes))
            allWritten = false;
    }
    return allWritten;
}

// A MIT file whose extra items could not all be written is not left to be
// sent half changed.
void DeleteMitFile(const std::string& mitPath)
{
    // The error_code forms do not throw. The caller is already about to fail, so a file that
    // cannot be removed is only logged.
    std::error_code error;
    if (!std::filesystem::exists(mitPath, error)) return;
    if (!std::filesystem::remove(mitPath, error))
        MEDIA_FILE_LOG(0, "failed to delete MitbinFile:mit-path(%s).", mitPath.c_str());
}

}  // namespace

// Reads the record once, then walks MitReadOrder and turns each step into a text, a name or the LF
// bytes. Names go into `working`, the others into `params` and `binary`. The MIT data reaches the
// target only after every step and the release have succeeded.
int32_t ReadMitData(CMiniPOP& target, const std::string& mitMapPath, const std::string& mitPath,
                    const std::string& usbProductId, const MitItemMask& mask, int32_t languageId)
{
    return RunParse(PARSE_ERR_READ_MIT, [&] {
        if (mitMapPath.empty() || mitPath.empty()) Fail(PARSE_ERR_READ_MIT);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_MIT);
        MitRecord record(media.Get<ReleaseMitFn>("ReleaseMitData"));
        MitItemMask read;
        ReadMitRecord(media, record, mitMapPath, mitPath, mask, read, PARSE_ERR_READ_MIT);

        const std::string guid = Narrow(record->media_guid_guid, PARSE_ERR_READ_MIT);
        if (guid.empty()) Fail(PARSE_ERR_READ_MIT);
        target.SetMediaKey(kMediaKeyPrefix + guid);

        CMitData working = target.GetMitData();
        // Starts from the parameters the media already has, so an item for which the file gives no
        // text keeps its earlier value.
        CMitData::ParamMap params = working.GetParams();
        CMitData::BinaryParamMap binary;
        const bool extended = IsMitMapExtendedModel(usbProductId);
        for (const int32_t step : MitReadOrder()) {
            // The special steps end in `continue`, which goes on to the next step of the loop;
            // `break` only leaves the switch, so table steps reach the rule lookup below. A
            // special step ended with `break` would be looked up as a table rule.
            switch (step) {
            case kMitStepNames:
                if (!TakeMediaNames(record->media_names, languageId, LanguageCodeTable::Mit,
                                    [&](int32_t id, const std::string& name) { return working.SetMediaName(id, name); }))
                    Fail(PARSE_ERR_READ_MIT);
                continue;
            case kMitStepModelItems:
                if (extended) ReadModelItems(*record.Get(), params, mitPath, mitMapPath);
                continue;
            case kMitParamPreCut:
                params[CMitData::MitParamId(step)] =
                    MapItemText<int32_t>(ReadMitParamLong, kMitPreCutItem, mitPath, mitMapPath);
                continue;
            case kMitParamCalibrationCustom2:
                params[CMitData::MitParamId(step)] =
                    MapItemText<uint8_t>(ReadMitParamUChar, kMitCalibrationCustom2Item, mitPath, mitMapPath);
                continue;
            case kMitParamFeedAdjust:
                binary[CMitData::FEED_ADJUST_ALL].assign(std::begin(record->engine_feedadj_all),
                                                          std::end(record->engine_feedadj_all));
                continue;
            default:
                break;
            }
            bool converted = true;
            // There are three outcomes: a text to store, no text (the parameter stays as it is),
            // or a failed conversion, which ends the read. `converted` is what separates the last
            // two.
            std::optional<std::string> text = MitParamText(*FindMitParamRule(step), *record.Get(), read, converted);
            if (!converted) Fail(PARSE_ERR_READ_MIT);
            if (text) params[CMitData::MitParamId(step)] = std::move(*text);
        }
        working.SetParams(params);
        working.SetBinaryParams(binary);
        if (record.ReleaseNow() != 0) Fail(PARSE_ERR_READ_MIT);
        target.GetMitData() = std::move(working);
    });
}

int32_t ReadMitMediaNames(CMiniPOP& target, const std::string& mitMapPath, const std::string& mitPath,
                          int32_t languageId)
{
    return RunParse(PARSE_ERR_READ_MIT, [&] {
        if (mitMapPath.empty() || mitPath.empty()) Fail(PARSE_ERR_READ_MIT);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_MIT);
        MitRecord record(media.Get<ReleaseMitFn>("ReleaseMitData"));
        MitItemMask read;
        // Asks for the GUID and the names only. The check in ReadMitRecord then guarantees that
        // both came back before TakeMitMediaNames uses them.
        ReadMitRecord(media, record, mitMapPath, mitPath, {kMitGuidItem | MIT_PARAMETER_FLAG_MEDIA_NAMES, 0}, read,
                      PARSE_ERR_READ_MIT);
        TakeMitMediaNames(target, record, languageId);
    });
}

int32_t ReadMitMediaNamesFromBytes(CMiniPOP& target, const std::string& mitMapPath, std::string_view mit,
                                   int32_t languageId)
{
    return RunParse(PARSE_ERR_READ_MIT, [&] {
        // The library takes a 32-bit length; without this limit the cast below would turn
        // 4294967301 bytes into 5.
        if (mitMapPath.empty() || mit.size() > UINT32_MAX) Fail(PARSE_ERR_READ_MIT);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_MIT);
        MitRecord record(media.Get<ReleaseMitFn>("ReleaseMitData"));
        auto* read = media.Get<decltype(::ReadMitMemory)>("ReadMitMemory");
        const MitItemMask mask{kMitGuidItem | MIT_PARAMETER_FLAG_MEDIA_NAMES, 0};
        MIT_PARAMETER_FLAG flags = Flags(mask);
        // Never null, so that empty bytes fail as an empty file does.
        const char* bytes = mit.data() != nullptr ? mit.data() : "";
        if (read(bytes, static_cast<uint32_t>(mit.size()), mitMapPath.c_str(), record.Out(), &flags) != 0)
            Fail(PARSE_ERR_READ_MIT);
        if (record.Get() == nullptr) Fail(PARSE_ERR_ALLOCATION);
        if (!HasAllAsked(flags, mask)) Fail(PARSE_ERR_READ_MIT);
        TakeMitMediaNames(target, record, languageId);
    });
}

// The file is read first with the same mask, because the write needs what it holds: the entries of
// its name list and the texts that are empty. The new record is then built, written by the library
// and completed with the map items.
int32_t WriteMitData(const CMiniPOP& source, const std::string& mitMapPath, const std::string& mitPath,
                     const std::string& usbProductId, const MitItemMask& mask, int32_t languageId)
{
    return RunParse(PARSE_ERR_WRITE_MIT, [&] {
        const CMitData data = source.GetMitData();
        if (mitMapPath.empty() || mitPath.empty()) Fail(PARSE_ERR_WRITE_MIT);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_WRITE_MIT);
        MitRecord file(media.Get<ReleaseMitFn>("ReleaseMitData"));
        auto* write = media.Get<decltype(::WriteMitFile)>("WriteMitFile");
        MitItemMask fileMask;
        ReadMitRecord(media, file, mitMapPath, mitPath, mask, fileMask, PARSE_ERR_WRITE_MIT);

        NewMitRecord built;
        MitItemMask writeMask = mask;
        FillNewRecord(built, *file.Get(), data, fileMask, languageId, writeMask);

        MIT_PARAMETER_FLAG flags = Flags(writeMask);
        if (write(mitPath.c_str(), mitMapPath.c_str(), &built.record, &flags) != 0) Fail(PARSE_ERR_WRITE_MIT);
        // Compared with writeMask, not mask: items FillNewRecord left out were never handed over
        // and cannot come back.
        if (!HasAllAsked(flags, writeMask)) Fail(PARSE_ERR_WRITE_MIT);
        // Runs after the library's write because it patches the file that write produced. From
        // here on a failure removes the file.
        if (!WriteMapItems(built.record, data, mitPath, mitMapPath, usbProductId)) {
            DeleteMitFile(mitPath);
            Fail(PARSE_ERR_WRITE_MIT);
        }
    });
}

// The connector's media exchanges (media service library) and the
// maintenance service's print jobs.

#include <array>
#include <cstring>

#include "common/printer_access/connector_call.h"
#include "common/printer_access/printer_connector.h"
#include "common/foundation/program_libraries.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/quibmedia/qunbclMedia.h"

using namespace connector_detail;

namespace {

// The media-quality entries as the media library hands them out.
using MediaQualityEntry = MINIPOP_INFO_EX;
using ReceiveMediaQualityFn = uint32_t(const PrinterConnectInfo*, const char*, MediaQualityEntry**, int32_t*);
using ReleaseMediaQualityFn = void(MediaQualityEntry*, int32_t);

// ReceivePopHeader turns this result into CONNECT_ERR_POP_HEADER_REFUSED, so callers can tell it
// from a failed transfer.
constexpr uint32_t kMediaNoPopHeader = 3009;
constexpr uint32_t kMediaBaseChanged = 44;
// Compared with the return value of the status query, not with the status that the query writes.
constexpr int32_t kMaintenanceJobStatusFailed = 5;
// The paper type of every test print; the caller's media key travels separately in
// custom_papertype.
constexpr const char* kCustomPaperType = "custom-media-type-oxlen-custom";

// A media exchange that takes only connect record and text arguments.
template <class Fn, class... Texts>
void CallMedia(const CPrinterConnector& connector, const char* exportName, CONNECT_STATUS code, bool retryOverride,
               const Texts&... texts)
{
    // The texts go to the library as they are, so callers convert them first. The library stays
    // bound until this function returns, because the function address is usable just that long.
    BoundLibrary media(LoadMediaLibrary(), code);
    auto* call = media.Get<Fn>(exportName, code);
    const PrinterConnectInfo info = Record(connector, code, retryOverride);
    if (call(&info, texts.c_str()...) != 0) Fail(code);
}

std::string Required(const std::string& text, CONNECT_STATUS code)
{
    // An empty text fails here with the operation's own code. Callers use this before they load a
    // library, so a bad argument costs no printer exchange.
    if (text.empty()) Fail(code);
    return Wide(text, code);
}

std::string Optional(const std::string& text, CONNECT_STATUS code)
{
    // An empty text is allowed and comes back empty; the senders turn it into a null pointer for
    // the connect record.
    return text.empty() ? text : Wide(text, code);
}

// A send that did not succeed; one that found the printer's database
// changed since its header was made says so.
void FailSend(uint32_t result, CONNECT_STATUS code)
{
    // Tested before the general failure, which would otherwise hide it behind the operation's
    // code. A result of 0 passes both tests and the function returns normally.
    if (result == kMediaBaseChanged) Fail(CONNECT_ERR_BASE_CHANGED);
    if (result != 0) Fail(code);
}

CONNECT_STATUS TestPrintCode(int32_t type)
{
    // The type selects the code under which StartTestPrint reports its failures. An unknown type
    // is not refused here, it just gets the parameter code.
    if (type == kTestPrintLfAdjust) return CONNECT_ERR_LF_ADJUST_JOB;
    if (type == kTestPrintCalibrationTarget) return CONNECT_ERR_CALIB_TARGET_JOB;
    return CONNECT_ERR_PARAMETER;
}

// Copies a text into a fixed field of 256 UTF-16 units.
void CopyField(char (&field)[PM_TEXT_256], const std::string& wide, CONNECT_STATUS code)
{
    // Both limits leave room for the terminator: at most 255 UTF-16 units for the receiver and at
    // most one byte less than the field for the copy. A longer text fails instead of being cut,
    // since a shortened key would name another medium.
    if (platform::Utf16Length(wide) >= 256 || wide.size() >= sizeof field) Fail(code);
    std::memcpy(field, wide.c_str(), wide.size() + 1);
}

// Hands a list the media library allocated back to it when the exchange
// ends, however it ends.
template <class Release, class Entry, class Count>
struct ReleasedList {
    Release* release;
    // Pointers to the caller's variables, because the guard is made while the list is still null
    // and the library fills list and count afterwards. Declare the guard after both variables and
    // after the bound library, so that it runs while all of them still exist.
    Entry** list;
    Count* count;
    ~ReleasedList()
    {
        // Runs after a failed exchange as well, so a list that the library handed out together
        // with an error is given back too.
        if (*list != nullptr) release(*list, *count);
    }
};

}  // namespace

CONNECT_STATUS CPrinterConnector::ReceiveMitFormatVersion(std::string* version)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_MIT_FORMAT_VERSION;
    return RunOperation("ReceiveMitFormatVersion", [&] {
        if (version == nullptr) Fail(code);
        BoundLibrary media(LoadMediaLibrary(), code);
        // The leading :: is needed because the member has the same name as the library's function.
        // decltype takes just its type; the address is looked up by name at run time.
        auto* receive = media.Get<decltype(::ReceiveMitFormatVersion)>("ReceiveMitFormatVersion", code);
        const PrinterConnectInfo info = Record(*this, code);
        std::array<char, 8 * kWideCharBytes> buffer{};
        // The length is counted in characters, the buffer in bytes: room for 8 characters of
        // kWideCharBytes each.
        uint32_t length = 8;
        if (receive(&info, buffer.data(), &length) != 0) Fail(code);
        // Guarantees an end for Narrow even when the library filled the whole buffer. The version
        // is assigned after the conversion succeeded, so a failure leaves the caller's text alone.
        buffer.back() = '\0';
        *version = Narrow(buffer.data(), code);
    });
}

CONNECT_STATUS CPrinterConnector::GetConversionGroup(const std::string& printerId, uint32_t* group)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_CALIBRATION;
    return RunOperation("GetConversionGroup", [&] {
        if (group == nullptr) Fail(code);
        // This printer id has a fixed group, so neither a library nor a printer is asked.
        if (printerId == kFixedGroupPrinterId) {
            *group = kFixedConversionGroup;
            return;
        }
        BoundLibrary media(LoadMediaLibrary(), code);
        const PrinterConnectInfo info = Record(*this, code);
        uint32_t value = 0;
        auto* conversion = media.Find<decltype(::ReceiveConversionGroup)>("ReceiveConversionGroup");
        // Find, unlike Get, returns null for a missing function instead of failing. Both a missing
        // function and a failed call lead to the older-style query by calibration link group, and
        // the operation fails when that one does not succeed either.
        if (conversion == nullptr || conversion(&info, &value) != 0) {
            auto* link = media.Get<decltype(::ReceiveCalibrationLinkGroup)>("ReceiveCalibrationLinkGroup", code);
            if (link(&info, &value) != 0) Fail(code);
        }
        *group = value;
    });
}

CONNECT_STATUS CPrinterConnector::ReceivePopHeader(const std::string& path, bool tempBuffer)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_RECEIVE_MEDIA;
    return RunOperation("ReceivePopHeader", [&] {
        const std::string file = Required(path, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* receive = media.Get<decltype(::ReceivePopHeader)>("ReceivePopHeader", code);
        // This exchange asks for the longer time-out. A connect record that cannot be made is
        // reported as a status error here, not as a receive error.
        const PrinterConnectInfo info = Record(*this, CONNECT_ERR_STATUS, true);
        const uint32_t result = receive(&info, file.c_str(), tempBuffer ? 1 : 0);
        // Has to come before the general test, which would report this result as an ordinary
        // receive failure.
        if (result == kMediaNoPopHeader) Fail(CONNECT_ERR_POP_HEADER_REFUSED);
        if (result != 0) Fail(code);
    });
}

CONNECT_STATUS CPrinterConnector::ReceiveMitMapFile(const std::string& path)
{
    return RunOperation("ReceiveMitMapFile", [&] {
        const std::string file = Required(path, CONNECT_ERR_RECEIVE_MEDIA);
        // The text is already converted, as CallMedia requires; the false leaves the normal
        // time-out in force.
        CallMedia<decltype(::ReceiveMitMapFile)>(*this, "ReceiveMitMapFile", CONNECT_ERR_RECEIVE_MEDIA, false, file);
    });
}

CONNECT_STATUS CPrinterConnector::ReceiveMiniPOP(const std::string& path, const std::string& key)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_RECEIVE_MEDIA;
    return RunOperation("ReceiveMiniPOP", [&] {
        const std::string file = Required(path, code);
        // The key is as mandatory as the path: without it the operation ends before the library is
        // loaded.
        const std::string paperType = Required(key, code);
        CallMedia<decltype(::ReceiveMiniPOP)>(*this, "ReceiveMiniPOP", code, false, file, paperType);
    });
}

CONNECT_STATUS CPrinterConnector::ReceiveMediaQualityParamFiles(const std::string& folder, MediaQualityFileMap* files)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_RECEIVE_MEDIA;
    return RunOperation("ReceiveMediaQualityParamFiles", [&] {
        if (files == nullptr) Fail(code);
        const std::string dir = Required(folder, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* receive = media.Get<ReceiveMediaQualityFn>("ReceiveMediaQualityParamFiles", code);
        // Looked up before anything is received, so that no list can arrive without a way to give
        // it back. A missing release function has its own code.
        auto* release = media.Get<ReleaseMediaQualityFn>("ReleaseMiniPopInfoEx", CONNECT_ERR_LIBRARY);
        const PrinterConnectInfo info = Record(*this, code);
        MediaQualityEntry* entries = nullptr;
        int32_t count = 0;
        ReleasedList<ReleaseMediaQualityFn, MediaQualityEntry, int32_t> guard{release, &entries, &count};
        if (receive(&info, dir.c_str(), &entries, &count) != 0) Fail(code);
        // Filled aside and moved out at the end; an entry that cannot be converted leaves the
        // caller's map unchanged.
        MediaQualityFileMap collected;
        for (int32_t i = 0; entries != nullptr && i < count; ++i) {
            const MediaQualityEntry& entry = entries[i];
            // The directory name is the key of the result, so an entry without one cannot be
            // stored and is skipped. A missing prefix, in contrast, makes Narrow fail the whole
            // operation.
            if (entry.miniPopDirName == nullptr) continue;
            const std::string name = Narrow(entry.miniPopDirName, CONNECT_ERR_PARAMETER);
            const std::string setPath = Narrow(entry.miniPopPrefix, CONNECT_ERR_PARAMETER);
            char usbId[16];
            // Upper-case hexadecimal with at least four digits: an id of 0x9B1 becomes "09B1".
            std::snprintf(usbId, sizeof usbId, "%04X", entry.usbId);
            // The numbers 0 to 5 are the field positions that readers of the map rely on, so their
            // order must not change. A directory name that occurs twice keeps the values of its
            // later entry.
            collected[name] = {{0, std::to_string(entry.type)},
                               {1, std::to_string(entry.minipopVersion)},
                               {2, usbId},
                               {3, std::to_string(entry.minipopFormatVersion)},
                               {4, std::to_string(entry.calibLinkGroup)},
                               {5, setPath}};
        }
        *files = std::move(collected);
    });
}

CONNECT_STATUS CPrinterConnector::SendPopHeader(const std::string& path, const std::string& basePopHeaderPath)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_SEND_POP_HEADER;
    return RunOperation("SendPopHeader", [&] {
        const std::string file = Required(path, code);
        // Lives until the send has returned, because the connect record is made from a pointer to
        // its text.
        const std::string base = Optional(basePopHeaderPath, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* send = media.Get<decltype(::SendPopHeader)>("SendPopHeader", code);
        // Without a base header the record gets a null pointer, not an empty text. With one, the
        // send can end in CONNECT_ERR_BASE_CHANGED, which FailSend keeps apart from other
        // failures.
        const PrinterConnectInfo info = Record(*this, code, false, base.empty() ? nullptr : base.c_str());
        FailSend(send(&info, file.c_str()), code);
    });
}

CONNECT_STATUS CPrinterConnector::SendMediaData(const std::string& key, const std::string& popHeaderPath,
                                                const std::string& miniPopPath, bool tempBuffer,
                                                const std::string& basePopHeaderPath)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_SEND_MEDIA;
    return RunOperation("SendMediaData", [&] {
        const std::string paperType = Required(key, code);
        const std::string popHeader = Required(popHeaderPath, code);
        const std::string miniPop = Required(miniPopPath, code);
        const std::string base = Optional(basePopHeaderPath, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        // Both exports are called through the same function type; tempBuffer decides by name which
        // one is looked up.
        auto* send =
            media.Get<decltype(::SendMediaData)>(tempBuffer ? "SendTempMediaData" : "SendMediaData", code);
        // The true asks for the longer time-out, which the list send below does not use.
        const PrinterConnectInfo info = Record(*this, code, true, base.empty() ? nullptr : base.c_str());
        // The library takes the mini POP before the header and the key last, the reverse of this
        // method's parameters. All three are plain text pointers, so the compiler would not notice
        // a mix-up.
        FailSend(send(&info, miniPop.c_str(), popHeader.c_str(), paperType.c_str()), code);
    });
}

CONNECT_STATUS CPrinterConnector::SendMediaDataList(const std::vector<MediaDataItem>& items,
                                                    const std::string& basePopHeaderPath)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_SEND_MEDIA;
    return RunOperation("SendMediaDataList", [&] {
        // Accepts 1 to kMaxMediaDataItems items and checks this before any text is converted.
        if (items.empty() || items.size() > kMaxMediaDataItems) Fail(code);
        // Owns the converted texts to which the records below point. It has to stay complete and
        // unchanged from then on: a short string keeps its characters inside the object, so moving
        // it would leave a dangling pointer.
        std::vector<std::array<std::string, 3>> texts;
        texts.reserve(items.size());
        for (const MediaDataItem& item : items)
            texts.push_back({Wide(item.key, code), Wide(item.popHeaderPath, code), Wide(item.miniPopPath, code)});
        std::vector<MEDIA_DATA_ITEM> records;
        records.reserve(texts.size());
        for (const auto& text : texts) records.push_back({text[0].c_str(), text[1].c_str(), text[2].c_str()});
        const std::string base = Optional(basePopHeaderPath, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* send = media.Get<decltype(::SendMediaDataList)>("SendMediaDataList", code);
        const PrinterConnectInfo info = Record(*this, code, false, base.empty() ? nullptr : base.c_str());
        // The records are sent in one call, so there is a single result for the whole list and no
        // word on which item failed.
        FailSend(send(&info, records.data(), static_cast<uint32_t>(records.size())), code);
    });
}

CONNECT_STATUS CPrinterConnector::GetAvailableOperationFormat(std::vector<std::string>* operations,
                                                              std::vector<std::string>* formats)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_SUPPORT_INFO;
    return RunOperation("GetAvailableOperationFormat", [&] {
        if (operations == nullptr || formats == nullptr) Fail(code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* get = media.Get<decltype(::GetAvailableOperationFormat)>("GetAvailableOperationFormat", code);
        // Fetched before the query so that the guard can return the list whatever happens
        // afterwards.
        auto* release =
            media.Get<decltype(::ReleaseAvailableOperationFormat)>("ReleaseAvailableOperationFormat", code);
        const PrinterConnectInfo info = Record(*this, code);
        OPERATION_FORMAT* entries = nullptr;
        uint32_t count = 0;
        ReleasedList<decltype(::ReleaseAvailableOperationFormat), OPERATION_FORMAT, uint32_t> guard{release, &entries,
                                                                                                    &count};
        if (get(&info, &entries, &count) != 0) Fail(code);
        std::vector<std::string> names;
        std::vector<std::string> kinds;
        // The formats of all operations go into one list without a link to their operation and
        // without removing repeats: formats "a", "b" of one operation and "a" of the next give
        // "a", "b", "a".
        for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
            const OPERATION_FORMAT& entry = entries[i];
            // An entry without an operation name is skipped together with its formats.
            if (entry.operation == nullptr) continue;
            names.push_back(Narrow(entry.operation, code));
            for (uint32_t k = 0; entry.formats != nullptr && k < entry.formatCount; ++k)
                kinds.push_back(Narrow(entry.formats[k], code));
        }
        *operations = std::move(names);
        *formats = std::move(kinds);
    });
}

CONNECT_STATUS CPrinterConnector::IsMaskFormatSupported()
{
    std::vector<std::string> operations;
    std::vector<std::string> formats;
    // A failed query keeps its own code, so CONNECT_ERR_MASK_UNSUPPORTED means that the printer
    // did answer and "mask" was not among its formats.
    if (CONNECT_STATUS result = GetAvailableOperationFormat(&operations, &formats); result != CONNECT_OK)
        return result;
    for (const std::string& format : formats) {
        // The comparison is exact, upper and lower case included.
        if (format == "mask") return CONNECT_OK;
    }
    return CONNECT_ERR_MASK_UNSUPPORTED;
}

CONNECT_STATUS CPrinterConnector::ReceiveCalibrationInfo(std::vector<std::string>* entries)
{
    return RunOperation("ReceiveCalibrationInfo", [&] {
        // Each stage here has its own code: missing output, library not loaded, function or
        // exchange failed, and unusable data.
        if (entries == nullptr) Fail(CONNECT_ERR_NO_OUTPUT);
        BoundLibrary media(LoadMediaLibrary(), CONNECT_ERR_LIBRARY);
        auto* receive = media.Get<decltype(::ReceiveCalibrationInfo)>("ReceiveCalibrationInfo", CONNECT_ERR_CALIBRATION);
        auto* release = media.Get<decltype(::ReleaseCalibrationInfo)>("ReleaseCalibrationInfo", CONNECT_ERR_CALIBRATION);
        const PrinterConnectInfo info = Record(*this, CONNECT_ERR_PARAMETER);
        CALIBRATION_INFO* list = nullptr;
        int32_t count = 0;
        ReleasedList<decltype(::ReleaseCalibrationInfo), CALIBRATION_INFO, int32_t> guard{release, &list, &count};
        if (receive(&info, &list, &count) != 0) Fail(CONNECT_ERR_CALIBRATION);
        // A null list is accepted with a count of zero, which gives an empty result and success.
        // With a positive count the loop would read through the null pointer.
        if (list == nullptr && count > 0) Fail(CONNECT_ERR_PARAMETER);
        std::vector<std::string> collected;
        for (int32_t i = 0; i < count; ++i) {
            // One entry without a media name fails the whole operation, and the caller's list
            // keeps its former contents.
            if (list[i].executed_media == nullptr) Fail(CONNECT_ERR_PARAMETER);
            collected.push_back(Narrow(list[i].executed_media, CONNECT_ERR_PARAMETER));
        }
        *entries = std::move(collected);
    });
}

CONNECT_STATUS CPrinterConnector::RecieveAutoDistinctionFile(const std::string& path)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_AUTO_DISTINCTION;
    return RunOperation("RecieveAutoDistinctionFile", [&] {
        const std::string file = Required(path, code);
        BoundLibrary media(LoadMediaLibrary(), code);
        auto* receive = media.Get<decltype(::pmdReceiveData)>("pmdReceiveData", code);
        const PrinterConnectInfo info = Record(*this, code);
        // The general receive function is used: the data is chosen by the name "auto_distinction"
        // and the target file is the last argument.
        if (receive(&info, "auto_distinction", nullptr, 0, file.c_str()) != 0) Fail(code);
    });
}

CONNECT_STATUS CPrinterConnector::ReceiveLFAdjustResult(const std::string& path)
{
    return RunOperation("ReceiveLFAdjustResult", [&] {
        const std::string file = Required(path, CONNECT_ERR_LF_ADJUST_JOB);
        CallMedia<decltype(::ReceiveLFAdjustResult)>(*this, "ReceiveLFAdjustResult", CONNECT_ERR_LF_ADJUST_JOB, false,
                                                     file);
    });
}

CONNECT_STATUS CPrinterConnector::ReceiveCreateCalibTargetResult(const std::string& path, const std::string& name)
{
    constexpr CONNECT_STATUS code = CONNECT_ERR_CALIB_TARGET_JOB;
    return RunOperation("ReceiveCreateCalibTargetResult", [&] {
        const std::string file = Required(path, code);
        // The name is mandatory too and reaches the library after the file path.
        const std::string second = Required(name, code);
        CallMedia<decltype(::ReceiveCreateCalibTargetResult)>(*this, "ReceiveCreateCalibTargetResult", code, false,
                                                              file, second);
    });
}

// ---------------------------------------------------------------- maintenance jobs

CONNECT_STATUS CPrinterConnector::StartTestPrint(int32_t type, const std::string& key, const std::string& inputBin,
                                                 uint32_t flags, const std::string* paperSize)
{
    const CONNECT_STATUS code = TestPrintCode(type);
    return RunOperation("StartTestPrint", [&] {
        if (key.empty() || inputBin.empty()) Fail(code);
        BoundLibrary maintenance(LoadMaintenanceLibrary(), code);
        // Obtained before the print starts, so a job id can be released on every later path.
        auto* releaseJobId = maintenance.Get<decltype(pmReleaseJobID)>("pmReleaseJobID", code);
        char* jobId = nullptr;
        // Holds the address of jobId, since the id is still null here and is filled in by the
        // print call. The destructor then releases whatever the library has stored, also when
        // reading the id fails.
        struct Release {
            decltype(pmReleaseJobID)* release;
            char** jobId;
            ~Release()
            {
                if (*jobId != nullptr) release(*jobId);
            }
        } guard{releaseJobId, &jobId};

        // The braces set every field to zero, so a field not filled below reaches the library as
        // zero or null.
        TESTPRINT_PARAM_EX block{};
        block.type = type;
        CopyField(block.papertype, kCustomPaperType, code);
        // The field copies can fail on a text that is too long; that happens before the print
        // call, so no job has been started.
        CopyField(block.custom_papertype, Wide(key, code), code);
        CopyField(block.inputbin, Wide(inputBin, code), code);
        block.temp_buffer = 1;
        // Declared outside the if because block.papersize points to its text until the print call
        // has returned. Without a paper size that pointer stays null.
        std::string size;
        if (paperSize != nullptr) {
            size = Wide(*paperSize, code);
            block.papersize = size.c_str();
        }
        const TESTPRINT_PARAM request{0, &block};
        auto* print = maintenance.Get<decltype(pmTestPrint)>("pmTestPrint", code);
        PrinterConnectInfo info = Record(*this, code);
        int progress = 0;
        // The flag word travels where the maintenance library takes a
        // progress record; the program never asks for progress.
        (void)flags;
        if (print(&info, &request, &jobId, &progress, nullptr) != 0) Fail(code);
        // The id that CancelJob and JobStatus use. The next successful start overwrites it,
        // whatever the type, so just the latest job can be addressed. If the start fails, or
        // returns no id, the former id stays.
        jobId_ = Narrow(jobId, code);
    });
}

// The frame for both cancel methods. The second code is used when the connect record cannot be
// made, because the two kinds of job report that differently.
CONNECT_STATUS CPrinterConnector::CancelJob(CONNECT_STATUS code, CONNECT_STATUS recordCode)
{
    return RunOperation("CancelJob", [&] {
        BoundLibrary maintenance(LoadMaintenanceLibrary(), code);
        auto* cancel = maintenance.Get<decltype(pmCancelJob)>("pmCancelJob", code);
        PrinterConnectInfo info = Record(*this, recordCode);
        // Refers to the job started last; whether it is an adjust or a calibration-target job is
        // not checked, so the caller picks the matching method.
        const std::string jobId = Wide(jobId_, code);
        int response = 0;
        // The return value alone decides about success; response is not passed on.
        if (cancel(&info, jobId.c_str(), &response) != 0) Fail(code);
    });
}

CONNECT_STATUS CPrinterConnector::JobStatus(int32_t* status, CONNECT_STATUS code, CONNECT_STATUS recordCode)
{
    return RunOperation("GetJobExecStatus", [&] {
        if (status == nullptr) Fail(code);
        BoundLibrary maintenance(LoadMaintenanceLibrary(), code);
        auto* query = maintenance.Get<decltype(pmGetJobExecStatus)>("pmGetJobExecStatus", code);
        PrinterConnectInfo info = Record(*this, recordCode);
        const std::string jobId = Wide(jobId_, code);
        int value = 0;
        int response = 0;
        const int result = query(&info, jobId.c_str(), &value, &response);
        // Has its own code, so a caller that polls can tell this answer from a query that did not
        // get through. It has to precede the general test, which would catch it as well.
        if (result == kMaintenanceJobStatusFailed) Fail(CONNECT_ERR_JOB_STATUS);
        if (result != 0) Fail(code);
        *status = value;
    });
}

CONNECT_STATUS CPrinterConnector::CancelAdjustJob()
{
    // For adjust jobs a connect record that cannot be made counts as a status error, everything
    // else as an adjust error.
    return CancelJob(CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_STATUS);
}

CONNECT_STATUS CPrinterConnector::GetAdjustJobStatus(int32_t* status)
{
    return JobStatus(status, CONNECT_ERR_LF_ADJUST_JOB, CONNECT_ERR_STATUS);
}

CONNECT_STATUS CPrinterConnector::CancelCalibTargetJob()
{
    // Here both codes are the same, so the caller cannot tell a record failure from a failed
    // cancel.
    return CancelJob(CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB);
}

CONNECT_STATUS CPrinterConnector::GetCalibTargetJobStatus(int32_t* status)
{
    // As with the cancel, one code covers both kinds of failure; CONNECT_ERR_JOB_STATUS can still
    // come from JobStatus itself.
    return JobStatus(status, CONNECT_ERR_CALIB_TARGET_JOB, CONNECT_ERR_CALIB_TARGET_JOB);
}

CONNECT_STATUS CPrinterConnector::GetTestPrintSyncType(int32_t* syncType)
{
    return RunOperation("GetTestPrintSyncType", [&] {
        if (syncType == nullptr) Fail(CONNECT_ERR_PARAMETER);
        BoundLibrary maintenance(LoadMaintenanceLibrary(), CONNECT_ERR_PARAMETER);
        auto* query = maintenance.Get<decltype(pmGetTestPrintSyncType)>("pmGetTestPrintSyncType", CONNECT_ERR_PARAMETER);
        PrinterConnectInfo info = Record(*this, CONNECT_ERR_PARAMETER);
        // Starts at the value that is translated to 0, so a library that succeeds without writing
        // gives the same result as an unknown value.
        int value = 2;
        if (query(&info, &value) != 0) Fail(CONNECT_ERR_SYNC_TYPE);
        // The library's numbering differs from the program's: 2 becomes 0, 0 becomes 1 and 1
        // becomes 2. Passing the value on unchanged would select the wrong type in each of these
        // cases.
        switch (value) {
        case 2: *syncType = 0; break;
        case 0: *syncType = 1; break;
        case 1: *syncType = 2; break;
        default: *syncType = 0; break;
        }
    });
}

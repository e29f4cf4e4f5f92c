// Exported functions that put media data on a printer: each wraps the
// media files in one media job, runs it and follows the job on the printer
// until it reports the job finished.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/quibmedia/media_job.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"
#include "src/shared/export_guard.h"
#include "src/xmlpxd/whole_file.h"

using namespace mediajob;

namespace {

std::string Decimal(uint64_t number)
{
    return std::to_string(number);
}

// A whole file in memory, read with a size query first. The texts are the
// three failure messages of the caller's export.
struct FileTexts {
    // Callers fill this with a bare brace list, so the order of the three fields matters. Each
    // text is logged through "%s", so a percent sign in it would have no effect.
    const char* size;
    const char* allocation;
    const char* read;
};

// Calls ReadFileToBuffer twice: with a null buffer to learn the size, then with a buffer of that
// size. Each failure is logged here, so the caller only has to return. On false, bytes may hold
// zeros or a partial read and must not be used.
bool ReadMediaFile(const char* path, std::vector<uint8_t>& bytes, const FileTexts& texts)
{
    uint32_t size = 0;
    if (!ReadFileToBuffer(path, nullptr, &size)) {
        COMLIB_LOG('e', 1, "%s", texts.size);
        return false;
    }
    try {
        // Never an empty buffer: a file that grew since the size query then
        // still fails the read instead of passing as empty.
        bytes.assign(size == 0 ? 1 : size, 0);
    } catch (const std::bad_alloc&) {
        COMLIB_LOG('e', 1, "%s", texts.allocation);
        return false;
    }
    if (!ReadFileToBuffer(path, bytes.data(), &size)) {
        COMLIB_LOG('e', 1, "%s", texts.read);
        return false;
    }
    // Cuts the buffer to the size the second call left. For an empty file this also removes the
    // one placeholder byte, so a size of 0 ends as an empty vector rather than as one zero byte.
    bytes.resize(size);
    return true;
}

// Adds the parameters in order; false at the first that is refused.
bool AddParams(CRequest& request, const std::vector<std::pair<std::string, std::string>>& params)
{
    // Parameters added before a refused one stay in the request. Callers therefore drop the whole
    // request on false and never send it with part of its list.
    for (const auto& [name, value] : params) {
        if (!request.addParam(name.c_str(), value.c_str())) return false;
    }
    return true;
}

// "%s = %s, %s = %s, ..." of the parameters, for the failure record.
std::string ParamListText(const std::vector<std::pair<std::string, std::string>>& params)
{
    std::string text;
    for (const auto& [name, value] : params) {
        if (!text.empty()) text += ", ";
        text += name + " = " + value;
    }
    return text;
}

using ParamList = std::vector<std::pair<std::string, std::string>>;

// paperType must not be null, because it is turned into a std::string here. The callers check it
// first. The list holds its own copies of the texts, so it can still be printed after a failed
// add.
ParamList MiniPopParams(const char* paperType, uint64_t size)
{
    return {{"ulvo:format", kFormatMiniPop},
            {"ulvo:papertype", kCustomPaperType},
            {"ulvo:custom_papertype", paperType},
            {"ulvo:datasize", Decimal(size)},
            {"ulvo:continue", kContinueOff}};
}

ParamList PopHeaderParams(uint64_t size)
{
    // Takes no paper type. That is why the jobs without a MiniPOP can run with a null paperType.
    return {{"ulvo:format", kFormatPopHeader}, {"ulvo:datasize", Decimal(size)}, {"ulvo:continue", kContinueOff}};
}

// The texts in which the single-media exports differ.
struct SingleMediaTexts {
    const char* endName;              // "<name> end (result = %lu)"
    const char* popHeaderParamOpen;   // "fail addParam (" or "fail addParam. ("
};

// The job of the single-media exports: the MiniPOP archive (when given) and
// the POP header as SendData requests, UpdateData unless temporary, then
// the wait for the job's completion. Logs the end record.
uint32_t RunSingleMediaJob(const PrinterConnectInfo* connect, const char* miniPopPath, const char* popHeaderPath,
                           const char* paperType, bool update, const SingleMediaTexts& texts)
{
    // Each return of this function goes through here, so every run leaves exactly one end record
    // with its result, whether it succeeded or not. Argument errors are returned by the exports
    // before this point and leave none.
    auto end = [&](uint32_t result) {
        COMLIB_LOG('d', result, "%s end (result = %lu)", texts.endName, static_cast<unsigned long>(result));
        return result;
    };
    std::unique_ptr<CJobSeq> sequence = NewMediaJobSeq(connect);
    if (!sequence) {
        COMLIB_LOG('e', 1, "fail generate sequence");
        return end(1);
    }
    std::vector<uint8_t> miniPop;
    std::vector<uint8_t> popHeader;
    // A null path means a job of POP header and UpdateData only, as SendPopHeader and DeleteMedia
    // ask for. Both files are loaded completely before any request is built, so an unreadable file
    // ends the call before the printer is sent anything.
    if (miniPopPath != nullptr &&
        !ReadMediaFile(miniPopPath, miniPop, {"fail get size miniPOP", "fail memory allocation miniPOP", "fail read miniPOP"}))
        return end(1);
    if (!ReadMediaFile(popHeaderPath, popHeader,
                       {"fail get size popHeader", "fail memory allocation popHeader", "fail read popHeader"}))
        return end(1);

    // The same description goes into each request and into the completion wait. It comes from the
    // sequence, which is declared before the requests and so is destroyed after them.
    const char* description = sequence->GetJobDescription();
    // The vector owns the requests through pointers. When it grows, only the pointers move and the
    // requests stay where they are, so the raw pointers given to SetLinkedRequest below remain
    // valid.
    std::vector<std::unique_ptr<CSimpleRequest>> requests;
    if (miniPopPath != nullptr) {
        auto& request = requests.emplace_back(std::make_unique<CSimpleRequest>(kService, kOpSendData, description, kPhaseBody));
        // The announced data size is that of the bytes in memory, the same number that SetAppData
        // gets, so the two cannot differ even if the file changes on disk meanwhile.
        const ParamList params = MiniPopParams(paperType, miniPop.size());
        if (!AddParams(*request, params)) {
            COMLIB_LOG('e', 1, "fail addParam (%s)", ParamListText(params).c_str());
            return end(1);
        }
        // The cast loses nothing, since ReadMediaFile sized the vector from a 32-bit value.
        if (!request->SetAppData(miniPop.data(), static_cast<uint32_t>(miniPop.size()))) {
            COMLIB_LOG('e', 1, "fail copyAppData miniPop(size = %u)", static_cast<unsigned>(miniPop.size()));
            return end(1);
        }
    }
    auto& header = requests.emplace_back(std::make_unique<CSimpleRequest>(kService, kOpSendData, description, kPhaseBody));
    const ParamList params = PopHeaderParams(popHeader.size());
    if (!AddParams(*header, params)) {
        COMLIB_LOG('e', 1, "%s%s)", texts.popHeaderParamOpen, ParamListText(params).c_str());
        return end(1);
    }
    if (!header->SetAppData(popHeader.data(), static_cast<uint32_t>(popHeader.size()))) {
        COMLIB_LOG('e', 1, "fail copyAppData popHeader(size = %u)", static_cast<unsigned>(popHeader.size()));
        return end(1);
    }
    // header refers to an element of the vector, and adding another element may move the elements.
    // It must not be used from here on.
    if (update) requests.emplace_back(std::make_unique<CSimpleRequest>(kService, kOpUpdateData, description, kPhaseBody));
    // All later requests are linked to the first one, not to each other. With a MiniPOP and an
    // update, request 0 is the MiniPOP, and 1 (POP header) and 2 (UpdateData) are linked to it.
    // Without a MiniPOP the POP header is request 0 and UpdateData is linked to that.
    for (size_t i = 1; i < requests.size(); ++i) requests.front()->SetLinkedRequest(requests[i].get());

    // The code of a failed run is passed to the caller unchanged, while the failures before it and
    // after it in this function all become 1.
    if (uint32_t run = RunMediaJob(*sequence, *requests.front(), connect); run != 0) {
        COMLIB_LOG('e', run, "fail sequence start");
        return end(run);
    }
    uint32_t status = 0;
    // The job id is asked of the first request, the one that was run, and only after the run
    // succeeded. With the 900 polls 2 s apart that the public header gives, the wait can last 1800
    // s, and the caller's thread is blocked for that time.
    const uint32_t waited =
        CJobCompletion(connect, description, requests.front()->GetJobId())
            .Wait(&status, kDefaultPollCount, kDefaultPollInterval);
    // Both conditions are needed: a wait that ended normally says only that the job is over, and
    // status says how. Time-out, cancellation and failure all give 1 here, while ListResult tells
    // them apart.
    if (waited != 0 || status != kJobSucceeded) {
        COMLIB_LOG('e', 1, "fail jobCompletion (retWaitJob = %u, jobStatus = %u", waited, status);
        return end(1);
    }
    return end(0);
}

uint32_t SendMediaDataCore(const PrinterConnectInfo* connect, const char* miniPopPath, const char* popHeaderPath,
                           const char* paperType, bool temporary)
{
    // These checks must come first: paperType is printed by the next record and later becomes a
    // std::string, and neither may be given null.
    if (connect == nullptr || miniPopPath == nullptr || popHeaderPath == nullptr || paperType == nullptr)
        return ParameterError();
    COMLIB_LOG('d', 0, "SendMediaData sequence start success (PaperType = %s)", paperType);
    return RunSingleMediaJob(connect, miniPopPath, popHeaderPath, paperType, !temporary,
                             {"SendMediaData", "fail addParam ("});
}

// The size of a media file that the transport reads itself. The job would
// carry the POP header and UpdateData even for a media whose file is
// missing, and the printer's database would list a media without data, so
// a file that cannot be examined, is no plain file or does not fit a
// 32-bit size stops the job before anything is sent.
bool MediaFileSize(const char* path, uint32_t* size)
{
    struct stat status {};
    // The order matters, as status holds file data only after stat succeeded. stat follows
    // symbolic links, so a link to a plain file is accepted. A size of 4294967295 still passes and
    // 4294967296 is refused; an empty file passes with size 0. On false, *size is left as it was.
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > UINT32_MAX) {
        COMLIB_LOG('e', 1, "fail get file size (path = %s)", path);
        return false;
    }
    *size = static_cast<uint32_t>(status.st_size);
    return true;
}

// One SendData request of a list item, naming its file by path and size.
std::unique_ptr<CSimpleRequest> FileRequest(const char* description, const char* generateFailure, const char* path,
                                            const ParamList& params, uint32_t size, const char* paramFailureOpen,
                                            const char* pathFailure)
{
    // The nothrow form turns only a failed allocation of the object itself into null. An exception
    // from the constructor would still leave this function.
    std::unique_ptr<CSimpleRequest> request(new (std::nothrow) CSimpleRequest(kService, kOpSendData, description, kPhaseBody));
    if (!request) {
        COMLIB_LOG('e', 1, "%s", generateFailure);
        return nullptr;
    }
    if (!AddParams(*request, params)) {
        COMLIB_LOG('e', 1, "%s%s)", paramFailureOpen, ParamListText(params).c_str());
        return nullptr;
    }
    // Only the path and the size measured earlier are handed over, no content. The transport reads
    // the file while it sends, so the file has to stay in place and keep its size until the job
    // has run.
    if (!request->setAppDataPath(path, size)) {
        COMLIB_LOG('e', 1, "%s(path = %s, size = %u)", pathFailure, path, size);
        return nullptr;
    }
    return request;
}

// Appends three requests per item in sending order: item i has its MiniPOP at 3i, its POP header
// at 3i + 1 and its UpdateData at 3i + 2. Any failure abandons the whole list, including items
// already built. The caller starts the job only on 0, so a bad last item means that nothing of the
// earlier ones is sent.
uint32_t BuildListRequests(const MEDIA_DATA_ITEM* items, uint32_t count, const char* description,
                           std::vector<std::unique_ptr<CSimpleRequest>>& requests)
{
    for (uint32_t i = 0; i < count; ++i) {
        const MEDIA_DATA_ITEM& item = items[i];
        if (item.paperType == nullptr || item.popHeaderPath == nullptr || item.miniPopPath == nullptr)
            return ParameterError();
        uint32_t miniPopSize = 0;
        uint32_t popHeaderSize = 0;
        // Both files of the item are examined before either request is made. The size found here
        // is used twice, as the announced data size and as the size given with the path.
        if (!MediaFileSize(item.miniPopPath, &miniPopSize) || !MediaFileSize(item.popHeaderPath, &popHeaderSize))
            return 1;
        std::unique_ptr<CSimpleRequest> miniPop =
            FileRequest(description, "Failed to generate SendMiniPopRequest", item.miniPopPath,
                        MiniPopParams(item.paperType, miniPopSize), miniPopSize, "fail addParam (",
                        "fail setAppDataPath miniPop");
        if (!miniPop) return 1;
        requests.push_back(std::move(miniPop));
        std::unique_ptr<CSimpleRequest> popHeader =
            FileRequest(description, "Failed to generate SendPopHeaderRequest", item.popHeaderPath,
                        PopHeaderParams(popHeaderSize), popHeaderSize, "fail addParam (",
                        "fail setAppDataPath popHeader");
        if (!popHeader) return 1;
        requests.push_back(std::move(popHeader));
        std::unique_ptr<CSimpleRequest> update(
            new (std::nothrow) CSimpleRequest(kService, kOpUpdateData, description, kPhaseBody));
        if (!update) {
            COMLIB_LOG('e', 1, "Failed to generate UpdateDataRequest");
            return 1;
        }
        requests.push_back(std::move(update));
    }
    // Linking waits until the list is complete, and it makes all items one job. Two items give six
    // requests, with 1 to 5 linked to request 0, so a single run and a single wait cover them all.
    for (size_t i = 1; i < requests.size(); ++i) requests.front()->SetLinkedRequest(requests[i].get());
    return 0;
}

// Turns the outcome of the wait into the codes of SendMediaDataList. status counts only when
// waited is 0; otherwise it is ignored.
uint32_t ListResult(uint32_t waited, uint32_t status)
{
    // This must be tested before the general non-zero case, which would also catch 4. So 4 gives
    // 42, while any other non-zero value, such as 2, gives 43.
    if (waited == 4) {
        COMLIB_LOG('i', 0, "job did not complete in specified time-out period");
        return 42;
    }
    if (waited != 0) {
        COMLIB_LOG('i', waited, "job monitoring was abandoned before time-out comes");
        return 43;
    }
    switch (status) {
    case kJobSucceeded: return 0;
    case kJobFailed: return 40;
    case kJobCancelled: return 41;
    default:
        COMLIB_LOG('e', 1, "job successfully completed but unknown status retreived (%u)", status);
        return 1;
    }
}

}  // namespace

TVL_C_EXPORT uint32_t SendMediaData(const PrinterConnectInfo* connect, const char* miniPopPath,
                                    const char* popHeaderPath, const char* paperType)
{
    // The last argument is the temporary flag; false makes the job end with UpdateData.
    return core::Guarded([&] { return SendMediaDataCore(connect, miniPopPath, popHeaderPath, paperType, false); });
}

TVL_C_EXPORT uint32_t SendTempMediaData(const PrinterConnectInfo* connect, const char* miniPopPath,
                                        const char* popHeaderPath, const char* paperType)
{
    return core::Guarded([&] { return SendMediaDataCore(connect, miniPopPath, popHeaderPath, paperType, true); });
}

TVL_C_EXPORT uint32_t SendPopHeader(const PrinterConnectInfo* connect, const char* popHeaderPath)
{
    return core::Guarded([&]() -> uint32_t {
        if (connect == nullptr || popHeaderPath == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "SendPopHeader sequence start success");
        // The two null arguments are the MiniPOP path and the paper type. The paper type is read
        // only when there is a MiniPOP, so null is allowed for it here.
        return RunSingleMediaJob(connect, nullptr, popHeaderPath, nullptr, true, {"SendPopHeader", "fail addParam. ("});
    });
}

TVL_C_EXPORT uint32_t DeleteMedia(const PrinterConnectInfo* connect, int32_t deleteType, const char* paperType,
                                  const char* popHeaderPath)
{
    // The return type has to be spelled out: the plain 6 below is an int and the job's result a
    // uint32_t, and the compiler cannot deduce one type from both.
    return core::Guarded([&]() -> uint32_t {
        // paperType is required although it only reaches the log record. It is not passed on to
        // the job.
        if (connect == nullptr || paperType == nullptr || popHeaderPath == nullptr) return ParameterError();
        COMLIB_LOG('d', 0, "DeleteMedia sequence start success (deleteType = %d, PaperType = %s)", deleteType,
                   paperType);
        // The printer learns of the deletion from the POP header that no
        // longer lists the media; the type is checked but not sent.
        if (deleteType != 0 && deleteType != 1) return 6;
        // The same job as SendPopHeader; only the log texts differ.
        return RunSingleMediaJob(connect, nullptr, popHeaderPath, nullptr, true, {"DeleteMedia", "fail addParam ("});
    });
}

TVL_C_EXPORT uint32_t SendMediaDataList(const PrinterConnectInfo* connect, const MEDIA_DATA_ITEM* items,
                                        uint32_t count)
{
    return core::Guarded([&]() -> uint32_t {
        // A count of 0 is refused because the code below takes the first request of the list,
        // which must exist.
        if (connect == nullptr || items == nullptr || count == 0) return ParameterError();
        COMLIB_LOG('d', 0, "SendMediaDataList sequence start success");
        auto end = [](uint32_t result) {
            COMLIB_LOG('d', result, "SendMediaDataList end (result = %lu)", static_cast<unsigned long>(result));
            return result;
        };
        std::unique_ptr<CJobSeq> sequence = NewMediaJobSeq(connect);
        if (!sequence) {
            COMLIB_LOG('e', 1, "fail generate sequence");
            return end(1);
        }
        const char* description = sequence->GetJobDescription();
        std::vector<std::unique_ptr<CSimpleRequest>> requests;
        // A null text inside an item is found only here, after the start record, so unlike the
        // check above it still leaves an end record.
        if (uint32_t built = BuildListRequests(items, count, description, requests); built != 0) return end(built);

        if (uint32_t run = RunMediaJob(*sequence, *requests.front(), connect); run != 0) {
            COMLIB_LOG('e', run, "fail sequence start");
            return end(run);
        }
        uint32_t polls = 0;
        std::chrono::milliseconds interval{0};
        // Unlike the single-media exports, which use the fixed defaults, this one takes the number
        // of polls and their distance from the connect record. The zeros above are only starting
        // values for this call to replace.
        PollSettings(connect, &polls, &interval);
        uint32_t status = 0;
        const uint32_t waited =
            CJobCompletion(connect, description, requests.front()->GetJobId()).Wait(&status, polls, interval);
        return end(ListResult(waited, status));
    });
}

TVL_C_EXPORT void MediaSetClockForTesting(platform::Clock* clock)
{
    core::SetClockForTesting(clock);
}

// Firmware sending: one print job whose body is the firmware file, handed
// to the transport by its path.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"
#include "src/ulvoseq/sequence.h"

namespace {

// Stands in when the caller passes 0 as maxMemory; another value goes to setAppDataPath unchanged.
constexpr uint32_t kDefaultMemory = 0xA00000;  // 10 MiB
constexpr int32_t kSendDataOperation = 8;

// The file's size, or 0 when it cannot be examined or is 2 GiB or more.
uint32_t FileSize(const char* path)
{
    struct stat info {};
    // The upper bound is 2147483647, the largest signed 32-bit value, so the cast below cannot cut
    // the size. The caller cannot tell an empty file from a missing or oversized one, since all
    // give 0.
    if (stat(path, &info) != 0 || info.st_size < 0 || info.st_size > 0x7FFFFFFF) return 0;
    return static_cast<uint32_t>(info.st_size);
}

// Checks the file, builds the job parameters, then the body request with path, format and size,
// and sends it with startAll. A failing check or addParam call logs and returns at once, so
// nothing is sent after one.
uint32_t UpdateFirmware(const PrinterConnectInfo* connect, const char* filePath,
                        const ProgressCallbackInfo* callbackInfo, const char* jobName, uint32_t maxMemory)
{
    if (connect == nullptr || filePath == nullptr) {
        COMLIB_LOG('e', resultcode::kNullArgument, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    // The code logged below is read from errno, so an older value is cleared before access can set
    // a new one.
    errno = 0;
    if (access(filePath, R_OK) != 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(errno), "Failed to access read. (%s)", filePath);
        return resultcode::kWriteNoFolder;
    }
    const uint32_t size = FileSize(filePath);
    if (size == 0) {
        COMLIB_LOG('e', resultcode::kValueMissing, "Invalid file. size is 0");
        return resultcode::kValueMissing;
    }
    COMLIB_LOG('i', 0, "PPUpdateFirmware start (pFilePath = %s, pCallbackInfo = 0x%x, pJobName = %s, maxMemory = %u)",
               filePath, static_cast<unsigned>(reinterpret_cast<uintptr_t>(callbackInfo)),
               jobName != nullptr ? jobName : "NULL", maxMemory);

    // The nothrow form gives null when memory runs out, which the check below turns into kFailure.
    // The unique_ptr frees the sequence on each early return.
    std::unique_ptr<CJobSeq> sequence(new (std::nothrow) CJobSeq(0, false));
    if (!sequence) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to generate sequence.");
        return resultcode::kFailure;
    }
    sequence->AddJobParameter(node_t("ulvo:job_execution_mode", "not_store"));
    sequence->AddJobParameter(node_t("ulvo:job_execution_timing", "wait_script_end"));
    sequence->AddJobParameter(node_t("ulvo:jobname", jobName != nullptr ? jobName : "Firmware", true));
    if (callbackInfo != nullptr) sequence->SetBodyProgress(callbackInfo, 0);

    CSimpleRequest body("print", kSendDataOperation, sequence->GetJobDescription(), kPhaseBody);
    if (!body.setAppDataPath(filePath, maxMemory != 0 ? maxMemory : kDefaultMemory)) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to setAppDataPath(pFilePath=%s, memSize=%u)", filePath,
                   maxMemory);
        return resultcode::kFailure;
    }
    if (!body.addParam("ulvo:format", "system_binary")) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to addParam(%s=%s)", "ulvo:format", "system_binary");
        return resultcode::kFailure;
    }
    // The largest size FileSize lets through, 2147483647, has 10 digits and needs 11 bytes with
    // its terminator, so 16 are enough.
    char sizeText[16];
    if (std::snprintf(sizeText, sizeof sizeText, "%u", size) <= 0) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to convert to string(%u)", size);
        return resultcode::kFailure;
    }
    if (!body.addParam("ulvo:datasize", sizeText)) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to addParam(%s=%s)", "ulvo:datasize", sizeText);
        return resultcode::kFailure;
    }
    if (!body.addParam("ulvo:continue", "OFF")) {
        COMLIB_LOG('e', resultcode::kFailure, "Failed to addParam(%s=%s)", "ulvo:continue", "OFF");
        return resultcode::kFailure;
    }

    CResponseFilter filter;
    const uint32_t result = sequence->startAll(&body, connect, &filter);
    // Destroys the sequence before the end is logged and while body and filter, whose addresses
    // startAll was given, still exist. At the closing brace they would go first, being declared
    // later.
    sequence.reset();
    COMLIB_LOG('i', result, "PPUpdateFirmware end (result = %lu)", static_cast<unsigned long>(result));
    return result;
}

}  // namespace

uint32_t PPUpdateFirmware(const PrinterConnectInfo* connect, const char* filePath,
                          const ProgressCallbackInfo* callbackInfo, const char* jobName, uint32_t maxMemory)
{
    // The lambda captures the parameters by reference, so Guarded must run it before this function
    // returns.
    return core::Guarded([&] { return UpdateFirmware(connect, filePath, callbackInfo, jobName, maxMemory); });
}

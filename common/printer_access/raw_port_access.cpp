/*
 * Sends a job file to a printer port through a port library loaded at run time. SendPrintFile()
 * picks an access object by port type, loads its library, opens the port, reads the whole file
 * into memory and hands it to Write(), which cuts it into chunks for the port's own WriteCore().
 * Initialize() must succeed before Open(), and Open() before a write, because each step uses the
 * function pointers or the handle set by the one before. The connector's stop flags reach the
 * write loops through a query set before Open().
 */
#include "common/printer_access/raw_port_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/foundation/app_log.h"
#include "common/foundation/program_libraries.h"

namespace {

template <class F>
bool Resolve(platform::DynamicLibrary& library, const char* name, F*& out)
{
    out = library.Function<F>(name);
    if (out == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "GetProcAddress() failed. ProcName[%s]", name);
        return false;
    }
    return true;
}

// A fresh chunk buffer; null when memory runs out.
std::unique_ptr<uint8_t[]> NewChunkBuffer()
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kRawChunkSize]);
}

}  // namespace

// ---------------------------------------------------------------- base

int CPrinterAccess::Write(const uint8_t* data, uint32_t size)
{
    const uint32_t maxWrite = GetMaxWriteSize();
    if (data == nullptr || maxWrite == 0 || size == 0) return kAccessInvalid;
    // Rounds up, so a short tail gets its own chunk: 150000 bytes at 65536 give 215535 / 65536 = 3
    // chunks of 65536, 65536 and 18928 bytes. maxWrite is the divisor, hence the zero check above.
    const uint32_t chunks = (size + maxWrite - 1) / maxWrite;
    uint32_t remaining = size;
    for (uint32_t index = 0; index < chunks; ++index) {
        std::unique_ptr<uint8_t[]> buffer = NewChunkBuffer();
        if (!buffer) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "new BYTE[] failed.");
            return kAccessNoMemory;
        }
        const uint32_t length = remaining > maxWrite ? maxWrite : remaining;
        // The buffer holds kRawChunkSize bytes whatever GetMaxWriteSize() answers; an override
        // with a larger limit fails here instead of overrunning the copy.
        if (length > kRawChunkSize) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "memcpy_s() failed. numberOfElements[%u] count[%u]", kRawChunkSize, length);
            return kAccessFailed;
        }
        std::memcpy(buffer.get(), data + static_cast<size_t>(index) * maxWrite, length);
        const int result = WriteCore(buffer.get(), length, index + 1 < chunks);
        if (result == kAccessTimeout) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "WriteCore() failed TimeOut.");
            return result;
        }
        if (result != kAccessOk) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "WriteCore() failed.");
            return result;
        }
        if (remaining > maxWrite) remaining -= maxWrite;
    }
    return kAccessOk;
}

// ---------------------------------------------------------------- network

CPrinterAccessNetwork::~CPrinterAccessNetwork()
{
    // close_ is null when Initialize() did not get as far as resolving it. The library member
    // belongs to the base class and is destroyed after this body, so the pointer can still be
    // called here.
    if (handle_ != nullptr && close_ != nullptr) close_(handle_);
    handle_ = nullptr;
}

bool CPrinterAccessNetwork::Initialize()
{
    library_ = LoadProgramLibrary(kNetworkPortLibraryName);
    if (!library_.IsLoaded()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "LoadLibraryW() failed.");
        return false;
    }
    // Stops at the first missing function, so the log names that one. The stop function is
    // optional and is looked up in Open() instead.
    return Resolve(library_, "pu2Open", open_) && Resolve(library_, "pu2Close", close_) &&
           Resolve(library_, "pu2SetIF", setIf_) && Resolve(library_, "pu2SetIP", setIp_) &&
           Resolve(library_, "pu2SetPrinterName", setPrinterName_) && Resolve(library_, "pu2SetUrl", setUrl_) &&
           Resolve(library_, "pu2SetTimeout", setTimeout_) &&
           Resolve(library_, "pu2SetMasterPortOption", setMasterPortOption_) && Resolve(library_, "pu2Write", write_);
}

// Creates a handle, then sets interface, address and URL on it; both parameters are ignored. A
// failure after the first step leaves handle_ set, and CloseOnExit in SendPrintFile() or the
// destructor releases it.
int CPrinterAccessNetwork::Open(int, int)
{
    handle_ = open_();
    if (handle_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_Func_pu2Open() failed.");
        return kAccessFailed;
    }
    if (setIf_(handle_, PU2_IF_HTTP) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_Func_pu2SetIF() failed. ifType[%d]", PU2_IF_HTTP);
        return kAccessFailed;
    }
    if (int result = setIp_(handle_, portName_.c_str()); result != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_Func_pu2SetIP() failed. portName[%s]", portName_.c_str());
        return result == PU2_E_ADDRESS ? kAccessInvalid : kAccessFailed;
    }
    if (setUrl_(handle_, kRawPortUrl) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "m_Func_pu2SetUrl() failed. URLtype[%s]", kRawPortUrl);
        return kAccessFailed;
    }
    // A port library without it leaves a write to a silent printer to its
    // own time-outs.
    if (auto* setStop = library_.Function<decltype(pu2SetStop)>("pu2SetStop"); setStop != nullptr && stopQuery_)
        setStop(handle_, stopQuery_, stopContext_);
    return kAccessOk;
}

// Zero means success for this library, the reverse of the USB one. handle_ is cleared on success,
// so that the destructor does not close it again.
bool CPrinterAccessNetwork::Close()
{
    if (close_ == nullptr || close_(handle_) != 0) return false;
    handle_ = nullptr;
    return true;
}

bool CPrinterAccessNetwork::InputPrime()
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "CPrinterAccessNetwork::InputPrime() called.");
    return true;
}

int CPrinterAccessNetwork::WriteCore(const uint8_t* chunk, uint32_t length, bool moreFollows)
{
    if (chunk == nullptr || length > kRawChunkSize) return kAccessInvalid;
    std::unique_ptr<uint8_t[]> buffer = NewChunkBuffer();
    if (!buffer) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "new unsigned char[] falied.");
        return kAccessNoMemory;
    }
    std::memcpy(buffer.get(), chunk, length);
    if (StopAsked()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "write stopped. ULVOdataSize[%u]", length);
        return kAccessFailed;
    }
    // Seconds: a printer busy printing may take nothing for minutes; the
    // stop query ends the wait sooner when the worker asks.
    setTimeout_(handle_, PU2_TIMEOUT_SEND, 600);
    setTimeout_(handle_, PU2_TIMEOUT_RECEIVE, 600);
    // Turns the library's codes into access results. SendPrintFile() reports kAccessTimeout
    // separately, while the other failures all end as CONNECT_ERR_RAW_WRITE.
    switch (write_(handle_, buffer.get(), length, moreFollows ? 1 : 0)) {
    case 0: return kAccessOk;
    case -13:
    case -10:
    case -3: return kAccessNetworkProtocol;
    case -11: return kAccessTimeout;
    case -8:
    case -7: return kAccessNetworkWrite;
    default: return kAccessFailed;
    }
}

// ---------------------------------------------------------------- USB

CPrinterAccessUSB::~CPrinterAccessUSB()
{
    if (handle_ != nullptr && close_ != nullptr) close_(handle_);
    handle_ = nullptr;
}

bool CPrinterAccessUSB::Initialize()
{
    library_ = LoadProgramLibrary(kUsbPortLibraryName);
    if (!library_.IsLoaded()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "LoadLibraryW() failed.");
        return false;
    }
    return Resolve(library_, "puOpen", open_) && Resolve(library_, "puOpenPort", openPort_) &&
           Resolve(library_, "puClose", close_) && Resolve(library_, "puWrite", write_) &&
           Resolve(library_, "puInputPrime", inputPrime_);
}

int CPrinterAccessUSB::Open(int, int)
{
    // The port name goes to the port library as it is: every text here is
    // UTF-8 already.
    errno = 0;
    handle_ = openPort_(portName_.c_str(), 0);
    if (handle_ == nullptr) {
        // Saved before logging, which may itself change errno.
        const int error = errno;
        TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(error), "m_Func_PuOpenPort() failed.");
        // SendPrintFile() raises its busy flag for this result; the other open failures look alike
        // to its caller.
        if (error == PU_ERROR_PORT_IN_USE) return kAccessPortInUse;
        if (error == PU_ERROR_NO_DEVICE) return kAccessUsbNoDevice;
        return kAccessFailed;
    }
    if (auto* setStop = library_.Function<decltype(puSetStop)>("puSetStop"); setStop != nullptr && stopQuery_)
        setStop(handle_, stopQuery_, stopContext_);
    return kAccessOk;
}

bool CPrinterAccessUSB::Close()
{
    // This library answers non-zero for success and zero for failure.
    if (close_ == nullptr || close_(handle_) == 0) return false;
    handle_ = nullptr;
    return true;
}

bool CPrinterAccessUSB::InputPrime()
{
    return inputPrime_ != nullptr && inputPrime_(handle_) != 0;
}

// Writes one chunk, repeating until all its bytes are taken, the port fails, a stop is asked for
// or the busy limits run out. The flag for further chunks is not used on USB.
int CPrinterAccessUSB::WriteCore(const uint8_t* chunk, uint32_t length, bool)
{
    if (chunk == nullptr) return kAccessInvalid;
    std::unique_ptr<uint8_t[]> buffer = NewChunkBuffer();
    if (!buffer) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "new BYTE[] falied.");
        return kAccessNoMemory;
    }
    if (length > kRawChunkSize) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "memcpy_s() failed.");
        return kAccessFailed;
    }
    std::memcpy(buffer.get(), chunk, length);
    uint32_t written = 0;
    int repeats = 0;
    // Taken anew for each chunk, as is repeats, while busyTotal_ is a member and adds up over all
    // chunks of the file.
    const platform::Clock::SteadyTime start = clock_.Now();
    while (true) {
        if (StopAsked()) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "write cancelled. ULVOdataSize[%u] writeSize[%u]", length, written);
            return kAccessFailed;
        }
        uint32_t count = 0;
        // Cleared so that the test after a failed write sees this call's error and not an older
        // one.
        errno = 0;
        // The port may take a part: if 16384 of 65536 bytes went out, the next round starts at
        // offset 16384 and asks for 49152.
        if (write_(handle_, buffer.get() + written, length - written, &count, kUsbWriteTimeoutMs) != 0) {
            written += count;
            if (written == length) return kAccessOk;
            // Must end here: length - written is unsigned and would wrap to a huge count in the
            // next round.
            if (written > length) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "illegal writeSize. ULVOdataSize[%u] writeSize[%u]", length, written);
                return kAccessFailed;
            }
            TVL_APP_LOG(APP_LOG_DEBUG, 0, "write continue. ULVOdataSize[%u] writeSize[%u]", length, written);
            continue;
        }
        if (errno != PU_ERROR_BUSY) {
            TVL_APP_LOG(APP_LOG_ERROR, static_cast<unsigned>(errno), "m_Func_PuWrite() failed.");
            return kAccessFailed;
        }
        // A port that stays busy is given up on, as a time-out.
        busyTotal_ += std::chrono::milliseconds(kUsbWriteTimeoutMs);
        // Each busy answer counts as a full 15000 ms. With the default limits the 40th one in a
        // file brings busyTotal_ to 600000 ms, which is maxTotal, so it ends the write before
        // repeats can exceed 40. The clock test covers calls that take longer than their time-out.
        if (++repeats > limits_.maxRepeats || clock_.Now() - start >= limits_.maxTotal ||
            busyTotal_ >= limits_.maxTotal) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "port stays busy. repeats[%d]", repeats);
            return kAccessTimeout;
        }
    }
}

// ---------------------------------------------------------------- connector

int CQunmpuConnector::Stopped(void* connector)
{
    // Called by the access object and, where supported, by the port library during its waits. It
    // reads two atomics, so another thread may set either one; the worker's flag may be absent.
    const auto* self = static_cast<const CQunmpuConnector*>(connector);
    return self->cancel_.load() || (self->stop_ != nullptr && self->stop_->load()) ? 1 : 0;
}

std::unique_ptr<CPrinterAccess> CQunmpuConnector::CreateAccess()
{
    const int portType = static_cast<int>(info_.portTypeWord & PORT_TYPE_MASK);
    // strnlen keeps the read inside the array when the address fills it without a terminating
    // zero.
    std::string address(info_.address, strnlen(info_.address, sizeof info_.address));
    std::unique_ptr<CPrinterAccess> access;
    switch (portType) {
    case PORT_TYPE_IPV4:
    case PORT_TYPE_IPV6: access = std::make_unique<CPrinterAccessNetwork>(address, info_.value3); break;
    case PORT_TYPE_USB: access = std::make_unique<CPrinterAccessUSB>(address, info_.value3, clock_, limits_); break;
    default: TVL_APP_LOG(APP_LOG_ERROR, 0, "portType is invalid. portType[%d]", portType); return nullptr;
    }
    // Hands out a bare pointer to this connector, so the connector must outlive the access object.
    access->SetStopQuery(&CQunmpuConnector::Stopped, this);
    return access;
}

bool CQunmpuConnector::ReadBinaryData(const std::string& path, uint8_t* buffer, uint32_t* size)
{
    if (size == nullptr) return false;
    struct stat status {};
    // Directories, devices and files whose size does not fit 32 bits are refused, as sizes are
    // passed on as uint32_t.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > UINT32_MAX) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    const auto fileSize = static_cast<uint32_t>(status.st_size);
    if (buffer == nullptr) {
        *size = fileSize;
        return true;
    }
    // Fails when the file has grown since the size was asked for, as the caller's buffer was made
    // for the old size.
    if (*size < fileSize) return false;
    return std::fread(buffer, 1, fileSize, file.get()) == fileSize;
}

CONNECT_STATUS CQunmpuConnector::SendPrintFile(const std::string& path, bool* portBusy)
{
    const int portType = static_cast<int>(info_.portTypeWord & PORT_TYPE_MASK);
    std::unique_ptr<CPrinterAccess> access = CreateAccess();
    if (!access) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "new CPrinterAccess failed. portType[%d]", portType);
        return CONNECT_ERR_PARAMETER;
    }
    // The port is closed, the buffer freed and the library unloaded on every
    // path out.
    struct CloseOnExit {
        // The guard is declared after access and so destroyed before it: the port is closed while
        // the object and its library still exist.
        CPrinterAccess& access;
        ~CloseOnExit()
        {
            if (access.GetHandle() != nullptr) access.Close();
        }
    } closer{*access};
    if (!access->Initialize()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "CPrinterAccess::Initialize failed. portType[%d]", portType);
        return CONNECT_ERR_PARAMETER;
    }
    if (access->GetHandle() == nullptr) {
        if (int opened = access->Open(0, 0); opened != kAccessOk) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "CPrinterAccess::Open() faield.");
            // The flag is set but not cleared here, so the caller has to start it as false.
            if (opened == kAccessPortInUse && portBusy != nullptr) *portBusy = true;
            return CONNECT_ERR_PARAMETER;
        }
    }
    uint32_t size = 0;
    // The first call passes no buffer and gets the size alone; an empty file is refused as a
    // parameter error.
    if (!ReadBinaryData(path, nullptr, &size) || size == 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "writeDataSize is 0.");
        return CONNECT_ERR_PARAMETER;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "new printFileData failed.");
        return CONNECT_ERR_PARAMETER;
    }
    if (!ReadBinaryData(path, data.get(), &size)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "ReadBinaryData failed.");
        return CONNECT_ERR_PARAMETER;
    }
    const int written = access->Write(data.get(), size);
    if (written == kAccessTimeout) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "CPrinterAccess::Write() faield TimeOut.");
        return CONNECT_ERR_RAW_WRITE_TIMEOUT;
    }
    if (written != kAccessOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "CPrinterAccess::Write() faield.");
        return CONNECT_ERR_RAW_WRITE;
    }
    return CONNECT_OK;
}

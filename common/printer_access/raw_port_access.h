#pragma once

// Raw print data (a job file of the print-job generator) written straight
// to the printer's port through the port libraries: qunmpu2 for network
// ports, qunmpu for USB ports. One access object lives for one file.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/printer_access/connect_status.h"
#include "outside/mpu/qunmpu.h"
#include "platform/clock.h"
#include "platform/module_loader.h"
#include "src/shared/printer_connect_info.h"

// Results of the access classes.
enum : int {
    kAccessOk = 0,
    kAccessPortInUse = 1,
    kAccessTimeout = 2,
    kAccessNetworkWrite = 3,
    kAccessInvalid = 4,
    kAccessNoMemory = 5,
    kAccessFailed = 6,
    kAccessUsbNoDevice = 7,
    kAccessNetworkProtocol = 8,
};

inline constexpr uint32_t kRawChunkSize = 0x10000;
inline constexpr const char* kRawPortUrl = "/oxlen/wq/command2/port4";
inline constexpr uint32_t kUsbWriteTimeoutMs = 15000;

// How long a USB port that keeps answering "busy" is written to again: at
// most this many repeats of one write, and at most this long per file.
struct UsbRetryLimits {
    int maxRepeats = 40;
    std::chrono::milliseconds maxTotal{std::chrono::minutes(10)};
};

class CPrinterAccess {
public:
    CPrinterAccess(std::string portName, int32_t portInfo) : portName_(std::move(portName)), portInfo_(portInfo) {}
    virtual ~CPrinterAccess() = default;
    CPrinterAccess(const CPrinterAccess&) = delete;
    CPrinterAccess& operator=(const CPrinterAccess&) = delete;

    virtual bool Initialize() = 0;
    virtual int Open(int reserved1, int reserved2) = 0;
    // Writes `size` bytes in chunks of GetMaxWriteSize().
    virtual int Write(const uint8_t* data, uint32_t size);
    virtual bool Close() = 0;
    virtual void* GetHandle() const { return handle_; }
    virtual void SetHandle(void* handle) { handle_ = handle; }
    virtual bool InputPrime() = 0;
    virtual int WriteCore(const uint8_t* chunk, uint32_t length, bool moreFollows) = 0;
    virtual uint32_t GetMaxWriteSize() const { return kRawChunkSize; }

    const std::string& GetPortName() const { return portName_; }
    int32_t GetPortInfo() const { return portInfo_; }
    // Asked before every chunk and, where the port library offers it,
    // throughout its waits: non-zero stops the file (a failed write). Set
    // before Open.
    void SetStopQuery(PU_STOP_QUERY query, void* context)
    {
        stopQuery_ = query;
        stopContext_ = context;
    }

protected:
    bool StopAsked() const { return stopQuery_ != nullptr && stopQuery_(stopContext_) != 0; }

    std::string portName_;
    int32_t portInfo_ = 0;
    platform::DynamicLibrary library_;
    void* handle_ = nullptr;
    PU_STOP_QUERY stopQuery_ = nullptr;
    void* stopContext_ = nullptr;
};

class CPrinterAccessNetwork : public CPrinterAccess {
public:
    using CPrinterAccess::CPrinterAccess;
    ~CPrinterAccessNetwork() override;

    bool Initialize() override;
    int Open(int reserved1, int reserved2) override;
    bool Close() override;
    bool InputPrime() override;
    int WriteCore(const uint8_t* chunk, uint32_t length, bool moreFollows) override;

private:
    decltype(pu2Open)* open_ = nullptr;
    decltype(pu2Close)* close_ = nullptr;
    decltype(pu2SetIF)* setIf_ = nullptr;
    decltype(pu2SetIP)* setIp_ = nullptr;
    decltype(pu2SetPrinterName)* setPrinterName_ = nullptr;
    decltype(pu2SetUrl)* setUrl_ = nullptr;
    decltype(pu2SetTimeout)* setTimeout_ = nullptr;
    decltype(pu2SetMasterPortOption)* setMasterPortOption_ = nullptr;
    decltype(pu2Write)* write_ = nullptr;
};

class CPrinterAccessUSB : public CPrinterAccess {
public:
    CPrinterAccessUSB(std::string portName, int32_t portInfo, platform::Clock& clock = platform::SystemClock(),
                      UsbRetryLimits limits = {})
        : CPrinterAccess(std::move(portName), portInfo), clock_(clock), limits_(limits)
    {
    }
    ~CPrinterAccessUSB() override;

    bool Initialize() override;
    int Open(int reserved1, int reserved2) override;
    bool Close() override;
    bool InputPrime() override;
    int WriteCore(const uint8_t* chunk, uint32_t length, bool moreFollows) override;

private:
    platform::Clock& clock_;
    UsbRetryLimits limits_;
    std::chrono::milliseconds busyTotal_{0};

    decltype(puOpen)* open_ = nullptr;
    decltype(puOpenPort)* openPort_ = nullptr;
    decltype(puClose)* close_ = nullptr;
    decltype(puWrite)* write_ = nullptr;
    decltype(puInputPrime)* inputPrime_ = nullptr;
};

class CQunmpuConnector {
public:
    // `stop` (may be null, not owned) is the worker's flag: set, it ends the
    // file being sent soon after, as a failed write.
    explicit CQunmpuConnector(const PrinterConnectInfo& info, platform::Clock& clock = platform::SystemClock(),
                              UsbRetryLimits limits = {}, const std::atomic<bool>* stop = nullptr)
        : info_(info), clock_(clock), limits_(limits), stop_(stop)
    {
    }

    // Network access for port types 1 and 2, USB for 3; null otherwise.
    std::unique_ptr<CPrinterAccess> CreateAccess();
    // With a null buffer: the file's size into *size. With a buffer: reads
    // the whole file when *size holds it.
    static bool ReadBinaryData(const std::string& path, uint8_t* buffer, uint32_t* size);
    // 0, 26 (write failed), 31 (write timed out) or 40.
    CONNECT_STATUS SendPrintFile(const std::string& path, bool* portBusy);
    // Stops the file being sent (any thread).
    void Cancel() { cancel_ = true; }

private:
    static int Stopped(void* connector);

    PrinterConnectInfo info_;
    platform::Clock& clock_;
    UsbRetryLimits limits_;
    std::atomic<bool> cancel_{false};
    const std::atomic<bool>* stop_ = nullptr;
};

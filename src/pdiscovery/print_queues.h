#pragma once

// The local print queues with the driver each one uses and that driver's
// version, from a queue source: CUPS on this system, a fixed list in tests.
//
// CUPS has no driver versions. What a version-4 driver stands for, a
// printer driven through its own standard protocol without a model driver,
// is a driverless queue there: its make-and-model says "driverless" or "IPP
// Everywhere", and its driver counts as version 4; every other driver as
// version 3. A CUPS queue's port is its device URI.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdiscovery {

struct InstalledDriver {
    std::string name;
    uint32_t version = 0;
};

struct LocalQueue {
    std::string printerName;
    std::string driverName;
    std::string portName;  // the queue's port list (CUPS: the device URI)
};

class PrintQueueSource {
public:
    virtual ~PrintQueueSource() = default;
    // False with a system or spooler error code when the list cannot be had.
    virtual bool Drivers(std::vector<InstalledDriver>& out, uint32_t& error) = 0;
    virtual bool Queues(std::vector<LocalQueue>& out, uint32_t& error) = 0;
};

// The local queues of the CUPS scheduler that the client library reaches.
std::unique_ptr<PrintQueueSource> MakeCupsQueueSource();

class CDriverInfo {
public:
    virtual ~CDriverInfo() = default;

    std::string driverName;
    std::string printerName;
    std::string portName;
    uint32_t driverVersion = 0;  // of the installed driver of that name; 0 when none
};

class CDriverDiscovery {
public:
    explicit CDriverDiscovery(PrintQueueSource& source) : source_(source) {}
    virtual ~CDriverDiscovery() = default;

    // One entry per local queue in the source's order; failures give empty
    // lists.
    std::vector<CDriverInfo> Discover();

private:
    PrintQueueSource& source_;
};

}  // namespace pdiscovery

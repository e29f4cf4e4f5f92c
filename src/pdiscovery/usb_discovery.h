#pragma once

// The USB back-end: the USB printers present that speak ULVO, each marked
// when a local queue on its port uses a version-4 driver, reported in one
// callback.

#include <filesystem>
#include <functional>
#include <memory>

#include "src/pdiscovery/print_queues.h"
#include "src/pdiscovery/search_context.h"
#include "src/pdiscovery/usb_printers.h"

namespace pdiscovery {

struct UsbEnvironment {
    std::filesystem::path sysfsRoot = kSystemSysfsRoot;
    std::function<std::unique_ptr<PrintQueueSource>()> queues = &MakeCupsQueueSource;
};

class CUsbDiscovery final : public IBaseDiscovery {
public:
    explicit CUsbDiscovery(UsbEnvironment environment = {}) : environment_(std::move(environment)) {}

    void search(SearchThreadContext* context) override;
    // A USB search is short and runs to its end.
    void cancel() override {}

private:
    UsbEnvironment environment_;
};

}  // namespace pdiscovery

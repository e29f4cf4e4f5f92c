// The local print queues of the CUPS scheduler, asked once per source with
// one CUPS-Get-Printers request.

#include <cups/cups.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "src/pdiscovery/print_queues.h"

namespace pdiscovery {

namespace {

// What CUPS can tell of a queue's driver: a driverless queue (the printer
// driven by its own standard protocol, as a version-4 driver drives it)
// or a queue with a driver of its own.
constexpr uint32_t kDriverlessVersion = 4;
constexpr uint32_t kDriverVersion = 3;

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && lower(text[at + i]) == lower(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

// CUPS names a driverless queue's model after the way it drives it.
uint32_t DriverVersionOf(const std::string& makeAndModel)
{
    return ContainsNoCase(makeAndModel, "driverless") || ContainsNoCase(makeAndModel, "IPP Everywhere")
               ? kDriverlessVersion
               : kDriverVersion;
}

class CupsQueueSource final : public PrintQueueSource {
public:
    bool Drivers(std::vector<InstalledDriver>& out, uint32_t& error) override
    {
        if (!Fetch(error)) return false;
        out.clear();
        for (const LocalQueue& queue : *queues_) {
            if (queue.driverName.empty()) continue;
            bool known = false;
            for (const InstalledDriver& driver : out) known = known || driver.name == queue.driverName;
            if (!known) out.push_back({queue.driverName, DriverVersionOf(queue.driverName)});
        }
        return true;
    }

    bool Queues(std::vector<LocalQueue>& out, uint32_t& error) override
    {
        if (!Fetch(error)) return false;
        out = *queues_;
        return true;
    }

private:
    bool Fetch(uint32_t& error)
    {
        if (queues_) return true;
        static const char* const kAttributes[] = {"printer-name", "printer-make-and-model", "device-uri",
                                                  "printer-type"};
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
        // Remote queues and classes are not this machine's printers.
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                      CUPS_PRINTER_REMOTE | CUPS_PRINTER_CLASS);
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        // A scheduler without queues answers "not found": no queues, no
        // failure.
        const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
        if (status == IPP_STATUS_ERROR_NOT_FOUND) {
            ippDelete(response);
            queues_.emplace();
            return true;
        }
        if (response == nullptr || status > IPP_STATUS_OK_CONFLICTING) {
            error = static_cast<uint32_t>(cupsLastError());
            ippDelete(response);
            return false;
        }
        std::vector<LocalQueue> queues;
        LocalQueue current;
        bool inPrinter = false;
        auto flush = [&] {
            if (inPrinter && !current.printerName.empty()) queues.push_back(current);
            current = LocalQueue();
            inPrinter = false;
        };
        for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
             attribute = ippNextAttribute(response)) {
            if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || ippGetName(attribute) == nullptr) {
                flush();
                continue;
            }
            inPrinter = true;
            const std::string name = ippGetName(attribute);
            const char* value = ippGetString(attribute, 0, nullptr);
            if (value == nullptr) continue;
            if (name == "printer-name") current.printerName = value;
            else if (name == "printer-make-and-model") current.driverName = value;
            else if (name == "device-uri") current.portName = value;
        }
        flush();
        ippDelete(response);
        queues_ = std::move(queues);
        return true;
    }

    std::optional<std::vector<LocalQueue>> queues_;
};

}  // namespace

std::unique_ptr<PrintQueueSource> MakeCupsQueueSource()
{
    return std::make_unique<CupsQueueSource>();
}

}  // namespace pdiscovery

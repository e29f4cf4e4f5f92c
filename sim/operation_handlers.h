#pragma once

// The printer's answers, one handler per ULVO operation, all in
// operation_handlers.cpp's table. A handler reads the request and the
// printer's state (under the printer's lock) and fills the reply; the
// server turns the reply into the answer message, applying any fault.

#include <string>
#include <string_view>
#include <vector>

#include "outside/transport/wire_document.h"
#include "sim/printer_state.h"

namespace sim {

struct Request {
    ulvowire::Document document;  // service, operation, parameters
    std::string data;             // application data that came with it

    // Set by a "complete" fault for the end of a job.
    std::string completion = "success";
    int completionPolls = 0;
    bool completionSet = false;

    // The link it came over, as the printer's capability names it:
    // "network0" or "usb".
    std::string transport = "network0";

    const std::string& Service() const { return document.service; }
    const std::string& Operation() const { return document.operation; }
    // The first parameter of that name, or null.
    const Element* Param(std::string_view name) const;
    std::string ParamValue(std::string_view name) const;
};

struct Reply {
    std::string response = "OK";      // "ulvo:response"
    bool hasDetail = false;
    std::string detail;                // "ulvo:response_detail" when hasDetail
    std::vector<Element> elements;     // after the response elements
    std::string data;                  // application data of the answer
    // Status reports the printer sends (202) before the answer, each one
    // document's elements.
    std::vector<std::vector<Element>> reports;

    void Ng(std::string text)
    {
        response = "NG";
        hasDetail = true;
        detail = std::move(text);
        elements.clear();
        data.clear();
    }
    // The answer's elements as they go on the wire.
    std::vector<Element> AnswerElements() const;
};

// Runs the handler of the request's operation; unknown services and
// operations are answered NG as a printer does.
void Dispatch(Printer& printer, const Request& request, Reply& reply);

// The elements of a status answer (status file and job list), for status
// reports the server sends on its own.
std::vector<Element> StatusElements(Printer& printer);

// The open job (or resource) a body request names by "ulvo:jobID",
// counting the body; null with the NG set when there is none.
Job* BodyJob(Printer& printer, const Request& request, Reply& reply);

}  // namespace sim

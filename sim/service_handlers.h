#pragma once

// The print and maintenance services of the simulated printer: the job
// queue of the state folder, firmware jobs, the maintenance capabilities and
// test prints that take their time. Handlers run under the printer's lock,
// like those of operation_handlers.cpp.

#include <vector>

#include "sim/operation_handlers.h"

namespace sim {

// The jobs of "jobs.xml" that a print status query asks for (by "jobID" of its
// "ulvo:jobinfo" and "ulvo:jobcompletion_info" parameters), or all of them
// when it names none.
void AppendStoredJobs(Printer& printer, const Request& request, std::vector<Element>& out);

// print GetJobIDList: the queued jobs of "jobs.xml".
void PrintGetJobIdList(Printer& printer, const Request& request, Reply& reply);
// maintenance GetCapability: "maintenance_capability.xml".
void MaintenanceGetCapability(Printer& printer, const Request& request, Reply& reply);
// device GetCapability: "device_capability.xml" (offered services, MAC
// addresses, head-height names).
void DeviceGetCapability(Printer& printer, const Request& request, Reply& reply);
// maintenance TestPrint: the pattern the open job prints.
void MaintenanceTestPrint(Printer& printer, const Request& request, Reply& reply);

// Firmware a print job sends is taken and not kept.
bool IsFirmware(const Request& request);
// The end of a test-print job: it goes on printing for a while, or, where
// the printer answers EndJob only after the print, reports its progress
// before that answer.
void FinishTestPrint(Printer& printer, const Request& request, Job& job, Reply& reply);

}  // namespace sim

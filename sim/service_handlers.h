#pragma once

// The print, maintenance and media services of the simulated printer: the
// job queue of the state folder, firmware jobs, the maintenance capabilities
// and test prints that take their time, and the media database that media
// jobs change. Handlers run under the printer's lock, like those of
// operation_handlers.cpp.

#include <vector>

#include "sim/operation_handlers.h"

namespace sim {

// The jobs of "jobs.xml" that a print status query asks for (by "jobID" of its
// "ulvo:jobinfo" and "ulvo:jobcompletion_info" parameters), or all of them
// when it names none.
void AppendStoredJobs(Printer& printer, const Request& request, std::vector<Element>& out);
// Whether every job a status query names by "jobID" stands in the answer's
// job elements; a printer that does not know one says so ("IllegalJobID"
// beside its OK), so that the host does not wait for it to appear.
bool NamesEveryRequestedJob(const Request& request, const std::vector<Element>& answer);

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

// media GetCapability: the capability answer, or the kind "ulvo:format"
// names: the POP header ("ulvo:temp_buffer" ON: the temporary buffer's;
// NG NotFoundFile without one) or the media information.
void MediaGetCapability(Printer& printer, const Request& request, Reply& reply);
// A media status query that names "ulvo:calibration_info" gets the
// calibration state.
void AppendMediaStatus(Printer& printer, const Request& request, std::vector<Element>& out);
// media SendData: the data is kept under "received" like any job's; a
// MiniPOP archive or a POP header is also held by the job until UpdateData
// commits it. Data that differs from its "ulvo:datasize", a media key that
// is no plain name or a POP header that cannot be read: NG ParameterError.
void MediaSendData(Printer& printer, const Request& request, Reply& reply);
// media UpdateData: commits what the job sent so far to the database.
void MediaUpdateData(Printer& printer, const Request& request, Reply& reply);
// media ReceiveData: "resources/<format>" when the state folder has it,
// else the kind from the media database; NG NotFoundFile when neither has it.
void MediaReceiveData(Printer& printer, const Request& request, Reply& reply);
// The end of a media job: what it did not commit goes to the temporary
// buffer; after a commit, media the POP header no longer lists are dropped.
void FinishMediaJob(Printer& printer, Job& job);

}  // namespace sim

#include "sim/service_handlers.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/profile.h"

namespace sim {

namespace {

constexpr int kDefaultTestPrintPolls = 3;

const std::string* Attribute(const Element& element, const std::string& name)
{
    for (const auto& [key, value] : element.attributes)
        if (key == name) return &value;
    return nullptr;
}

// The job ids a status query names in its job parameters.
std::set<std::string> RequestedJobIds(const Request& request)
{
    std::set<std::string> ids;
    for (const Element& param : request.document.params) {
        if (param.name != "ulvo:jobinfo" && param.name != "ulvo:jobcompletion_info") continue;
        if (const std::string* id = Attribute(param, "jobID")) ids.insert(*id);
    }
    return ids;
}

// The status reports of a test print the printer runs while the host waits
// for the EndJob answer: its status with the job still processing.
std::vector<Element> ProgressReport(Printer& printer, const Job& job)
{
    std::vector<Element> elements{Element("ulvo:response", "OK")};
    for (Element& element : printer.AnswerElements("status.xml")) elements.push_back(std::move(element));
    Element item("ulvo:jobinfo", "");
    item.attributes.push_back({"jobID", job.id});
    item.children.push_back(Element("ulvo:job_description", job.description));
    item.children.push_back(Element("ulvo:jobprogress", "processing"));
    elements.push_back(std::move(item));
    return elements;
}

// Whether the printer's capability says that over this link EndJob is
// answered only after the job has completed.
bool AnswersAfterCompletion(Printer& printer, const std::string& transport)
{
    for (const Element& element : printer.AnswerElements("maintenance_capability.xml")) {
        if (element.name != "vxn:EndJobResponse") continue;
        for (const Element& type : element.children) {
            const std::string* link = Attribute(type, "transport");
            if (type.name == "ulvo:type" && link != nullptr && *link == transport)
                return platform::EqualsNoCase(type.value, "after_completion");
        }
    }
    return false;
}

}  // namespace

void AppendStoredJobs(Printer& printer, const Request& request, std::vector<Element>& out)
{
    const std::set<std::string> wanted = RequestedJobIds(request);
    for (Element& job : printer.AnswerElements("jobs.xml")) {
        const std::string* id = Attribute(job, "jobID");
        if (!wanted.empty() && (id == nullptr || wanted.count(*id) == 0)) continue;
        out.push_back(std::move(job));
    }
}

void PrintGetJobIdList(Printer& printer, const Request&, Reply& reply)
{
    for (const Element& job : printer.AnswerElements("jobs.xml")) {
        const std::string* id = Attribute(job, "jobID");
        if (job.name != "ulvo:jobinfo" || id == nullptr) continue;
        Element item("ulvo:jobinfo", "");
        item.attributes.push_back({"jobID", *id});
        reply.elements.push_back(std::move(item));
    }
}

void MaintenanceGetCapability(Printer& printer, const Request&, Reply& reply)
{
    reply.elements = printer.AnswerElements("maintenance_capability.xml");
}

void DeviceGetCapability(Printer& printer, const Request&, Reply& reply)
{
    reply.elements = printer.AnswerElements("device_capability.xml");
}

void MaintenanceTestPrint(Printer& printer, const Request& request, Reply& reply)
{
    Job* job = printer.FindOpenJob(request.ParamValue("ulvo:jobID"));
    if (job == nullptr) {
        reply.Ng("IllegalJobID");
        return;
    }
    if (request.ParamValue("ulvo:type").empty()) {
        reply.Ng("ParameterError");
        return;
    }
    ++job->bodies;
    job->testPrint = request.ParamValue("ulvo:type");
}

bool IsFirmware(const Request& request)
{
    return request.Service() == "print" && request.ParamValue("ulvo:format") == "system_binary";
}

void FinishTestPrint(Printer& printer, const Request& request, Job& job, Reply& reply)
{
    const int polls = request.completionSet
                          ? request.completionPolls
                          : static_cast<int>(std::clamp<long long>(
                                platform::profile::GetInt(printer.Folder() / "maintenance.ini", "testprint", "polls",
                                                          kDefaultTestPrintPolls),
                                0, 1000));
    if (!AnswersAfterCompletion(printer, request.transport)) {
        job.pollsUntilComplete = polls;
        return;
    }
    for (int i = 0; i < polls; ++i) reply.reports.push_back(ProgressReport(printer, job));
    job.pollsUntilComplete = 0;
}

}  // namespace sim

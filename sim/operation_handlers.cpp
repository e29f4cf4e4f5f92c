/*
 * Answers the printer's operations. Dispatch checks the service, takes the printer's lock and runs
 * the first matching row of a table; the handler fills the reply, and AnswerElements later puts
 * the response in front of the handler's elements. Jobs tie the requests together: a start request
 * opens one, body requests must name it while it is open, and an end or cancel request closes it.
 * A closed job can go on showing as processing until enough status queries have counted it down.
 */
#include "sim/operation_handlers.h"

#include "sim/service_handlers.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace sim {

namespace {

// ---- shared pieces ----

bool IsJobId(const std::string& text)
{
    // Exactly eight digits: "00000042" passes, "42" does not.
    if (text.size() != 8) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

Element Text(std::string name, std::string value)
{
    return Element(std::move(name), std::move(value));
}

// The job of an end request: open, of the right kind, named by
// "ulvo:jobID". Null (with the NG set) when there is none.
Job* RequestedJob(Printer& printer, const Request& request, bool resource, Reply& reply)
{
    // The kind must match too, so EndJob cannot close a job that StartResource opened, nor
    // EndResource one from StartJob.
    Job* job = printer.FindOpenJob(request.ParamValue("ulvo:jobID"));
    if (job == nullptr || job->resource != resource) {
        reply.Ng("IllegalJobID");
        return nullptr;
    }
    return job;
}

// `query`: a status query, which brings each ended job one step closer to
// showing its end.
void AppendJobList(Printer& printer, std::vector<Element>& out, bool query)
{
    for (Job& job : printer.Jobs()) {
        // A closed job still counts as processing while polls remain. With pollsUntilComplete at
        // 2, two status queries show "processing" and the third shows the completion.
        const bool processing = job.open || job.pollsUntilComplete > 0;
        Element item(processing ? "ulvo:jobinfo" : "ulvo:jobcompletion_info", "");
        item.attributes.push_back({"jobID", job.id});
        item.children.push_back(Text("ulvo:job_description", job.description));
        if (processing)
            item.children.push_back(Text("ulvo:jobprogress", "processing"));
        else
            item.children.push_back(Text("ulvo:jobcompletion_status", job.completion));
        out.push_back(std::move(item));
        // Counted down after the item is built, so this answer still shows the state before the
        // step. Open jobs are not counted.
        if (query && !job.open && job.pollsUntilComplete > 0) --job.pollsUntilComplete;
    }
}

// ---- handlers ----

void GetStatus(Printer& printer, const Request& request, Reply& reply)
{
    reply.elements = printer.AnswerElements("status.xml");
    AppendJobList(printer, reply.elements, true);
    if (request.Service() == "print") {
        AppendStoredJobs(printer, request, reply.elements);
        // Checked after both lists are in, so a job found in either one counts. Only the detail is
        // set: the response value and the elements gathered so far stay as they are.
        if (!NamesEveryRequestedJob(request, reply.elements)) {
            reply.hasDetail = true;
            reply.detail = "IllegalJobID";
        }
    }
    if (request.Service() == "media") AppendMediaStatus(printer, request, reply.elements);
}

void GetCapability(Printer& printer, const Request&, Reply& reply)
{
    reply.elements = printer.AnswerElements("capability.xml");
}

void OpenJob(Printer& printer, const Request& request, Reply& reply, bool resource)
{
    // A printer runs one job of a service at a time: another is refused
    // until the open one is ended or cancelled.
    for (const Job& other : printer.Jobs()) {
        // The limit is per service and ignores the kind: an open resource job blocks a normal job
        // of the same service, but an open media job does not block a print job.
        if (other.open && other.service == request.Service()) {
            reply.Ng("DeviceUseOtherJob");
            return;
        }
    }
    Job job;
    job.service = request.Service();
    job.resource = resource;
    job.description = request.ParamValue("ulvo:job_description");
    job.name = request.ParamValue("ulvo:jobname");
    // "ulvo:bidi" 0: the host names the job; otherwise the printer does.
    if (const Element* id = request.Param("ulvo:jobID"); id != nullptr && request.ParamValue("ulvo:bidi") != "1") {
        // Only open jobs are compared, so the host may use the number of an ended job again.
        if (!IsJobId(id->value) || printer.FindOpenJob(id->value) != nullptr) {
            reply.Ng("IllegalJobID");
            return;
        }
        job.id = id->value;
    } else {
        // Also reached when "ulvo:bidi" is "1" and an id was sent; that id is ignored.
        job.id = printer.NewJobId();
    }
    // The id is read from the job the printer returns, because the local one has been moved from.
    reply.elements.push_back(Text("ulvo:jobID", printer.OpenJob(std::move(job)).id));
}

void StartJob(Printer& printer, const Request& request, Reply& reply)
{
    OpenJob(printer, request, reply, false);
}

void StartResource(Printer& printer, const Request& request, Reply& reply)
{
    OpenJob(printer, request, reply, true);
}

void CloseJob(Printer& printer, const Request& request, Reply& reply, bool resource)
{
    Job* job = RequestedJob(printer, request, resource, reply);
    if (job == nullptr) return;
    // The job is closed and its outcome set before the finishing steps below, so they are given it
    // in its ended state.
    job->open = false;
    job->completion = request.completion;
    job->pollsUntilComplete = request.completionPolls;
    if (!job->testPrint.empty()) FinishTestPrint(printer, request, *job, reply);
    // A media job opened as a resource ends without this step.
    if (job->service == "media" && !resource) FinishMediaJob(printer, *job);
    reply.elements.push_back(Text("ulvo:jobID", job->id));
}

void EndJob(Printer& printer, const Request& request, Reply& reply)
{
    CloseJob(printer, request, reply, false);
}

void EndResource(Printer& printer, const Request& request, Reply& reply)
{
    CloseJob(printer, request, reply, true);
}

// Data a job sends is kept in the state folder's "received" folder.
void SendData(Printer& printer, const Request& request, Reply& reply)
{
    Job* job = BodyJob(printer, request, reply);
    // BodyJob has already set the NG when there is no job. Firmware data still counts as a body of
    // the job, but is not stored.
    if (job == nullptr || IsFirmware(request)) return;
    if (!printer.StoreReceived(*job, request.ParamValue("ulvo:format"), request.data)) reply.Ng("OutOfRange");
}

// Data a job asks for comes from the state folder's "resources" folder,
// one file per "ulvo:format".
void ReceiveData(Printer& printer, const Request& request, Reply& reply)
{
    if (BodyJob(printer, request, reply) == nullptr) return;
    auto data = printer.DataFile("resources", request.ParamValue("ulvo:format"));
    if (!data) {
        reply.Ng("NotFoundFile");
        return;
    }
    // The size must be taken before the data is moved into the reply.
    reply.elements.push_back(Text("ulvo:datasize", std::to_string(data->size())));
    reply.data = std::move(*data);
}

// A body request that only has to belong to an open job.
void JobBody(Printer& printer, const Request& request, Reply& reply)
{
    BodyJob(printer, request, reply);
}

// SetConfiguration is a body request inside a job and a command of its own.
void SetConfiguration(Printer& printer, const Request& request, Reply& reply)
{
    // With a job id and no "ulvo:bidi" value this is a body request and needs an open job.
    // Otherwise it is accepted with the reply left untouched.
    if (request.Param("ulvo:jobID") != nullptr && request.ParamValue("ulvo:bidi").empty())
        JobBody(printer, request, reply);
}

// A job is cancelled while it is open or still printing.
void CancelJob(Printer& printer, const Request& request, Reply& reply)
{
    // Looks beyond open jobs, since one that is closed but still counting down can be cancelled as
    // well.
    Job* job = printer.FindJob(request.ParamValue("ulvo:jobID"));
    if (job == nullptr || (!job->open && job->pollsUntilComplete == 0)) {
        reply.Ng("IllegalJobID");
        return;
    }
    job->open = false;
    job->completion = "cancelled";
    // With no polls left, the next status query lists the job as completed with "cancelled".
    job->pollsUntilComplete = 0;
}

using Handler = void (*)(Printer&, const Request&, Reply&);

// One row of the dispatch table: which handler answers an operation, for one service or for all.
struct Operation {
    const char* service;  // "*": every service
    const char* name;
    Handler handler;
};

// Every operation the printer answers. A more specific row (a service of its
// own) goes before a "*" row of the same operation.
constexpr Operation kOperations[] = {
    {"*", "GetStatus", GetStatus},
    {"maintenance", "GetCapability", MaintenanceGetCapability},
    {"device", "GetCapability", DeviceGetCapability},
    {"media", "GetCapability", MediaGetCapability},
    {"*", "GetCapability", GetCapability},
    {"print", "GetJobIDList", PrintGetJobIdList},
    {"*", "StartJob", StartJob},
    {"*", "EndJob", EndJob},
    {"*", "StartResource", StartResource},
    {"*", "EndResource", EndResource},
    {"media", "SendData", MediaSendData},
    {"*", "SendData", SendData},
    {"media", "ReceiveData", MediaReceiveData},
    {"*", "ReceiveData", ReceiveData},
    {"*", "CheckData", JobBody},
    {"*", "DeleteData", JobBody},
    {"*", "ModeShift", JobBody},
    {"*", "SetJobConfiguration", JobBody},
    {"media", "UpdateData", MediaUpdateData},
    {"*", "UpdateData", JobBody},
    {"*", "VendorCmd", JobBody},
    {"maintenance", "TestPrint", MaintenanceTestPrint},
    {"*", "TestPrint", JobBody},
    {"*", "SetConfiguration", SetConfiguration},
    {"*", "CancelJob", CancelJob},
};

// Checked before the table, as the "*" rows would otherwise answer for a service the printer does
// not have.
constexpr const char* kServices[] = {"media", "print", "maintenance", "device"};

}  // namespace

// Finds the open job a body request names, of either kind, and counts the request in its bodies.
// On null the NG is already set, so callers just return.
Job* BodyJob(Printer& printer, const Request& request, Reply& reply)
{
    Job* job = printer.FindOpenJob(request.ParamValue("ulvo:jobID"));
    if (job == nullptr) {
        reply.Ng("IllegalJobID");
        return nullptr;
    }
    ++job->bodies;
    return job;
}

// The first parameter with exactly this name, prefix included, or null. The pointer leads into the
// request's document and lasts no longer than that.
const Element* Request::Param(std::string_view name) const
{
    for (const Element& element : document.params)
        if (element.name == name) return &element;
    return nullptr;
}

// A missing parameter and an empty one both give an empty string; use Param() where the difference
// matters.
std::string Request::ParamValue(std::string_view name) const
{
    const Element* element = Param(name);
    return element != nullptr ? element->value : std::string();
}

// Puts the response first, then the detail if there is one, then the handler's elements. These are
// copied, so the reply keeps its own.
std::vector<Element> Reply::AnswerElements() const
{
    std::vector<Element> all;
    all.push_back(Text("ulvo:response", response));
    if (hasDetail) all.push_back(Text("ulvo:response_detail", detail));
    all.insert(all.end(), elements.begin(), elements.end());
    return all;
}

void Dispatch(Printer& printer, const Request& request, Reply& reply)
{
    bool knownService = false;
    for (const char* service : kServices) knownService = knownService || request.Service() == service;
    if (!knownService) {
        reply.Ng("NotSupportService");
        return;
    }
    // Held until the handler returns, so requests on different connections change jobs one at a
    // time and a handler's Job pointer is not disturbed by another request. Handlers must not take
    // this lock again.
    std::lock_guard<std::mutex> lock(printer.Lock());
    for (const Operation& operation : kOperations) {
        if (request.Operation() != operation.name) continue;
        // The first row that fits ends the search, so a "*" row placed above a service's own row
        // would hide it.
        if (std::strcmp(operation.service, "*") != 0 && request.Service() != operation.service) continue;
        operation.handler(printer, request, reply);
        return;
    }
    reply.Ng("NotSupportOperation");
}

// The status outside a request. It takes the printer's lock itself, so it must not be called from
// a handler, and it passes false so that looking does not bring ended jobs closer to completion.
std::vector<Element> StatusElements(Printer& printer)
{
    std::lock_guard<std::mutex> lock(printer.Lock());
    Reply reply;
    reply.elements = printer.AnswerElements("status.xml");
    AppendJobList(printer, reply.elements, false);
    return reply.AnswerElements();
}

}  // namespace sim

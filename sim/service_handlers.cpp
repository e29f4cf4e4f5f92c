/*
 * Fills replies from XML files in the printer's state folder, from its media database and from the
 * open job a request names. Query handlers copy stored elements into the reply, while handlers
 * bound to a job look it up first. Media archives and a POP header pass through two stages:
 * sending parks them on the Job, and updating writes them to the database and empties the Job
 * again. The end of a media job stores whatever is still parked. The end of a test print turns a
 * poll count into either a count left on the Job or reports sent ahead of the answer.
 */
#include "sim/service_handlers.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/profile.h"

namespace sim {

namespace {

// Used when "maintenance.ini" sets no "polls" under "testprint".
constexpr int kDefaultTestPrintPolls = 3;

// The result points into the element's own attribute list, so it holds only until the element is
// changed, moved or destroyed. With a repeated name the first one wins; null means the attribute
// is absent, which differs from an empty value.
const std::string* Attribute(const Element& element, const std::string& name)
{
    for (const auto& [key, value] : element.attributes)
        if (key == name) return &value;
    return nullptr;
}

// The job ids a status query names in its job parameters.
std::set<std::string> RequestedJobIds(const Request& request)
{
    // A set, so a job named in both parameters counts once. Parameters without a "jobID" add
    // nothing; a query with only such parameters yields the empty set, which AppendStoredJobs
    // takes as a wish for all jobs.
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
    // Reports are written just as they stand, without Reply::AnswerElements, so each one has to
    // bring its own response element.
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
    // The first type entry for this link decides, even if a later one says otherwise. The
    // transport compared here is the text Server::Answer puts in the request, "network0" or "usb".
    // A link without an entry counts as answering at once.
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

// The media data a media ReceiveData asks for, from the database.
std::optional<std::string> MediaData(const MediaDatabase& media, const Request& request)
{
    const std::string format = request.ParamValue("ulvo:format");
    const std::string key = request.ParamValue("ulvo:custom_papertype");
    if (format == "media_unique_block") return media.Archive(key);
    if (format == "media_name") return media.ArchiveMember(key, "HMN.xml");
    if (format == "mit") return media.ArchiveMember(key, "MIT.bin");
    if (format == "icc_profile") return media.ArchiveMember(key, request.ParamValue("ulvo:icc_name"));
    if (format == "mit_map") return media.File("mit_map.xml");
    if (format == "media_block_header_all") return media.QualityBlocks();
    // The length is tested before the fourth character is read. "hmi3" leads to the member
    // "HMI3.xml", while "hmi0" and "hmi10" fall through to no data.
    if (format.size() == 4 && format.starts_with("hmi") && format[3] >= '1' && format[3] <= '9')
        return media.ArchiveMember(key, "HMI" + format.substr(3) + ".xml");
    return std::nullopt;
}

// The media information of the listed media: "media/media_info.xml" when
// the state folder has it, else one item per media.
std::vector<Element> MediaInfoElements(Printer& printer)
{
    if (std::filesystem::exists(printer.Folder() / "media" / "media_info.xml"))
        return printer.AnswerElements("media/media_info.xml");
    std::vector<Element> items;
    for (const std::string& key : printer.Media().ListedKeys()) {
        Element item("ulvo:media_info", "");
        item.attributes.push_back({"papertype", "custom-media-type-oxlen-custom"});
        item.attributes.push_back({"custom_papertype", key});
        item.children.push_back(Element("ulvo:calibration_support", "OFF"));
        item.children.push_back(Element("ulvo:target_datetime", ""));
        item.children.push_back(Element("ulvo:ink_rank", ""));
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void AppendStoredJobs(Printer& printer, const Request& request, std::vector<Element>& out)
{
    const std::set<std::string> wanted = RequestedJobIds(request);
    for (Element& job : printer.AnswerElements("jobs.xml")) {
        const std::string* id = Attribute(job, "jobID");
        // An empty set means no filter. With a filter, an element without a "jobID" is left out
        // too. The id points into the job, so this test has to come before the move below.
        if (!wanted.empty() && (id == nullptr || wanted.count(*id) == 0)) continue;
        out.push_back(std::move(job));
    }
}

// Starts with the requested ids and strikes out each one the answer holds; what remains is
// unknown. If the query names 7 and 9 and the answer has only 7, then 9 remains and the result is
// false. A query without ids gives true.
bool NamesEveryRequestedJob(const Request& request, const std::vector<Element>& answer)
{
    std::set<std::string> missing = RequestedJobIds(request);
    for (const Element& element : answer) {
        if (element.name != "ulvo:jobinfo" && element.name != "ulvo:jobcompletion_info") continue;
        if (const std::string* id = Attribute(element, "jobID")) missing.erase(*id);
    }
    return missing.empty();
}

void PrintGetJobIdList(Printer& printer, const Request&, Reply& reply)
{
    for (const Element& job : printer.AnswerElements("jobs.xml")) {
        const std::string* id = Attribute(job, "jobID");
        // Only the id is copied, so the description and progress of a stored job do not reach this
        // list.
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
    // Checked before the job is touched: a refused request neither counts as a body nor overwrites
    // the type of an earlier one.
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
    // A count set on the request by a completion fault goes before the one in the ini file and is
    // used as it is. The ini value is clamped: 5000 becomes 1000, and -1 becomes 0.
    const int polls = request.completionSet
                          ? request.completionPolls
                          : static_cast<int>(std::clamp<long long>(
                                platform::profile::GetInt(printer.Folder() / "maintenance.ini", "testprint", "polls",
                                                          kDefaultTestPrintPolls),
                                0, 1000));
    // Here EndJob is answered at once, and the count stays on the job for the status queries that
    // follow.
    if (!AnswersAfterCompletion(printer, request.transport)) {
        job.pollsUntilComplete = polls;
        return;
    }
    // Here the same count becomes reports, which the server sends ahead of the final answer. With
    // 3 polls the host gets three "processing" reports, and the job has no polls left when the
    // answer goes out.
    for (int i = 0; i < polls; ++i) reply.reports.push_back(ProgressReport(printer, job));
    job.pollsUntilComplete = 0;
}

void MediaGetCapability(Printer& printer, const Request& request, Reply& reply)
{
    // Param instead of ParamValue tells a missing parameter from an empty one: missing asks for
    // the plain capability, while empty is an unknown kind and ends in ParameterError.
    const Element* kind = request.Param("ulvo:format");
    if (kind == nullptr) {
        reply.elements = printer.AnswerElements("capability.xml");
    } else if (kind->value == "pop_header") {
        auto header = printer.Media().PopHeaderElements(platform::EqualsNoCase(request.ParamValue("ulvo:temp_buffer"), "ON"));
        if (!header) {
            reply.Ng("NotFoundFile");
            return;
        }
        reply.elements = std::move(*header);
    } else if (kind->value == "media_info") {
        reply.elements = MediaInfoElements(printer);
    } else {
        reply.Ng("ParameterError");
    }
}

void AppendMediaStatus(Printer& printer, const Request& request, std::vector<Element>& out)
{
    // The presence of the parameter is enough; its value is not looked at.
    if (request.Param("ulvo:calibration_info") == nullptr) return;
    for (Element& element : printer.AnswerElements("media/calibration_info.xml")) out.push_back(std::move(element));
}

void MediaSendData(Printer& printer, const Request& request, Reply& reply)
{
    Job* job = BodyJob(printer, request, reply);
    // Without a job nothing more happens, and the reply stays as BodyJob left it.
    if (job == nullptr) return;
    const std::string format = request.ParamValue("ulvo:format");
    // The size is compared as text, so "0123" does not match 123 bytes. A request without the
    // parameter passes.
    if (const Element* size = request.Param("ulvo:datasize");
        size != nullptr && size->value != std::to_string(request.data.size())) {
        reply.Ng("ParameterError");
        return;
    }
    if (format == "media_unique_block") {
        const std::string key = request.ParamValue("ulvo:custom_papertype");
        if (!MediaDatabase::IsUsableKey(key)) {
            reply.Ng("ParameterError");
            return;
        }
        // Archives pile up in the order sent, whereas a second POP header replaces the first. The
        // key is checked before this, so UpdateData and FinishMediaJob can pass it on without
        // another check.
        job->mediaArchives.emplace_back(key, request.data);
    } else if (format == "pop_header") {
        // A header the printer cannot read, or one listing more media than
        // its table holds, is refused.
        if (!printer.Media().SentHeaderFits(request.data)) {
            reply.Ng("ParameterError");
            return;
        }
        job->mediaPopHeader = request.data;
    } else if (format == "mask") {
        // The mask set is applied at once; it names itself by its id.
        const std::string id = request.ParamValue("ulvo:mask_id");
        // The order matters: StoreMask is reached only with a usable id and some data.
        if (!MediaDatabase::IsUsableKey(id) || request.data.empty() || !printer.Media().StoreMask(id, request.data)) {
            reply.Ng("ParameterError");
            return;
        }
    }
    // Comes last so that data refused above is not kept. Formats without a branch of their own
    // come straight here.
    if (!printer.StoreReceived(*job, format, request.data)) reply.Ng("OutOfRange");
}

void MediaUpdateData(Printer& printer, const Request& request, Reply& reply)
{
    Job* job = BodyJob(printer, request, reply);
    if (job == nullptr) return;
    bool stored = true;
    // The store call stands before "&& stored" so that one failure does not keep the remaining
    // archives from being written; the failure is remembered and reported once at the end.
    for (const auto& [key, archive] : job->mediaArchives) stored = printer.Media().StoreArchive(key, archive, false) && stored;
    if (job->mediaPopHeader) stored = printer.Media().StorePopHeader(*job->mediaPopHeader, false) && stored;
    // Emptied so that FinishMediaJob does not store the same data a second time.
    job->mediaArchives.clear();
    job->mediaPopHeader.reset();
    job->mediaCommitted = true;
    if (!stored) reply.Ng("OutOfRange");
}

void MediaReceiveData(Printer& printer, const Request& request, Reply& reply)
{
    if (BodyJob(printer, request, reply) == nullptr) return;
    std::optional<std::string> data = printer.DataFile("resources", request.ParamValue("ulvo:format"));
    // The file in the state folder goes first, so a test can replace what the database would give.
    if (!data) data = MediaData(printer.Media(), request);
    if (!data) {
        reply.Ng("NotFoundFile");
        return;
    }
    // The size has to be read before the data is moved into the reply on the next line.
    reply.elements.push_back(Element("ulvo:datasize", std::to_string(data->size())));
    reply.data = std::move(*data);
}

void FinishMediaJob(Printer& printer, Job& job)
{
    // After an UpdateData only what was sent since then is still here. The last argument is true
    // where UpdateData passes false: this is the uncommitted path. There is no reply to report a
    // failed store in, so the results are not used.
    for (const auto& [key, archive] : job.mediaArchives) printer.Media().StoreArchive(key, archive, true);
    if (job.mediaPopHeader) printer.Media().StorePopHeader(*job.mediaPopHeader, true);
    job.mediaArchives.clear();
    job.mediaPopHeader.reset();
    // Runs after the stores above, and only for a job that saw an UpdateData.
    if (job.mediaCommitted) printer.Media().DropUnlisted();
}

}  // namespace sim

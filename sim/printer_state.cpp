/*
 * Backs the simulated printer with a state folder and an in-memory job list. Answer files are read
 * from disk on every call, while their parsed form is cached by file name and compared by bytes.
 * The cache has its own mutex; the job functions take no lock, so callers must hold the printer's.
 */
#include "sim/printer_state.h"

#include <algorithm>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace sim {

namespace {

constexpr size_t kKeptJobs = 64;

}  // namespace

// folder_ is declared before media_ and so is set first; media_ must build on it, as the parameter
// has been moved from by then.
Printer::Printer(std::filesystem::path folder) : folder_(std::move(folder)), media_(folder_ / "media")
{
    const std::filesystem::path modelFile = folder_ / "model.ini";
    model_.name = platform::profile::GetString(modelFile, "model", "name", model_.name);
    model_.serial = platform::profile::GetString(modelFile, "model", "serial", model_.serial);
    model_.productId = platform::profile::GetString(modelFile, "model", "product_id", model_.productId);
    media_.Prepare(model_.productId);
}

std::vector<Element> Printer::AnswerElements(const std::string& fileName) const
{
    std::optional<std::string> bytes = platform::ReadWholeFile(folder_ / fileName);
    if (!bytes) return {};
    std::shared_ptr<const std::optional<std::vector<Element>>> parsed;
    {
        // Held only for the lookup, not while parsing. The shared pointer keeps this result alive
        // if another thread replaces the entry.
        std::lock_guard<std::mutex> lock(answersMutex_);
        if (auto known = answers_.find(fileName); known != answers_.end() && known->second.bytes == *bytes)
            parsed = known->second.elements;
    }
    if (!parsed) {
        std::vector<Element> elements;
        std::optional<std::vector<Element>> result;
        if (ulvowire::ParseElementFile(*bytes, ulvowire::ParseLimits{}, elements)) result = std::move(elements);
        // A failed parse is cached too, as nullopt, so an unchanged bad file is reported again
        // below but not parsed again.
        parsed = std::make_shared<const std::optional<std::vector<Element>>>(std::move(result));
        std::lock_guard<std::mutex> lock(answersMutex_);
        answers_[fileName] = ReadAnswer{std::move(*bytes), parsed};
    }
    if (!*parsed) {
        std::fprintf(stderr, "tvl-printer-sim: %s is not a param_set document\n", fileName.c_str());
        return {};
    }
    return **parsed;
}

std::optional<std::string> Printer::DataFile(const std::string& folder, const std::string& name) const
{
    // The name comes from a request: one plain component, nothing else.
    if (!platform::IsPlainFileName(name)) return std::nullopt;
    return platform::ReadWholeFile(folder_ / folder / name);
}

bool Printer::StoreReceived(const Job& job, const std::string& format, const std::string& data)
{
    std::error_code error;
    std::filesystem::create_directories(folder_ / "received", error);
    char prefix[64];
    // The counter runs across all jobs: the first data, sent by job 00001001, gets
    // "00001001-001-", the thousandth number is 000.
    std::snprintf(prefix, sizeof prefix, "%s-%03u-", job.id.c_str(), ++received_ % 1000);
    const std::string kind = platform::IsPlainFileName(format) ? format : "data";
    // Every SendData keeps its data: written as it is, without a file to
    // rename into place.
    return platform::OverwriteFile(folder_ / "received" / (prefix + kind), data);
}

std::string Printer::NewJobId()
{
    char id[16];
    // The remainder keeps ids at eight digits: 1001 gives "00001001", and 99999999 is followed by
    // "00000000".
    std::snprintf(id, sizeof id, "%08u", nextJobId_++ % 100000000u);
    return id;
}

Job& Printer::OpenJob(Job job)
{
    // Drops the oldest ended jobs first. Open jobs are never dropped, so 64 open ones let the list
    // grow past the limit. Erasing can invalidate Job pointers and references obtained earlier.
    while (jobs_.size() >= kKeptJobs) {
        auto ended = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.open; });
        if (ended == jobs_.end()) break;
        jobs_.erase(ended);
    }
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

Job* Printer::FindOpenJob(const std::string& id)
{
    Job* job = FindJob(id);
    return job != nullptr && job->open ? job : nullptr;
}

Job* Printer::FindJob(const std::string& id)
{
    // Searches from the newest, which wins if an id occurs twice.
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

}  // namespace sim

#pragma once

// What the simulated printer knows: its state folder (model description,
// status and capability answers, data it serves, data it received) and its
// jobs. One Printer serves every connection; handlers hold its lock.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "outside/transport/wire_document.h"
#include "sim/media_database.h"

namespace sim {

using ulvowire::Element;

struct Model {
    std::string name = "Tavolin Printer Simulator";
    std::string serial = "SIM0000001";
    std::string productId = "0000";
};

struct Job {
    std::string id;             // eight digits
    std::string service;
    bool resource = false;      // opened by StartResource, not StartJob
    std::string description;    // "ulvo:job_description"
    std::string name;           // "ulvo:jobname"
    bool open = true;
    std::string completion;     // "success", "error", "cancelled" once it has ended
    int pollsUntilComplete = 0; // status queries that still show it as processing
    int bodies = 0;             // body requests taken
    std::string testPrint;      // the pattern of a maintenance test print ("ulvo:type")
    // Media data a media job sent and has not committed with UpdateData:
    // (key, MiniPOP archive) in order, and the POP header.
    std::vector<std::pair<std::string, std::string>> mediaArchives;
    std::optional<std::string> mediaPopHeader;
    bool mediaCommitted = false;  // an UpdateData changed the database
};

class Printer {
public:
    explicit Printer(std::filesystem::path folder);

    std::mutex& Lock() { return mutex_; }
    const std::filesystem::path& Folder() const { return folder_; }
    const Model& GetModel() const { return model_; }
    const MediaDatabase& Media() const { return media_; }

    // The elements of an answer file of the state folder ("status.xml"),
    // read afresh each time so tests can change them while the printer
    // runs; empty when the file is missing or unreadable.
    std::vector<Element> AnswerElements(const std::string& fileName) const;
    // The bytes of a file below the state folder, for a name from a request.
    std::optional<std::string> DataFile(const std::string& folder, const std::string& name) const;
    // Stores data that a job sent; the file name says job, sequence and format.
    bool StoreReceived(const Job& job, const std::string& format, const std::string& data);

    // Jobs. Ids the printer assigns count up from 00001001.
    std::string NewJobId();
    Job& OpenJob(Job job);
    Job* FindOpenJob(const std::string& id);
    Job* FindJob(const std::string& id);
    // Jobs newest last; ended ones are forgotten after a while.
    std::deque<Job>& Jobs() { return jobs_; }

private:
    // An answer file as last read: its bytes and what they parse to
    // (nullopt: not a param_set document).
    struct ReadAnswer {
        std::string bytes;
        std::shared_ptr<const std::optional<std::vector<Element>>> elements;
    };

    std::mutex mutex_;
    std::filesystem::path folder_;
    // Answer files by name. They are read for every request, but parsed
    // again only when their bytes changed.
    mutable std::mutex answersMutex_;
    mutable std::map<std::string, ReadAnswer> answers_;
    Model model_;
    MediaDatabase media_;
    std::deque<Job> jobs_;
    uint32_t nextJobId_ = 1001;
    uint32_t received_ = 0;
};

}  // namespace sim

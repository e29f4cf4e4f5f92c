#pragma once

// A print queue's driver options as the CUPS scheduler that the client
// library reaches (CUPS_SERVER) holds them: the choices come from the
// queue's PPD, the defaults from the queue's "<option>-default" attributes
// where the queue has them, else from the PPD. Changes are sent as those
// attributes, with the user's own rights only: a password prompt is never
// shown, a refusal is reported.

#include <string>
#include <utility>
#include <vector>

namespace drvutl {

struct QueueOption {
    std::string keyword;  // "MediaList"
    std::string text;     // "Media List"
    std::vector<std::pair<std::string, std::string>> choices;  // keyword, text
    std::string current;
};

struct QueueInfo {
    std::string name;
    std::string makeAndModel;
    std::string deviceUri;
    std::vector<QueueOption> options;  // empty for a queue without a PPD
};

// False with the scheduler's message when the queue cannot be had.
bool LoadQueue(const std::string& name, QueueInfo* info, std::string* error);

enum class SaveResult { kSaved, kRefused, kFailed };
// Sets the queue's defaults for the given options; kRefused when the
// scheduler does not let this user change the queue, with its reason.
SaveResult SaveQueueOptions(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                            std::string* message);

// The queue's page of the scheduler's web interface.
std::string QueueWebPage(const std::string& name);

// The options of a PPD's text (PickOne and Boolean), defaults from its
// "*Default" lines.
std::vector<QueueOption> ParsePpdOptions(const std::string& ppd);

}  // namespace drvutl

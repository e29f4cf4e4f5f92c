#pragma once

// A print queue's driver options as the CUPS scheduler that the client
// library reaches (CUPS_SERVER) holds them. The printer options that CUPS
// describes for every kind of queue (driverless ones without a PPD too) come
// through its destination API: choices from "<option>-supported", current
// values from "<option>-default". A queue with a PPD may have options of its
// maker that CUPS does not describe; those alone come from the PPD. Changes
// are sent as the queue's "<option>-default" attributes, with the user's own
// rights only: a password prompt is never shown, a refusal is reported.

#include <string>
#include <utility>
#include <vector>

namespace drvutl {

struct QueueOption {
    std::string keyword;  // "media" (a printer option), "MediaList" (a PPD option)
    std::string text;     // "Media List"
    std::vector<std::pair<std::string, std::string>> choices;  // keyword, text
    std::string current;
};

struct QueueInfo {
    std::string name;
    std::string makeAndModel;
    std::string deviceUri;
    std::vector<QueueOption> options;  // empty for a raw queue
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

// The printer option through which CUPS offers a PPD option ("PageSize" →
// "media"); empty for an option of the maker's own.
std::string PrinterOptionOfPpdOption(const std::string& ppdKeyword);

// A readable text for an option or value keyword that CUPS has no
// translation for: "print-color-mode" → "Print color mode", a media size
// name → its common name ("iso_a4_210x297mm" → "A4").
std::string ReadableKeyword(const std::string& option, const std::string& keyword);

}  // namespace drvutl

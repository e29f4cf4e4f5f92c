/*
 * Picks the queue name out of the launcher's arguments and tells whether help was asked for.
 * RunLauncher calls WantsHelp first and GetPrinterName after it, and both treat the argument
 * behind "-p" as a value.
 */
#include "drvutl/command_line_analyzer.h"

namespace drvutl {

const char* const kUsage =
    "Usage: qunpdrvutl -p <queue>\n"
    "\n"
    "Shows the driver options of the CUPS print queue <queue> (one argument, as\n"
    "lpstat -p names it) and saves what is changed on the queue. Tavolin starts it\n"
    "for the printer's queue after media went to the printer.\n"
    "\n"
    "Exit codes: 0 the options were shown and closed (or this help); 1 a queue name\n"
    "of 260 characters or more; 2 no queue named; 3 the queue cannot be had from the\n"
    "CUPS scheduler (CUPS_SERVER names another than the default).\n";

bool WantsHelp(const std::vector<std::string>& arguments)
{
    // Index 0 is the program's own path and is passed over.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "-p") {
            ++i;  // its value is a queue name, whatever it reads
            continue;
        }
        if (arguments[i] == "-h" || arguments[i] == "--help") return true;
    }
    return false;
}

std::string CommandLineAnalyzer::GetPrinterName()
{
    std::string value;
    // Every other result becomes an empty name, which RunLauncher answers with the usage text and
    // kExitNoPrinter.
    return FindOption("-p", &value) == kOptionFound ? value : std::string();
}

int CommandLineAnalyzer::FindOption(const std::string& option, std::string* value)
{
    if (value == nullptr) return kOptionNoValuePlace;
    int result = kOptionMissing;
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i] != option) continue;
        if (i + 1 < arguments_.size()) {
            *value = arguments_[i + 1];
            return kOptionFound;
        }
        // Reached when the option is the last argument: "-p" alone gives kOptionLast, whereas "-p
        // -p" finds the value "-p".
        result = kOptionLast;
    }
    return result;
}

}  // namespace drvutl

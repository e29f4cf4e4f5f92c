#pragma once

// The launcher's command line: "-p <queue>" names the print queue whose
// driver options are shown.

#include <cstdio>
#include <string>
#include <vector>

namespace drvutl {

// Results of FindOption.
inline constexpr int kOptionFound = 0;
inline constexpr int kOptionNoArguments = 1;  // the command line could not be split
inline constexpr int kOptionNoValuePlace = 2;
inline constexpr int kOptionMissing = 3;
inline constexpr int kOptionLast = 4;  // only as the last argument, nothing after it

class CommandLineAnalyzer {
public:
    // The arguments as the program received them, its own path first. The
    // system has already split them and removed the quotes.
    explicit CommandLineAnalyzer(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    virtual ~CommandLineAnalyzer() = default;

    // The value of "-p", or empty when there is none.
    virtual std::string GetPrinterName();
    // The argument after the first occurrence of `option` (exact,
    // case-sensitive) that has one.
    virtual int FindOption(const std::string& option, std::string* value);

private:
    std::vector<std::string> arguments_;
};

// Exit codes of the launcher.
inline constexpr int kExitShown = 0;
inline constexpr int kExitNameTooLong = 1;
inline constexpr int kExitNoPrinter = 2;
inline constexpr int kExitQueueFailed = 3;

// Names of 260 characters or more do not fit the name buffer the launcher
// has always had; callers rely on exit code 1 for them.
inline constexpr size_t kMaxPrinterName = 259;

// The text of "--help", and of a command line without a queue on standard
// error.
extern const char* const kUsage;

// "-h" or "--help" anywhere but as the queue name.
bool WantsHelp(const std::vector<std::string>& arguments);

// The launcher without its window: checks the command line, then hands the
// queue to `showProperties` (true when the queue could be opened and its
// properties were shown and closed; it says on standard error why not).
template <class ShowProperties>
int RunLauncher(const std::vector<std::string>& arguments, ShowProperties&& showProperties)
{
    if (WantsHelp(arguments)) {
        std::fputs(kUsage, stdout);
        return kExitShown;
    }
    const std::string name = CommandLineAnalyzer(arguments).GetPrinterName();
    if (name.empty()) {
        std::fputs(kUsage, stderr);
        return kExitNoPrinter;
    }
    if (name.size() > kMaxPrinterName) {
        std::fprintf(stderr, "qunpdrvutl: a queue name has at most %zu characters, not %zu\n", kMaxPrinterName,
                     name.size());
        return kExitNameTooLong;
    }
    return showProperties(name) ? kExitShown : kExitQueueFailed;
}

}  // namespace drvutl

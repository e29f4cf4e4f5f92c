/*
 * Turns argv into a map of option values and a launch mode, from which start-up learns whether to
 * open windows, run a batch operation or print a text. Parse has to run first: until then the map
 * is empty and the mode is the main window. The mode comes from rules applied one after another,
 * each able to replace the result before it, so their order is their precedence. Parse passes over
 * what it cannot use without a word; Mistakes goes through the same arguments again and puts it
 * into sentences.
 */
#include "common/batch/command_line_admin.h"

#include <strings.h>

#include <utility>

#include "common/batch/log_file_admin.h"

namespace {

// Compares with the exact case. /media-add is left out on purpose of the callers: it opens
// windows, so it must not count as a batch operation.
bool IsBatchOperation(const std::string& operation)
{
    return operation == "/add" || operation == "/backup" || operation == "/restore" || operation == "/checksum" ||
           operation == "/delete";
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

// Follows the Windows quoting rule, where backslashes are special only in front of a double quote.
// They are therefore counted and held back until the next character shows whether they need
// doubling.
std::string Quoted(const std::string& argument)
{
    // A backslash alone calls for no quotes. An empty argument does, or it would vanish from the
    // joined text.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Two for each backslash held back and one more to escape the quote itself: one backslash
        // before a quote becomes three, none becomes one.
        if (c == '"') backslashes = backslashes * 2 + 1;
        text.append(backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

}  // namespace

// Written by hand beside IsBatchOperation and options_; an option or operation added there has to
// be added here too.
const char* const kCommandLineUsage =
    "Usage: qunptvl [-d <device> (-i <address> | -u <usb port>)]\n"
    "       qunptvl -s /media-add [-e <package.am1x | backup.amb>] [-d <device> (-i <address> | -u <usb port>)]\n"
    "       qunptvl -s <operation> -e <file> -g <result log> -d <device> -i <address> [-c <conversion file>] [-b 1]\n"
    "       qunptvl --help | --version\n"
    "\n"
    "Without options, or with a printer, the main window opens; -s /media-add starts the guided add-media flow.\n"
    "Batch operations run without a window and write their results to the -g file:\n"
    "  /add       add the media of the package -e (-c: convert them with that file)\n"
    "  /backup    back up the printer's media into -e\n"
    "  /restore   restore the backup -e onto the printer\n"
    "  /checksum  the checksum of the POP header file -e\n"
    "  /delete    delete the media listed in the request file -e\n"
    "-b runs the batch operation before anything else, also while Tavolin is open.\n"
    "Options and operations are case-sensitive; -i takes an IPv4 or IPv6 address.\n"
    "A batch operation with an option missing or unusable says so and opens no window.\n"
    "Each failure of a batch operation gets a line with its cause on standard error; on a\n"
    "terminal the progress shows there too. Ctrl-C (SIGINT) or SIGTERM cancels a batch\n"
    "operation: the printer's job is cancelled, the work files go, the result log says so.\n"
    "\n"
    "Exit codes of a batch operation:\n"
    "  0    done\n"
    "  1    an option missing or unusable, or -s names no batch operation\n"
    "  2    /add failed\n"
    "  3    /backup failed\n"
    "  4    /restore failed\n"
    "  5    no printer answered at -i, or it offers no media service\n"
    "  6    a file of the installation is missing\n"
    "  9    a media operation ended with result 3\n"
    "  10   the -e (or -c) file cannot be read as the operation needs it, or is for another model\n"
    "  11   /checksum failed\n"
    "  13   /delete failed\n"
    "  14   /delete: the request names every media of the printer; none deleted\n"
    "  15   /delete: no shown media would be left; none deleted\n"
    "  16   /delete: protected media were kept\n"
    "  17   /delete: media the printer calibrated were kept\n"
    "  130  cancelled by SIGINT (143: by SIGTERM)\n"
    "Without a batch operation: 1 a package or printer option unusable, 6 a file of the\n"
    "installation is missing, 7 Tavolin is already running, 8 no window can be shown (no\n"
    "display), 12 the guided add-media flow was cancelled.\n";

bool IsUsablePathValue(const std::string& value)
{
    if (value.size() < 2) return true;
    // Only the first pair is looked at: \\host\share passes with the pair at 0, a\\b is refused
    // with it at 1, and a further pair after a leading one goes unnoticed.
    const size_t pair = value.find("\\\\");
    return pair == std::string::npos || pair == 0;
}

CCommandLineAdmin::CCommandLineAdmin(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)),
      options_{{"-d", kArgDevice},    {"-u", kArgUsb},       {"-i", kArgAddress},    {"-e", kArgMediaFile},
               {"-g", kArgResultLog}, {"-s", kArgOperation}, {"-c", kArgConversion}, {"-b", kArgBatch}}
{
}

CCommandLineAdmin::~CCommandLineAdmin() = default;

bool CCommandLineAdmin::Parse()
{
    if (arguments_.empty()) return false;
    values_.emplace(kArgProgram, arguments_.front());
    // The first occurrence of an option wins; a value that looks like an
    // option is looked at as one in its turn.
    for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
        const auto option = options_.find(arguments_[i]);
        if (option != options_.end()) values_.emplace(option->second, arguments_[i + 1]);
    }

    std::string operation, mediaFile, resultLog, conversion;
    const bool hasOperation = GetValue(kArgOperation, &operation);
    const bool hasMediaFile = GetValue(kArgMediaFile, &mediaFile);
    const bool hasResultLog = GetValue(kArgResultLog, &resultLog);
    const bool hasConversion = GetValue(kArgConversion, &conversion);

    launchMode_ = kLaunchMainWindow;
    const bool mediaAdd = hasOperation && operation == "/media-add";
    if (mediaAdd) launchMode_ = kLaunchAddMedia;
    const bool mediaFileUsable = hasMediaFile && IsUsablePathValue(mediaFile);
    // The extension counts only together with /media-add; any other extension, or none, leaves the
    // plain add-media mode.
    if (mediaFileUsable && mediaAdd) {
        const std::string extension = GetExtension(mediaFile);
        if (EqualsIgnoringCase(extension, ".am1x")) launchMode_ = kLaunchPackage;
        else if (EqualsIgnoringCase(extension, ".amb")) launchMode_ = kLaunchBackupFile;
    }
    // A named printer replaces the package and backup modes set above, though the -e value stays
    // in the map. -d without -u or -i changes nothing.
    if (values_.count(kArgDevice) != 0 && (values_.count(kArgUsb) != 0 || values_.count(kArgAddress) != 0))
        launchMode_ = mediaAdd ? kLaunchAddMediaPrinter : kLaunchWithPrinter;
    // -d and -i are not tested here, so a request lacking them still becomes a batch launch;
    // Mistakes reports them. A conversion path that is given but unusable keeps the batch from
    // starting.
    if (mediaFileUsable && hasResultLog && IsUsablePathValue(resultLog) && hasOperation &&
        IsBatchOperation(operation) && (!hasConversion || IsUsablePathValue(conversion)))
        launchMode_ = kLaunchBatch;
    // Comes last and so beats every other mode, whatever its value and even without an operation;
    // -b 0 counts like -b 1.
    if (values_.count(kArgBatch) != 0) launchMode_ = kLaunchBatchAtOnce;
    return true;
}

bool CCommandLineAdmin::GetValue(int key, std::string* out) const
{
    const auto value = values_.find(key);
    if (value == values_.end() || out == nullptr) return false;
    *out = value->second;
    return true;
}

std::string CCommandLineAdmin::GetExtension(const std::string& path) const
{
    // The dot is searched in the whole path, so /a.b/file yields ".b/file", which matches neither
    // known extension.
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string CCommandLineAdmin::GetCommandLineText() const
{
    std::string text;
    for (const std::string& argument : arguments_) {
        if (!text.empty()) text += ' ';
        // Quoting comes first, so that it judges the real characters of the argument and not their
        // escapes.
        text += EscapedLogText(Quoted(argument));
    }
    return text;
}

bool CCommandLineAdmin::WantsHelp() const
{
    // Any other launch mode means the command line asks for work, and a help option beside it is
    // then ignored.
    if (launchMode_ != kLaunchMainWindow) return false;
    for (size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i] == "-h" || arguments_[i] == "--help") return true;
    return false;
}

bool CCommandLineAdmin::WantsVersion() const
{
    if (launchMode_ != kLaunchMainWindow) return false;
    for (size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i] == "--version") return true;
    return false;
}

bool CCommandLineAdmin::NamesBatchOperation() const
{
    std::string operation;
    return GetValue(kArgOperation, &operation) && IsBatchOperation(operation);
}

bool CCommandLineAdmin::WantsWindows() const
{
    if (launchMode_ == kLaunchBatch || launchMode_ == kLaunchBatchAtOnce) return false;
    return !NamesBatchOperation() && !WantsHelp() && !WantsVersion();
}

std::vector<std::string> CCommandLineAdmin::Mistakes() const
{
    std::vector<std::string> mistakes;
    for (size_t i = 1; i < arguments_.size(); ++i) {
        const std::string& argument = arguments_[i];
        if (options_.count(argument) != 0) {
            if (i + 1 == arguments_.size()) mistakes.push_back("option " + argument + " has no value");
            // Skipping the value keeps one that starts with a dash from being reported as an
            // unknown option.
            ++i;  // its value
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-' || argument == "-h" || argument == "--help" ||
            argument == "--version")
            continue;
        bool wrongCase = false;
        // Affects only the wording of the hint; -D stays unknown, as Parse matches the exact case.
        for (const auto& option : options_) wrongCase = wrongCase || EqualsIgnoringCase(argument, option.first.c_str());
        mistakes.push_back(wrongCase ? "unknown option " + argument + " (options are lower case)"
                                     : "unknown option " + argument);
    }

    std::string operation;
    const bool hasOperation = GetValue(kArgOperation, &operation);
    if (hasOperation && operation != "/media-add" && !IsBatchOperation(operation)) {
        const bool wrongCase = EqualsIgnoringCase(operation, "/add") || EqualsIgnoringCase(operation, "/backup") ||
                               EqualsIgnoringCase(operation, "/restore") ||
                               EqualsIgnoringCase(operation, "/checksum") ||
                               EqualsIgnoringCase(operation, "/delete") || EqualsIgnoringCase(operation, "/media-add");
        mistakes.push_back("unknown operation \"" + operation + "\" after -s" +
                           (wrongCase ? " (operations are lower case)" : "") +
                           "; the operations are /add, /backup, /restore, /checksum, /delete and /media-add");
    }

    // A batch request: a batch operation, a result log or -b.
    const bool batch = (hasOperation && IsBatchOperation(operation)) || values_.count(kArgResultLog) != 0 ||
                       values_.count(kArgBatch) != 0;
    if (!batch) return mistakes;
    // Applies to every batch operation alike, /checksum included; -u cannot stand in for -i.
    const struct {
        int key;
        const char* what;
    } needed[] = {{kArgOperation, "-s <operation>"},
                  {kArgMediaFile, "-e <file>"},
                  {kArgResultLog, "-g <result log>"},
                  {kArgDevice, "-d <device>"},
                  {kArgAddress, "-i <address>"}};
    std::string missing;
    for (const auto& item : needed) {
        if (values_.count(item.key) != 0) continue;
        missing += missing.empty() ? "" : ", ";
        missing += item.what;
    }
    if (!missing.empty()) mistakes.push_back("the batch operation needs " + missing);
    const struct {
        int key;
        const char* option;
    } paths[] = {{kArgMediaFile, "-e"}, {kArgResultLog, "-g"}, {kArgConversion, "-c"}};
    for (const auto& item : paths) {
        std::string value;
        // The same test as in Parse, so a path that kept the batch from starting is named here.
        if (GetValue(item.key, &value) && !IsUsablePathValue(value))
            mistakes.push_back(std::string("the value of ") + item.option + " is no usable path: \"" + value + "\"");
    }
    return mistakes;
}

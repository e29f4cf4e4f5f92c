#include "common/batch/command_line_admin.h"

#include <strings.h>

#include <utility>

#include "common/batch/log_file_admin.h"

namespace {

bool IsBatchOperation(const std::string& operation)
{
    return operation == "/add" || operation == "/backup" || operation == "/restore" || operation == "/checksum" ||
           operation == "/delete";
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

std::string Quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        text.append(backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

}  // namespace

bool IsUsablePathValue(const std::string& value)
{
    if (value.size() < 2) return true;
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
    if (mediaFileUsable && mediaAdd) {
        const std::string extension = GetExtension(mediaFile);
        if (EqualsIgnoringCase(extension, ".am1x")) launchMode_ = kLaunchPackage;
        else if (EqualsIgnoringCase(extension, ".amb")) launchMode_ = kLaunchBackupFile;
    }
    if (values_.count(kArgDevice) != 0 && (values_.count(kArgUsb) != 0 || values_.count(kArgAddress) != 0))
        launchMode_ = mediaAdd ? kLaunchAddMediaPrinter : kLaunchWithPrinter;
    if (mediaFileUsable && hasResultLog && IsUsablePathValue(resultLog) && hasOperation &&
        IsBatchOperation(operation) && (!hasConversion || IsUsablePathValue(conversion)))
        launchMode_ = kLaunchBatch;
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
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string CCommandLineAdmin::GetCommandLineText() const
{
    std::string text;
    for (const std::string& argument : arguments_) {
        if (!text.empty()) text += ' ';
        text += EscapedLogText(Quoted(argument));
    }
    return text;
}

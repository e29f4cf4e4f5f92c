#include "drvutl/queue_options.h"

#include <cups/cups.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace drvutl {

namespace {

// No password prompt: the launcher changes what the user may change and
// says so otherwise.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

std::string QueueUri(const std::string& name)
{
    std::array<char, HTTP_MAX_URI> uri{};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost",
                     ippPort(), "/printers/%s", name.c_str());
    return uri.data();
}

std::string Trim(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "Keyword/Text" → both; the text defaults to the keyword.
std::pair<std::string, std::string> KeywordAndText(const std::string& field)
{
    const size_t slash = field.find('/');
    if (slash == std::string::npos) return {Trim(field), Trim(field)};
    return {Trim(field.substr(0, slash)), Trim(field.substr(slash + 1))};
}

bool FetchPpd(const std::string& name, std::string* ppd)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return false;
    const int fd = ::fileno(file);
    const std::string resource = QueueUri(name).substr(QueueUri(name).find("/printers/")) + ".ppd";
    const http_status_t status = cupsGetFd(CUPS_HTTP_DEFAULT, resource.c_str(), fd);
    bool ok = status == HTTP_STATUS_OK;
    if (ok) {
        ::lseek(fd, 0, SEEK_SET);
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) ppd->append(buffer.data(), size_t(got));
        ok = got == 0;
    }
    std::fclose(file);
    return ok;
}

}  // namespace

std::vector<QueueOption> ParsePpdOptions(const std::string& ppd)
{
    std::vector<QueueOption> options;
    std::map<std::string, std::string> defaults;
    std::istringstream lines(ppd);
    std::string line;
    QueueOption* open = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("*OpenUI *", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string type = Trim(line.substr(colon + 1));
            if (type != "PickOne" && type != "Boolean") continue;
            auto [keyword, text] = KeywordAndText(line.substr(9, colon - 9));
            options.push_back({keyword, text, {}, {}});
            open = &options.back();
        } else if (line.rfind("*CloseUI:", 0) == 0) {
            open = nullptr;
        } else if (line.rfind("*Default", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) defaults[line.substr(8, colon - 8)] = Trim(line.substr(colon + 1));
        } else if (open != nullptr && line.rfind("*" + open->keyword + " ", 0) == 0) {
            const size_t start = open->keyword.size() + 2;
            const size_t colon = line.find(':', start);
            if (colon == std::string::npos) continue;
            open->choices.push_back(KeywordAndText(line.substr(start, colon - start)));
        }
    }
    for (QueueOption& option : options) {
        const auto it = defaults.find(option.keyword);
        if (it != defaults.end()) option.current = it->second;
    }
    return options;
}

bool LoadQueue(const std::string& name, QueueInfo* info, std::string* error)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(name).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        *error = cupsLastErrorString();
        ippDelete(response);
        return false;
    }
    info->name = name;
    std::map<std::string, std::string> defaults;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute != nullptr;
         attribute = ippNextAttribute(response)) {
        const char* attributeName = ippGetName(attribute);
        const char* value = ippGetString(attribute, 0, nullptr);
        if (attributeName == nullptr || value == nullptr) continue;
        const std::string key = attributeName;
        if (key == "printer-make-and-model") info->makeAndModel = value;
        else if (key == "device-uri") info->deviceUri = value;
        else if (key.size() > 8 && key.ends_with("-default")) defaults[key.substr(0, key.size() - 8)] = value;
    }
    ippDelete(response);
    std::string ppd;
    // A queue without a PPD (a driverless one) has no driver options.
    if (FetchPpd(name, &ppd)) info->options = ParsePpdOptions(ppd);
    for (QueueOption& option : info->options) {
        const auto it = defaults.find(option.keyword);
        if (it != defaults.end()) option.current = it->second;
    }
    return true;
}

SaveResult SaveQueueOptions(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                            std::string* message)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(name).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    for (const auto& [keyword, value] : values) {
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, (keyword + "-default").c_str(), nullptr, value.c_str());
    }
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/");
    const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
    ippDelete(response);
    if (status <= IPP_STATUS_OK_CONFLICTING) return SaveResult::kSaved;
    *message = cupsLastErrorString();
    if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
        status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED) {
        return SaveResult::kRefused;
    }
    return SaveResult::kFailed;
}

std::string QueueWebPage(const std::string& name)
{
    std::array<char, HTTP_MAX_URI> uri{};
    std::string host = cupsServer();
    // A local socket has no web page; the scheduler's port on this machine
    // has.
    if (host.empty() || host.front() == '/') host = "localhost";
    const size_t colon = host.rfind(':');
    int port = ippPort();
    if (colon != std::string::npos && host.find(']') == std::string::npos && host.find(':') == colon) {
        port = std::atoi(host.c_str() + colon + 1);
        host.erase(colon);
    }
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "http", nullptr, host.c_str(),
                     port, "/printers/%s", name.c_str());
    return uri.data();
}

}  // namespace drvutl

/*
 * Reads a print queue's options from CUPS, saves changed defaults and builds the address of the
 * queue's web page. LoadQueue asks the scheduler for the queue's attributes, then takes the
 * standard options from the destination API and adds those PPD options that have no standard
 * counterpart among them. SaveQueueOptions writes the values back as "<keyword>-default"
 * attributes. Both address the queue through QueueUri and install a password callback that
 * declines, so a refusal comes back as an error and not as a prompt.
 */
#include "drvutl/queue_options.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace drvutl {

namespace {

// The printer options that make up a driver's settings, as CUPS names them
// for every queue; the job options (copies, pages, layout) belong to the
// print dialog.
constexpr std::array<const char*, 8> kPrinterOptions = {
    "media", "media-source", "media-type", "output-bin", "print-color-mode", "print-quality", "printer-resolution",
    "sides"};

// The PPD options that CUPS offers as printer options of the queue.
constexpr std::array<std::pair<const char*, const char*>, 9> kPpdOptionsOfCups = {{
    {"PageSize", "media"},
    {"PageRegion", "media"},
    {"InputSlot", "media-source"},
    {"MediaType", "media-type"},
    {"OutputBin", "output-bin"},
    {"Duplex", "sides"},
    {"ColorModel", "print-color-mode"},
    {"cupsPrintQuality", "print-quality"},
    {"Resolution", "printer-resolution"},
}};

// Exact match against the table; SaveQueueOptions uses it to decide how a value is encoded.
bool IsPrinterOption(const std::string& keyword)
{
    return std::find(kPrinterOptions.begin(), kPrinterOptions.end(), keyword) != kPrinterOptions.end();
}

// No password prompt: the launcher changes what the user may change and
// says so otherwise.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The formatted path is percent-encoded while it is assembled, so a queue named "Front Desk" ends
// in "/printers/Front%20Desk".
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
    // Blank text has to return here, as the arithmetic below needs a first character. For "  A4 "
    // the first is at 2 and the last at 3, which gives a length of 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "Keyword/Text" → both; the text defaults to the keyword.
std::pair<std::string, std::string> KeywordAndText(const std::string& field)
{
    // Splits at the first slash, so further slashes stay in the text: "A4/ISO A4" gives "A4" and
    // "ISO A4".
    const size_t slash = field.find('/');
    if (slash == std::string::npos) return {Trim(field), Trim(field)};
    return {Trim(field.substr(0, slash)), Trim(field.substr(slash + 1))};
}

// Appends the queue's PPD to `ppd` and returns false when there is none or it cannot be read. The
// download goes through a temporary file that disappears when it is closed.
bool FetchPpd(const std::string& name, std::string* ppd)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return false;
    const int fd = ::fileno(file);
    // Cuts the path out of the URI so that the name keeps its encoding, for example
    // "/printers/Office.ppd".
    const std::string resource = QueueUri(name).substr(QueueUri(name).find("/printers/")) + ".ppd";
    const http_status_t status = cupsGetFd(CUPS_HTTP_DEFAULT, resource.c_str(), fd);
    bool ok = status == HTTP_STATUS_OK;
    // The download leaves the file position at the end, so it is set back before reading.
    if (ok) {
        ::lseek(fd, 0, SEEK_SET);
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) ppd->append(buffer.data(), size_t(got));
        // Zero is the end of the file; a negative count is a read error, and the text gathered so
        // far is then reported as a failure.
        ok = got == 0;
    }
    std::fclose(file);
    return ok;
}

// One value of a printer option's attribute as the option's keyword
// ("iso_a4_210x297mm", "draft", "600x300dpi"); empty for a kind of value
// that is no choice (ranges, collections).
std::string ValueKeyword(ipp_attribute_t* attribute, int index, const char* option)
{
    switch (ippGetValueTag(attribute)) {
    case IPP_TAG_KEYWORD:
    case IPP_TAG_NAME:
    case IPP_TAG_NAMELANG: {
        const char* value = ippGetString(attribute, index, nullptr);
        return value != nullptr ? value : "";
    }
    // An enum is a number whose name depends on the option: 4 under "print-quality" becomes
    // "normal".
    case IPP_TAG_ENUM: return ippEnumString(option, ippGetInteger(attribute, index));
    case IPP_TAG_RESOLUTION: {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(attribute, index, &y, &units);
        const std::string unit = units == IPP_RES_PER_INCH ? "dpi" : "dpcm";
        // Equal resolutions are written once: 600 by 600 gives "600dpi", 600 by 300 gives
        // "600x300dpi".
        return (x == y ? std::to_string(x) : std::to_string(x) + "x" + std::to_string(y)) + unit;
    }
    default: return {};
    }
}

// CUPS' translation, or a readable form of the keyword where CUPS has none
// (a system without its message catalogue gives the keyword back).
std::string Translated(const char* translation, const std::string& option, const std::string& keyword)
{
    if (translation != nullptr && *translation != '\0' && keyword != translation) return translation;
    return ReadableKeyword(option, keyword);
}

// A queue's destination and what CUPS knows of it, released together.
class Destination {
public:
    // When the lookup fails, info_ stays null too and Usable() is false. PrinterOption must be
    // called only on a usable destination.
    explicit Destination(const std::string& name) : dest_(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr))
    {
        if (dest_ != nullptr) info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
    }
    ~Destination()
    {
        cupsFreeDestInfo(info_);
        // The count must match the pointer: no destination was allocated when the lookup failed.
        cupsFreeDests(dest_ != nullptr ? 1 : 0, dest_);
    }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    bool Usable() const { return info_ != nullptr; }

    std::optional<QueueOption> PrinterOption(const char* option) const
    {
        ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest_, info_, option);
        if (supported == nullptr) return std::nullopt;
        QueueOption result;
        result.keyword = option;
        // The empty option name keeps ReadableKeyword out of its paper-size branch, since what is
        // translated here is the option's own name.
        result.text = Translated(cupsLocalizeDestOption(CUPS_HTTP_DEFAULT, dest_, info_, option), "", option);
        for (int i = 0; i < ippGetCount(supported); ++i) {
            const std::string value = ValueKeyword(supported, i, option);
            if (value.empty()) continue;
            result.choices.emplace_back(
                value,
                Translated(cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest_, info_, option, value.c_str()), option, value));
        }
        // An option whose values are all of unsupported kinds offers nothing to choose and is left
        // out.
        if (result.choices.empty()) return std::nullopt;
        result.current = Default(option);
        return result;
    }

private:
    // The queue's "<option>-default"; empty when it has none.
    std::string Default(const std::string& option) const
    {
        ipp_attribute_t* value = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_, info_, option.c_str());
        // The count is checked first because an attribute can be present without holding a value.
        return value != nullptr && ippGetCount(value) > 0 ? ValueKeyword(value, 0, option.c_str()) : std::string();
    }

    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

}  // namespace

// Several PPD keywords can share one printer option, as PageSize and PageRegion do with "media".
// An unknown keyword gives an empty string, which matches no offered option, so LoadQueue keeps it
// as the maker's own.
std::string PrinterOptionOfPpdOption(const std::string& ppdKeyword)
{
    for (const auto& [ppd, printer] : kPpdOptionsOfCups)
        if (ppdKeyword == ppd) return printer;
    return {};
}

std::string ReadableKeyword(const std::string& option, const std::string& keyword)
{
    // Paper names are looked up in CUPS' size table, which turns "iso_a4_210x297mm" into "A4". A
    // size without a PPD name falls through to the general form below.
    if (option == "media") {
        if (const pwg_media_t* size = pwgMediaForPWG(keyword.c_str()); size != nullptr && size->ppd != nullptr)
            return size->ppd;
    }
    // For example, "two-sided-long-edge" becomes "Two sided long edge". The capital is made by
    // ASCII arithmetic, so the result does not depend on the locale.
    std::string text = keyword;
    std::replace(text.begin(), text.end(), '-', ' ');
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
    return text;
}

// Goes through the PPD line by line, with `open` marking the option whose block is being read.
// Choice lines count only inside such a block, while defaults are collected wherever they stand
// and assigned after the last line.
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
            // Other types add no option. When no block is open, `open` stays null and their choice
            // lines are ignored.
            if (type != "PickOne" && type != "Boolean") continue;
            // 9 is the length of "*OpenUI *". From "*OpenUI *Duplex/2-Sided Printing: PickOne"
            // this takes the keyword "Duplex" and the text "2-Sided Printing".
            auto [keyword, text] = KeywordAndText(line.substr(9, colon - 9));
            options.push_back({keyword, text, {}, {}});
            // Adding to the vector can move its elements, so the pointer is taken anew after each
            // addition.
            open = &options.back();
        } else if (line.rfind("*CloseUI:", 0) == 0) {
            open = nullptr;
        } else if (line.rfind("*Default", 0) == 0) {
            const size_t colon = line.find(':');
            // 8 is the length of "*Default": "*DefaultPageSize: A4" stores "A4" under "PageSize".
            // If a keyword is repeated, the last line wins.
            if (colon != std::string::npos) defaults[line.substr(8, colon - 8)] = Trim(line.substr(colon + 1));
        } else if (open != nullptr && line.rfind("*" + open->keyword + " ", 0) == 0) {
            // Skips the asterisk, the keyword and the blank, which is 8 characters for "*Duplex ".
            // The blank in the comparison above keeps a longer keyword with the same beginning
            // from matching. What follows the colon is the printer's code and is not kept.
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

// Fills `info` and returns true, or sets `error` and returns false. On failure `info` may already
// be partly filled.
bool LoadQueue(const std::string& name, QueueInfo* info, std::string* error)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    // Asked of the scheduler directly first: a name it does not know would
    // send the destination lookup on a search of the local network.
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(name).c_str());
    // "all": the defaults of a PPD's own options are not among the
    // attributes the destination API asks for.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // cupsDoRequest frees the request itself, so only the response is left to delete.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // IPP's successful statuses run up to IPP_STATUS_OK_CONFLICTING; anything above it is an
    // error.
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
        // ippGetString gives null for values that are not text, so numeric defaults are passed
        // over here.
        if (attributeName == nullptr || value == nullptr) continue;
        const std::string key = attributeName;
        // The strings belong to the response and are copied before it is deleted. For the
        // defaults, the 8 characters of "-default" are cut off, so "Duplex-default" is stored as
        // "Duplex"; the length check rules out an empty option name.
        if (key == "printer-make-and-model") info->makeAndModel = value;
        else if (key == "device-uri") info->deviceUri = value;
        else if (key.size() > 8 && key.ends_with("-default")) defaults.emplace(key.substr(0, key.size() - 8), value);
    }
    ippDelete(response);

    const Destination destination(name);
    if (!destination.Usable()) {
        *error = cupsLastErrorString();
        return false;
    }
    std::set<std::string> offered;
    for (const char* option : kPrinterOptions) {
        if (std::optional<QueueOption> found = destination.PrinterOption(option)) {
            offered.insert(option);
            info->options.push_back(std::move(*found));
        }
    }
    // The maker's own options of a queue with a PPD; CUPS describes the
    // others already.
    std::string ppd;
    // A queue without a PPD is no failure: it is shown with the standard options alone.
    if (FetchPpd(name, &ppd)) {
        for (QueueOption& option : ParsePpdOptions(ppd)) {
            // Avoids showing one setting twice: "Duplex" is dropped when "sides" was offered, but
            // kept when CUPS did not offer "sides".
            if (offered.count(PrinterOptionOfPpdOption(option.keyword)) != 0) continue;
            // The scheduler's value is the queue's present default and takes precedence over the
            // one written in the PPD.
            if (const auto it = defaults.find(option.keyword); it != defaults.end()) option.current = it->second;
            info->options.push_back(std::move(option));
        }
    }
    return true;
}

// Sends all values in a single request that sets them as the queue's defaults. `message` is
// written only when the result is not kSaved.
SaveResult SaveQueueOptions(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                            std::string* message)
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, QueueUri(name).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    for (const auto& [keyword, value] : values) {
        const std::string attribute = keyword + "-default";
        // CUPS knows the value kind of its own options (an enum, a
        // resolution); a PPD option's choice is a name.
        if (IsPrinterOption(keyword)) {
            // An enum's name is known to CUPS by the option's name only.
            const int number = ippEnumValue(keyword.c_str(), value.c_str());
            // "high" for "print-quality" is sent as "5". A keyword that is no enum has no positive
            // number and is sent as it stands. So is a value that starts with a digit, such as
            // "600dpi", which keeps a resolution from shrinking to a bare number.
            const std::string encoded =
                number > 0 && !value.empty() && !std::isdigit(static_cast<unsigned char>(value.front()))
                    ? std::to_string(number)
                    : value;
            cupsEncodeOption(request, IPP_TAG_PRINTER, attribute.c_str(), encoded.c_str());
        } else ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, attribute.c_str(), nullptr, value.c_str());
    }
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/");
    // Without a response there is no status to read from it, so the library's last error stands
    // in.
    const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
    ippDelete(response);
    if (status <= IPP_STATUS_OK_CONFLICTING) return SaveResult::kSaved;
    *message = cupsLastErrorString();
    // These statuses mean that the user may not change the queue, which the caller can tell apart
    // from other failures.
    if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
        status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED) {
        return SaveResult::kRefused;
    }
    return SaveResult::kFailed;
}

// Builds the address from the CUPS server setting, which may be a host, a host with a port or the
// path of a local socket.
std::string QueueWebPage(const std::string& name)
{
    std::array<char, HTTP_MAX_URI> uri{};
    std::string host = cupsServer();
    // A local socket has no web page; the scheduler's port on this machine
    // has.
    if (host.empty() || host.front() == '/') host = "localhost";
    const size_t colon = host.rfind(':');
    int port = ippPort();
    // A single colon outside brackets separates a port: "myhost:8631" gives the host "myhost" and
    // port 8631. An IPv6 address such as "::1" has several colons and is left whole, with the
    // default port.
    if (colon != std::string::npos && host.find(']') == std::string::npos && host.find(':') == colon) {
        port = std::atoi(host.c_str() + colon + 1);
        // Done after the port was read, because the digits are cut off together with the colon.
        host.erase(colon);
    }
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "http", nullptr, host.c_str(),
                     port, "/printers/%s", name.c_str());
    return uri.data();
}

}  // namespace drvutl

/*
 * Reads a printer's capabilities and answers questions about them from the stored result.
 * GetPrinterCapabilityData() queries the printer through a connector, fills capability_, passes
 * some results to the program's document and saves the head height names; the queries for bins,
 * print purposes and drying times then read capability_. Paper sizes are checked against it too,
 * but their measures are fetched from the printer on each call. Document and store lookup sit in
 * one process-wide host behind a mutex.
 */
#include "common/printer_data/printer_data_presenter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <utility>

#include "common/capability_parsers/device_capability_parser.h"
#include "common/foundation/app_log.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_access/printer_connector.h"
#include "common/printer_data/printer_data_host.h"
#include "platform/text.h"

// The records of this module carry its own name, whatever the file is called.
#define PRESENTER_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "CPrinterDataPresenter.cpp", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

// ---------------------------------------------------------------- host

struct Host {
    // Guards the two members below. It is held for copying or replacing them, and released before
    // anything is logged or called back.
    std::mutex mutex;
    ICapabilityDocument* document = nullptr;
    PrinterStoreLookup store;
};

Host& TheHost()
{
    // Built on first use, so registration works even from another file's static initialiser, and
    // its construction is thread-safe.
    static Host host;
    return host;
}

// ---------------------------------------------------------------- tables

struct LabelRow {
    const char* keyword;
    uint32_t stringId;
};
// Prefixes and suffixes share this table: a keyword such as n_lower_1_max is split first and each
// half looked up by itself. Each entry of kHeadHeightSuffixes needs a row here, or the split-off
// suffix finds no label.
constexpr LabelRow kHeadHeightLabels[] = {
    {"_max", 1919},       {"_standard", 1920},  {"_min", 1921},       {"n_higher_3", 1922},
    {"n_higher_2", 1737}, {"n_higher_1", 1738}, {"n_0", 1923},        {"n_lower_1", 1740},
    {"n_lower_2", 1741},  {"n_lower_3", 1742},  {"n_lower_4", 1924},  {"s_lower_3", 1540},
    {"s_lower_2", 1409},  {"s_lower_1", 1539},  {"s_0", 1410},        {"s_higher_1", 1411},
    {"s_higher_2", 1412}, {"n_auto", 1595},     {"s_auto", 1595},
};

constexpr const char* kHeadHeightSuffixes[] = {"_max", "_standard", "_min"};

// A limit in UTF-16 units, not bytes; the checks refuse a length of 260, so 259 is the longest
// that passes.
constexpr size_t kWidePathChars = 260;

// ---------------------------------------------------------------- durations

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A drying-time text as a number and a unit: "(\d+(?:\.\d+)?)?(\w+)?" over
// the whole text; a text of another shape is all unit. Matched by hand, as
// the printer decides how long the text is.
void SplitDuration(const std::string& text, std::string* number, std::string* unit)
{
    size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // A point counts when a digit stands on both sides: "2.5min" gives "2.5" and "min", while
    // "2.min" leaves the point in the rest and so becomes all unit.
    if (i > 0 && i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        i += 2;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    // The rest must be ASCII word characters to its end. "5 sec" fails on the space, so the whole
    // text becomes the unit and ParseDurationTexts() skips it.
    const bool wordRest = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), IsWordChar);
    if (!wordRest) {
        number->clear();
        *unit = text;
        return;
    }
    *number = text.substr(0, i);
    *unit = text.substr(i);
}

// The number times `factor`, the fraction cut off, worked out in decimal so
// that "2.3" times 10 is 23; capped at the largest 32-bit number.
int32_t ScaledDuration(const std::string& number, int64_t factor)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    int64_t value = 0;
    // Checking after each digit keeps value within 32 bits before the next step, so the 64-bit
    // product cannot overflow however long the number is. An empty number gives 0.
    for (char c : whole) {
        value = value * 10 + (c - '0');
        if (value > kMax) return static_cast<int32_t>(kMax);
    }
    value *= factor;
    if (point != std::string::npos) {
        // Nine digits of fraction decide every whole number a factor of 60
        // can reach.
        const std::string fraction = number.substr(point + 1, 9);
        int64_t digits = 0;
        int64_t scale = 1;
        for (char c : fraction) {
            digits = digits * 10 + (c - '0');
            scale *= 10;
        }
        // Multiplied before dividing, so the cut-off happens once: "1.25" times 60 gives 60, then
        // 25 * 60 / 100 = 15, together 75.
        value += digits * factor / scale;
    }
    return static_cast<int32_t>(std::min(value, kMax));
}

// The first key (in key order) whose value is `value`; 54 when none.
int FirstKeyOf(const std::map<std::string, std::string>& values, const std::string& value, std::string* key)
{
    if (key == nullptr) return kPrinterDataNoOutput;
    // Values may repeat; the map's order then makes the smallest key win. Without a match *key
    // keeps its old content.
    for (const auto& [candidate, candidateValue] : values) {
        if (candidateValue == value) {
            *key = candidate;
            return kPrinterDataOk;
        }
    }
    return kPrinterDataFailed;
}

// Whether a value of the map holds `part`; 54 for an empty map.
int AnyValueContains(const std::map<std::string, std::string>& values, const char* part, bool* found)
{
    if (found == nullptr) return kPrinterDataNoOutput;
    // An empty map means nothing is known, so it is a failure with *found left alone rather than a
    // plain no.
    if (values.empty()) return kPrinterDataFailed;
    *found = std::any_of(values.begin(), values.end(),
                         [part](const auto& entry) { return entry.second.find(part) != std::string::npos; });
    return kPrinterDataOk;
}

}  // namespace

// ---------------------------------------------------------------- host seams

ICapabilityDocument* GetTVLDocument()
{
    ICapabilityDocument* document = nullptr;
    {
        std::lock_guard lock(TheHost().mutex);
        document = TheHost().document;
    }
    if (document == nullptr) PRESENTER_LOG("no document registered");
    return document;
}

void SetTVLDocument(ICapabilityDocument* document)
{
    std::lock_guard lock(TheHost().mutex);
    TheHost().document = document;
}

void SetPrinterStoreLookup(PrinterStoreLookup lookup)
{
    std::lock_guard lock(TheHost().mutex);
    TheHost().store = std::move(lookup);
}

// ---------------------------------------------------------------- presenter

CPrinterDataPresenter::CPrinterDataPresenter()
    : tvlInfo_(std::string{}),
      paperSizeKeywords_{"iso_a4_210x297mm", "iso_a3_297x420mm", "iso_a2_420x594mm", "na_letter_8.5x11in",
                         "na_c_17x22in",     "PaperSizeAuto",    "PanelPriority"}
{
}

CPrinterDataPresenter::~CPrinterDataPresenter() = default;

int CPrinterDataPresenter::GetPrinterCapabilityData(const CPrinterDiscoverData& printer, platform::Clock& clock)
{
    CPrinterConnector connector(printer);

    // Both answers are extras for the document: a printer that cannot give
    // them still has its capabilities read.
    bool calibrationTarget = false;
    connector.GetMaintenanceCapability(&calibrationTarget);
    int status = 0;
    std::vector<MarkerEntry> markers;
    connector.GetStatusInfo(&status, &markers);
    if (ICapabilityDocument* document = GetTVLDocument()) {
        document->SetCalibrationTargetSupport(calibrationTarget);
        document->SetMarkerCount(static_cast<int>(markers.size()));
    }

    // The first required read that fails ends the call, before the document's labels and the saved
    // names are touched.
    if (connector.GetPrintCapability(&capability_) != CONNECT_OK) return kPrinterDataQueryFailed;
    if (connector.GetMaintenanceCapabilityInfo(&capability_) != CONNECT_OK) return kPrinterDataQueryFailed;
    HeadHeightNameMap headHeights;
    if (connector.GetHeadHeightName(&headHeights) != CONNECT_OK) return kPrinterDataQueryFailed;
    // Has to come before MakeHeadHeightLabels(), which builds the labels from the names stored in
    // capability_.
    capability_.SetHeadHeightNames(headHeights);

    std::map<int32_t, std::string> labels;
    if (!MakeHeadHeightLabels(&labels)) return kPrinterDataFailed;
    // Looked up again, as the document may have been set or withdrawn while the printer was being
    // queried.
    ICapabilityDocument* document = GetTVLDocument();
    if (document == nullptr) return kPrinterDataFailed;
    document->SetHeadHeightLabels(labels);

    // From here on failures are logged and do not change the result: the capabilities are already
    // in memory and the document is filled.
    bool saved = false;
    std::string path;
    if (GetConnectIdFilePath(&path, printer.GetItem(kDiscoverItemSerialNumber),
                             printer.GetItem(kDiscoverItemDeviceName))) {
        // Taken once the path is known and scoped to the save, so the shared store is not blocked
        // during the printer queries. An answer other than kAcquired skips the save.
        CNamedMutexLock lock(clock);
        if (lock.Lock(kPrinterStoreMutexName, kPrinterStoreMutexWaitMs) == CNamedMutexLock::kAcquired) {
            saved = SaveHeadHeightName(path, capability_.GetHeadHeightNames()) == kDeviceCapabilityOk;
        } else {
            PRESENTER_LOG("mutex lock timedout");
        }
    }
    if (!saved)
        PRESENTER_LOG("failed to save head hight into connect id file or to get connect id file path, ignoring.");
    return kPrinterDataOk;
}

bool CPrinterDataPresenter::LookupLogicalInputbin(const std::string& id, std::string* logicalName) const
{
    std::string bin;
    // Goes through two maps: the id is a value in the bin id map, its key is the bin, and that bin
    // is the key for the logical name. An id shared by several bins resolves to the first of them
    // in key order.
    if (FirstKeyOf(capability_.GetInputBinIds(), id, &bin) != kPrinterDataOk) return false;
    const auto& names = capability_.GetInputBinLogicalNames();
    const auto name = names.find(bin);
    if (name == names.end()) return false;
    *logicalName = name->second;
    return true;
}

int CPrinterDataPresenter::GetSupportLogicalInputbinList(const std::vector<std::string>& ids,
                                                         std::vector<std::string>* out) const
{
    if (out == nullptr) return kPrinterDataNoOutput;
    out->clear();
    for (const std::string& id : ids) {
        std::string name;
        // Ids without a logical name are skipped, so the result can be shorter than ids and its
        // positions need not match. The call fails when nothing is left.
        if (LookupLogicalInputbin(id, &name)) out->push_back(name);
    }
    return out->empty() ? kPrinterDataFailed : kPrinterDataOk;
}

int CPrinterDataPresenter::GetSupportMaintenanceInputbinList(const std::vector<std::string>& bins,
                                                             std::vector<std::string>* out) const
{
    if (out == nullptr) return kPrinterDataNoOutput;
    out->clear();
    const auto& names = capability_.GetInputBinLogicalNames();
    // The input already holds bin keys, so the id step of LookupLogicalInputbin() falls away;
    // unknown bins are skipped in the same way.
    for (const std::string& bin : bins) {
        if (const auto name = names.find(bin); name != names.end()) out->push_back(name->second);
    }
    return out->empty() ? kPrinterDataFailed : kPrinterDataOk;
}

int CPrinterDataPresenter::PullUlvoInputbinInfoFromLogical(const std::string& logicalName, std::string* out) const
{
    return FirstKeyOf(capability_.GetInputBinLogicalNames(), logicalName, out);
}

int CPrinterDataPresenter::IsInCapabilityList(const std::string& text, bool* found) const
{
    if (found == nullptr) return kPrinterDataOk;
    const auto& purposes = capability_.GetPrintPurposes();
    *found = std::find(purposes.begin(), purposes.end(), text) != purposes.end();
    return kPrinterDataOk;
}

int CPrinterDataPresenter::CheckRollInputbinSupport(bool* supported) const
{
    // A substring test: any logical name with "roll" in it counts, in this exact lower case.
    return AnyValueContains(capability_.GetInputBinLogicalNames(), "roll", supported);
}

int CPrinterDataPresenter::CheckSupportAsfInputbinFromPhysical(bool* supported) const
{
    return AnyValueContains(capability_.GetInputBinLogicalNames(), "asf_1", supported);
}

int CPrinterDataPresenter::GetEjectPass(bool* supported) const
{
    return AnyValueContains(capability_.GetOutputBinIds(), "TOP", supported);
}

int CPrinterDataPresenter::GetFrontPosition(bool* supported) const
{
    return AnyValueContains(capability_.GetOutputBinIds(), "FRONT_01", supported);
}

int CPrinterDataPresenter::PullOutputbinFromId(const std::string& id, std::string* name) const
{
    return FirstKeyOf(capability_.GetOutputBinIds(), id, name);
}

int CPrinterDataPresenter::PaperSizeRecord(const CPrinterDiscoverData& printer, const std::string& paperSize,
                                           PAPERSIZE_CAP* record) const
{
    const auto& sizes = capability_.GetPaperSizes();
    // An unlisted size is turned down before a connector is made, so it costs no query to the
    // printer.
    if (std::find(sizes.begin(), sizes.end(), paperSize) == sizes.end()) return kPrinterDataFailed;
    std::memset(record, 0, sizeof *record);
    CPrinterConnector connector(printer);
    return connector.GetPapersizeCap(paperSize, record) == CONNECT_OK ? kPrinterDataOk : kPrinterDataFailed;
}

int CPrinterDataPresenter::GetCutPaperSize(const CPrinterDiscoverData& printer, const std::string& paperSize,
                                           int32_t* width, int32_t* height) const
{
    if (width == nullptr || height == nullptr) return kPrinterDataNoOutput;
    PAPERSIZE_CAP record;
    if (int result = PaperSizeRecord(printer, paperSize, &record); result != kPrinterDataOk) return result;
    *width = static_cast<int32_t>(record.size[0]);
    *height = static_cast<int32_t>(record.size[1]);
    return kPrinterDataOk;
}

int CPrinterDataPresenter::GetMarginBorder(const CPrinterDiscoverData& printer, const std::string& paperSize,
                                           std::array<int32_t, 4>* border, std::array<int32_t, 4>* borderless) const
{
    if (border == nullptr || borderless == nullptr) return kPrinterDataNoOutput;
    PAPERSIZE_CAP record;
    if (int result = PaperSizeRecord(printer, paperSize, &record); result != kPrinterDataOk) return result;
    // The record keeps each group as the printer's second, first, fourth
    // and third number.
    const auto inPrinterOrder = [](const int32_t (&group)[4]) {
        // Swaps within each pair: printer numbers 10, 20, 30, 40 are stored as 20, 10, 40, 30 and
        // come out as 10, 20, 30, 40 again.
        return std::array<int32_t, 4>{group[1], group[0], group[3], group[2]};
    };
    *border = inPrinterOrder(record.borderMargins);
    *borderless = inPrinterOrder(record.borderlessMargins);
    return kPrinterDataOk;
}

std::vector<int32_t> ParseDurationTexts(const std::vector<std::string>& texts, bool tenths)
{
    std::vector<int32_t> values;
    // Texts with another unit or shape add nothing, so values can be shorter than texts and must
    // not be matched to it by position.
    for (const std::string& text : texts) {
        std::string number;
        std::string unit;
        SplitDuration(text, &number, &unit);
        if (unit == "none") {
            values.push_back(0);
        } else if (unit == "sec") {
            // For "2.5sec" tenths mode gives 25; otherwise the fraction is dropped first and the
            // result is 2. A bare "sec" has an empty number and gives 0.
            values.push_back(ScaledDuration(tenths ? number : number.substr(0, number.find('.')), tenths ? 10 : 1));
        } else if (unit == "min" && !tenths) {
            // "1.5min" becomes 60 + 30 = 90 seconds. In tenths mode minutes are skipped.
            values.push_back(ScaledDuration(number, 60));
        }
    }
    return values;
}

int CPrinterDataPresenter::ParseDuration(std::vector<int32_t>* out) const
{
    if (out == nullptr) return kPrinterDataNoOutput;
    *out = ParseDurationTexts(capability_.GetDryingTimesBetweenPages(), false);
    return out->empty() ? kPrinterDataFailed : kPrinterDataOk;
}

int CPrinterDataPresenter::ParseDurationTenths(std::vector<int32_t>* out) const
{
    if (out == nullptr) return kPrinterDataNoOutput;
    *out = ParseDurationTexts(capability_.GetDryingTimesBetweenScans(), true);
    return out->empty() ? kPrinterDataFailed : kPrinterDataOk;
}

void CPrinterDataPresenter::SplitHeadHeightKeyword(const std::string& keyword, std::string* prefix,
                                                   std::string* suffix)
{
    if (prefix == nullptr || suffix == nullptr) return;
    // The first suffix in table order that occurs wins, and all from there to the end becomes the
    // suffix: "n_higher_1_max" gives "n_higher_1" and "_max". Text after a suffix would stay
    // attached to it and find no label.
    for (const char* candidate : kHeadHeightSuffixes) {
        const size_t at = keyword.find(candidate);
        if (at != std::string::npos) {
            *prefix = keyword.substr(0, at);
            *suffix = keyword.substr(at);
            return;
        }
    }
    *prefix = keyword;
    suffix->clear();
}

bool CPrinterDataPresenter::GetHeadHeightLabel(const std::string& keyword, std::string* label)
{
    if (label == nullptr) return false;
    label->clear();
    // Empty is valid: SplitHeadHeightKeyword() yields an empty suffix for keywords such as
    // "n_auto", and an error here would fail the whole map.
    if (keyword.empty()) return true;
    const auto row = std::find_if(std::begin(kHeadHeightLabels), std::end(kHeadHeightLabels),
                                  [&](const LabelRow& r) { return keyword == r.keyword; });
    if (row == std::end(kHeadHeightLabels)) {
        PRESENTER_LOG("%s is not found.", keyword.c_str());
        return false;
    }
    std::string text = LoadUiString(row->stringId);
    if (text.empty()) {
        PRESENTER_LOG("failed to load string(%u).", row->stringId);
        return false;
    }
    *label = std::move(text);
    return true;
}

bool CPrinterDataPresenter::MakeHeadHeightLabels(std::map<int32_t, std::string>* out) const
{
    if (out == nullptr) return false;
    out->clear();
    for (const auto& [height, keyword] : capability_.GetHeadHeightNames()) {
        std::string prefix;
        std::string suffix;
        SplitHeadHeightKeyword(keyword, &prefix, &suffix);
        std::string position;
        std::string level;
        // One unknown part ends the build with false, leaving *out partly filled;
        // GetPrinterCapabilityData() then does not pass it on. Otherwise "n_0_standard" gets the
        // texts of 1923 and 1920 joined without a separator.
        if (!GetHeadHeightLabel(prefix, &position) || !GetHeadHeightLabel(suffix, &level)) return false;
        (*out)[height] = position + level;
    }
    return true;
}

bool CPrinterDataPresenter::GetConnectIdFilePath(std::string* out, const std::string& serialNumber,
                                                 const std::string& deviceName)
{
    if (out == nullptr) {
        PRESENTER_LOG("invalid parameter.");
        return false;
    }
    PrinterStoreLookup store;
    {
        std::lock_guard lock(TheHost().mutex);
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // callback that registers a lookup or asks for the document would otherwise block itself.
        store = TheHost().store;
    }
    // Goes on after the log; without the folder function the folder is empty, which the next check
    // turns into a failure.
    if (!store.dataFolder || !store.printerFolder) PRESENTER_LOG("no package store registered");
    const std::string dataFolder = store.dataFolder ? store.dataFolder() : std::string{};
    const std::string folder = store.printerFolder ? store.printerFolder(dataFolder, serialNumber, deviceName)
                                                   : std::string{};
    if (folder.empty()) {
        PRESENTER_LOG("failed to get printer MIF folder path.");
        return false;
    }
    if (!platform::IsValidUtf8(folder) || platform::Utf16Length(folder) >= kWidePathChars) {
        PRESENTER_LOG("failed to convert string.");
        return false;
    }
    const std::string path = (std::filesystem::path(folder) / kConnectIdFileName).string();
    // Measured again, as the file name can push a folder that passed over the limit.
    if (platform::Utf16Length(path) >= kWidePathChars) {
        PRESENTER_LOG("failed to append path.");
        return false;
    }
    *out = path;
    return true;
}

/*
 * Runs a group of printer simulators and sends the same media to all of them through the program's
 * document and send engine. SimFleet gives each simulator a loopback address and a state folder of
 * its own, with all of them on one port, and notes each database's order and time before the send.
 * FleetSend builds a document with one row per printer, runs the engine, and then compares each
 * simulator's files with those notes and with the media that were sent. The calls must come in the
 * order Start, Prepare, Run, Check, with the simulators' state folders kept until the end.
 */
#include "tests/update_send/sim_fleet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>

#include "common/document/tvl_doc.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/printer_access/printer_discover_data.h"
#include "common/update_send/document_send.h"
#include "platform/atomic_file.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace fleet {

namespace {

// Three start attempts: the port the first printer found free may be taken
// on another loopback address by someone else.
constexpr int kStartAttempts = 3;

// The simulator's index of the media it holds.
constexpr const char* kSimIndexName = "pop_header.xml";

// A file that cannot be opened reads as empty text. StartOnce notices this when it finds no serial
// number or MAC address in it.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The model's serial number with its trailing digits counted up by `step`.
std::string NthSerial(const std::string& first, size_t step)
{
    // Ends at the position where the trailing digits begin, or at the end of the text if there are
    // none.
    size_t digits = first.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(first[digits - 1]))) --digits;
    const std::string number = first.substr(digits);
    // Without trailing digits the step itself is appended, also for step 0: "AB" becomes "AB0".
    if (number.empty()) return first + std::to_string(step);
    const std::string counted = std::to_string(std::stoull(number) + step);
    // Zeros are put back to keep the length: "X0009" with step 1 has the number "0009", counts to
    // "10" and gets two zeros, giving "X0010". If the count outgrows its digits, as from "X99" to
    // "X100", the text becomes longer.
    return first.substr(0, digits) + std::string(number.size() > counted.size() ? number.size() - counted.size() : 0,
                                                  '0') +
           counted;
}

// The model's MAC address with its last two bytes counted up by `step`.
std::string NthMac(const std::string& first, size_t step)
{
    unsigned bytes[6] = {};
    // Text that does not hold six hexadecimal parts is returned unchanged.
    if (std::sscanf(first.c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5]) != 6)
        return first;
    // The two bytes count as one 16-bit number, so a carry goes from the last to the one before:
    // 12:FF with step 1 is 13:00. The mask makes FF:FF wrap to 00:00 and leaves the first four
    // bytes alone.
    const unsigned low = ((bytes[4] << 8 | bytes[5]) + static_cast<unsigned>(step)) & 0xFFFF;
    // Six pairs of digits, five colons and the terminating null make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                  low >> 8, low & 0xFF);
    return text;
}

// All printers get the same model name and differ in serial number and address. The record has no
// TCP port; the tests set it through TransportSettingsScope with the fleet's port.
CPrinterDiscoverData Record(const FleetPrinter& printer)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, kModel);
    data.SetItem(kDiscoverItemSerialNumber, printer.serial);
    data.SetItem(kDiscoverItemPort, printer.address);
    data.SetItem(kDiscoverItemPortType, "1");
    return data;
}

std::string Joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

// The run's observer: the dialog's reports, and what went to each printer.
class RunObserver : public update_send::SendObserver {
public:
    // Keeps references only, so the reporter and the list must outlive the observer.
    RunObserver(update_send::SendRunReporter& reporter, std::vector<std::pair<std::string, std::string>>& sent)
        : reporter_(reporter), sent_(sent)
    {
    }
    void OnRowWaiting(unsigned) override {}
    void OnRowCount(unsigned, unsigned, unsigned) override {}
    void OnRowResult(unsigned, uint32_t, unsigned) override {}
    void OnProgressTotal(unsigned) override {}
    void OnProgressStep(unsigned, unsigned) override {}
    void OnMediaSending(unsigned row, const update_send::UpdateMediaEntry& entry) override
    {
        reporter_.MediaSending(row, entry);
        // Every printer is sent the same media, so the first row's list stands for all. Recording
        // each row would give 8 entries for 2 media and 4 printers, and Check would report a wrong
        // count. The paths are kept rather than the contents, so the files must still exist when
        // Check reads them.
        if (row != 0) return;
        sent_.emplace_back(entry.mediaId, entry.mediaFilePath);
    }
    void OnMediaSent(unsigned row, const update_send::UpdateMediaEntry& entry, int32_t result) override
    {
        reporter_.MediaSent(row, entry, result);
    }
    void OnPrinterDone(unsigned row, uint32_t state, unsigned) override { reporter_.PrinterDone(row, state); }
    void OnRestoreDone(unsigned row, int32_t count, uint32_t state) override
    {
        reporter_.RestoreDone(row, count, state);
    }
    // Kept for Run, which reads it once the engine has finished.
    void OnRunEnded(const std::string& failure) override { failure_ = failure; }

    const std::string& Failure() const { return failure_; }

private:
    update_send::SendRunReporter& reporter_;
    std::vector<std::pair<std::string, std::string>>& sent_;
    std::string failure_;
};

}  // namespace

SimFleet::SimFleet(fs::path demoSet, fs::path folder, fs::path binaries)
    : demoSet_(std::move(demoSet)), folder_(std::move(folder)), binaries_(std::move(binaries))
{
}

// Ends the simulators with the fleet, including when a test leaves early on a failed assertion.
SimFleet::~SimFleet() { Stop(); }

fs::path SimFleet::Package() const
{
    return demoSet_ / "packages" / (std::string(kModel) + "_model.am1x");
}

// Only the processes go. The printer records stay until the next StartOnce, and the state folders
// stay on disk.
void SimFleet::Stop()
{
    for (auto& process : processes_) process->Stop();
    processes_.clear();
}

// Writes one rule per line and replaces the whole file, so rules from an earlier call are dropped
// and an empty list leaves no rule. The index counts from 0: index 2 is the printer at 127.0.0.3.
// An index beyond the fleet throws from `at`.
void SimFleet::SetFaults(size_t index, const std::vector<std::string>& rules) const
{
    std::string text;
    for (const std::string& rule : rules) text += rule + "\n";
    platform::WriteFileAtomically(printers_.at(index).state / "faults", text);
}

bool SimFleet::Start(size_t count, std::string& error)
{
    // Each printer's number is the last part of its address, so the count has to stay within one
    // byte: 200 printers end at 127.0.0.200.
    if (count == 0 || count > 200) {
        error = "from 1 to 200 printers";
        return false;
    }
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // Any failure leads to another attempt, not only a taken port. If all attempts fail,
        // `error` holds the reason of the last one.
        if (StartOnce(count, error)) return true;
        Stop();
        // The port was taken somewhere: all printers move to another.
        port_ = 0;
    }
    return false;
}

bool SimFleet::StartOnce(size_t count, std::string& error)
{
    // Simulators from an earlier start must be gone before their state folders are deleted and
    // copied anew below.
    Stop();
    printers_.clear();
    const fs::path model = demoSet_ / kModel;
    const std::string modelIni = ReadFile(model / "model.ini");
    const std::string capability = ReadFile(model / "device_capability.xml");
    std::smatch found;
    // The group takes the rest of the line and stops before a carriage return, so files with
    // either kind of line ending work.
    const std::regex serialLine(R"(serial=([^\r\n]*))");
    const std::regex macText(R"(([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2})");
    if (!std::regex_search(modelIni, found, serialLine)) {
        error = "no serial number in " + (model / "model.ini").string();
        return false;
    }
    // Copied out at once, because the next search overwrites the match.
    const std::string firstSerial = found[1];
    if (!std::regex_search(capability, found, macText)) {
        error = "no MAC address in " + (model / "device_capability.xml").string();
        return false;
    }
    const std::string firstMac = found[0];

    for (size_t i = 0; i < count; ++i) {
        FleetPrinter printer;
        printer.address = "127.0.0." + std::to_string(i + 1);
        printer.serial = NthSerial(firstSerial, i);
        printer.mac = NthMac(firstMac, i);
        printer.state = folder_ / ("printer-" + std::to_string(i + 1));
        std::error_code failed;
        // A folder left by an earlier attempt has to go, since the copy does not overwrite
        // existing files and would fail on them.
        fs::remove_all(printer.state, failed);
        fs::create_directories(printer.state.parent_path(), failed);
        // Each of these calls sets the error code anew, so the check below sees the copy's result
        // alone. That is enough: the copy fails by itself if the parent folder is missing or old
        // files remain.
        fs::copy(model, printer.state, fs::copy_options::recursive, failed);
        if (failed) {
            error = "cannot copy the model's state: " + failed.message();
            return false;
        }
        // The texts read from the model are the source for every printer, so each number is
        // counted from the first one and not from the printer before. The MAC address can serve as
        // a pattern as it stands, being only hexadecimal digits and colons, and each place where
        // it occurs is replaced.
        if (!WriteFile(printer.state / "model.ini",
                       std::regex_replace(modelIni, serialLine, "serial=" + printer.serial)) ||
            !WriteFile(printer.state / "device_capability.xml",
                       std::regex_replace(capability, std::regex(firstMac), printer.mac))) {
            error = "cannot write the state of " + printer.address;
            return false;
        }
        // Its own database: the model's media turned by its number and a
        // database time of its own.
        const std::string index = (printer.state / "media" / kSimIndexName).string();
        CPopHeader header;
        // An empty order is refused here because the rotation below divides by its size.
        if (LoadPopHeaderFile(index, header) != 0 || header.GetMediaOrder().empty()) {
            error = "cannot read " + index;
            return false;
        }
        std::vector<std::string> order = header.GetMediaOrder();
        // With media A, B and C, printer 0 keeps A B C, printer 1 gets B C A and printer 2 gets C
        // A B. Printer 3 has the first order again, but its database time still differs, as that
        // is raised by the printer's number.
        std::rotate(order.begin(), order.begin() + static_cast<long>(i % order.size()), order.end());
        header.SetMediaOrder(order);
        header.SetPopDbTime(header.GetPopDbTime() + static_cast<int32_t>(i));
        if (WritePopHeader(header, index) != 0) {
            error = "cannot write " + index;
            return false;
        }
        // Noted as written to the file, before the simulator starts, so Check has the state from
        // before any send.
        printer.orderBefore = order;
        printer.dbTimeBefore = header.GetPopDbTime();

        // With port 0 the first simulator picks a free port and prints it. Each later one is given
        // that number, so all printers share a port and differ by address.
        std::vector<std::string> argv = {(binaries_ / "tvl-printer-sim").string(), "--state", printer.state.string(),
                                         "--bind", printer.address, "--port", std::to_string(port_)};
        auto process = std::make_unique<testsupport::ChildProcess>();
        if (!process->Start(argv)) {
            error = "cannot start " + argv[0];
            return false;
        }
        const std::optional<std::string> line = process->ReadLine(std::chrono::seconds(10));
        // Stored before the answer is checked, so that Stop also reaches a simulator that did not
        // report a port.
        processes_.push_back(std::move(process));
        // Only a line made up of digits is accepted; no line within ten seconds, an empty one or a
        // message means the start failed. This also keeps the conversion below from throwing on
        // text.
        if (!line || line->empty() || line->find_first_not_of("0123456789") != std::string::npos) {
            error = "the printer at " + printer.address + " did not start";
            return false;
        }
        port_ = static_cast<uint16_t>(std::stoul(*line));
        printers_.push_back(std::move(printer));
    }
    return true;
}

FleetSend::FleetSend(const SimFleet& fleet) : fleet_(fleet) {}

FleetSend::~FleetSend() = default;

// Needs a started fleet. `eachKind` limits how many media are chosen among those the printers lack
// and, separately, among those they hold; 0 takes all of them. Each call begins with a new
// document.
bool FleetSend::Prepare(std::string& error, size_t eachKind)
{
    const std::vector<FleetPrinter>& printers = fleet_.Printers();
    if (printers.empty()) {
        error = "no printer";
        return false;
    }
    document_ = std::make_unique<CTVLDoc>();
    std::string temp;
    if (!document_->GetTvlTempDir(&temp)) {
        error = "no temporary folder";
        return false;
    }
    // The current printer, read as the main window reads it.
    const CPrinterDiscoverData first = Record(printers.front());
    document_->AddPrinterMediaPresenter("printer", CPrinterMediaPresenter(first, temp, temp + "/printer", true, false));
    document_->SetMasterPresenterKey("printer");
    document_->SetPresenterKey("printer");
    document_->SetOperationState(0);
    // Origin 0 is an add, for which the media come from the presenter behind the add key set
    // further down.
    document_->additionOrigin = 0;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_->GetPrinterMediaPresenter("printer", &printer)) {
        error = "no printer presenter";
        return false;
    }
    const int32_t language = LANGUAGE_EN;
    // The first printer has to be read before the package is imported, because the import is given
    // the MIT map pulled from that printer.
    if (const int32_t read = printer->ReceiveLatestMediaData(&language, true); read != 0) {
        error = "reading the first printer failed: " + std::to_string(read);
        return false;
    }
    std::string mitMap;
    if (printer->PullMitMapFilePath(mitMap) != 0) {
        error = "no MIT map of the first printer";
        return false;
    }

    // The maker's package, every media of it chosen.
    CServerMediaPresenter package(first, temp, temp + "/package", true, false);
    package.PutMitMapPath(mitMap);
    if (const auto imported = package.ImportMediaFile(fleet_.Package().string(), kMediaSetMakerPackage, LANGUAGE_EN,
                                                      "", "", "");
        imported != 0) {
        error = "importing the package failed: " + std::to_string(imported);
        return false;
    }
    chosen_.clear();
    // The first printer's order is enough to tell held media from missing ones: the others hold
    // the same media, only rotated.
    const std::vector<std::string>& held = printers.front().orderBefore;
    const std::vector<std::string> offered = package.GetMediaDataStore().GetPopHeader().GetMediaOrder();
    // Missing media are chosen first, then held ones, each kind in the package's order. With
    // `eachKind` 1 this gives two keys, one of each kind. If the package offers fewer of a kind,
    // fewer are chosen without an error.
    for (bool heldKind : {false, true}) {
        size_t taken = 0;
        for (const std::string& key : offered) {
            if ((std::find(held.begin(), held.end(), key) != held.end()) != heldKind) continue;
            if (eachKind != 0 && taken == eachKind) break;
            chosen_.push_back(key);
            ++taken;
        }
    }
    package.PutConvertedMediaIdList(chosen_);
    // The package goes in after its list of chosen media is set. Without the add key below, an add
    // would prepare successfully with nothing to send.
    document_->AddServerMediaPresenter("package", package);
    document_->SetConvertPresenterKey("package");
    document_->SetAddPresenterKey("package");

    // The further printers, under keys as the update media dialog makes them.
    std::vector<std::string> slaves;
    // Starts at 1 because the first printer is already the master. The fixed time is the same in
    // every key, so the number alone keeps the keys apart. The keys are listed in the printers'
    // order, which makes row i the printer i; Check depends on this.
    for (size_t i = 1; i < printers.size(); ++i) {
        const std::string key = std::string(kModel) + "_1700000000_" + std::to_string(i);
        // Each presenter gets a folder named after its key, so the program's copies of different
        // printers do not mix.
        const fs::path folder = fs::path(temp) / key;
        std::error_code failed;
        fs::create_directories(folder, failed);
        document_->AddPrinterMediaPresenter(
            key, CPrinterMediaPresenter(Record(printers[i]), temp, folder.string(), true, false));
        slaves.push_back(key);
    }
    document_->SlavePrinterKeys() = slaves;
    return true;
}

// Returns each row's final state, or an empty map with `failure` set if the run could not start.
// At most `maxParallel` printers are served at once; with fewer than there are rows, workers go on
// to further printers.
std::map<unsigned, uint32_t> FleetSend::Run(std::string& failure, unsigned maxParallel)
{
    failure.clear();
    sent_.clear();
    std::vector<CPrinterMediaPresenter*> presenters;
    if (!document_ || !update_send::GetUpdatePresenterList(*document_, &presenters, &failure)) {
        // Without a document no lookup took place and there is no text yet, so one is given here.
        if (failure.empty()) failure = "not prepared";
        return {};
    }
    // Owns the targets, while the engine gets plain pointers to them. Both lists are declared
    // outside the engine's block so that they outlive it.
    std::vector<std::unique_ptr<update_send::PrinterMediaSendTarget>> owned;
    std::vector<update_send::SendTarget*> targets;
    for (CPrinterMediaPresenter* presenter : presenters) {
        owned.push_back(std::make_unique<update_send::PrinterMediaSendTarget>(*presenter));
        targets.push_back(owned.back().get());
    }
    update_send::SendRunReporter reporter(*document_, presenters);
    RunObserver observer(reporter, sent_);
    std::map<unsigned, uint32_t> results;
    {
        // The inner block destroys the engine while the observer, the reporter and the targets it
        // uses still exist.
        update_send::UpdateSendEngine engine(targets, observer);
        update_send::SendRunSettings settings;
        settings.origin = update_send::DocumentOrigin(*document_);
        settings.language = LANGUAGE_EN;
        settings.maxParallel = maxParallel;
        CTVLDoc* document = document_.get();
        // The entries are prepared from the document when the engine asks for them. The captured
        // pointer stays valid because the document is not replaced before the engine is gone.
        settings.prepare = [document](std::vector<update_send::UpdateMediaEntry>& entries, std::string& why) {
            return update_send::PrepareDocumentEntries(*document, entries, why);
        };
        if (!engine.Start(settings)) {
            failure = "the engine did not start";
            return {};
        }
        // The results and the observer's failure are read only after the run has ended.
        engine.Wait();
        results = engine.Results();
    }
    failure = observer.Failure();
    return results;
}

// Returns one text per deviation, and an empty list if everything is as expected. Rows named in
// `failedRows` are excused from holding the sent media and from a changed database time, but the
// program's copy must still agree with the printer.
std::vector<std::string> FleetSend::Check(const std::vector<unsigned>& failedRows) const
{
    std::vector<std::string> faults;
    std::vector<CPrinterMediaPresenter*> presenters;
    std::string failure;
    if (!document_ || !update_send::GetUpdatePresenterList(*document_, &presenters, &failure)) {
        faults.push_back("no rows: " + failure);
        return faults;
    }
    const std::vector<FleetPrinter>& printers = fleet_.Printers();
    // Rows and printers are compared by index below, so nothing further can be checked when the
    // counts differ.
    if (presenters.size() != printers.size()) {
        faults.push_back(std::to_string(presenters.size()) + " rows for " + std::to_string(printers.size()) +
                         " printers");
        return faults;
    }
    if (sent_.size() != chosen_.size()) {
        faults.push_back(std::to_string(sent_.size()) + " media sent of " + std::to_string(chosen_.size()));
    }
    // The sent files are read once, in the order of `sent_`, and compared with every printer's
    // archives by the same index.
    std::vector<std::string> sentBytes;
    for (const auto& [key, file] : sent_) sentBytes.push_back(ReadFile(file));

    for (size_t i = 0; i < printers.size(); ++i) {
        const FleetPrinter& printer = printers[i];
        const std::string name = printer.address + ": ";
        // The expected order is the printer's own, with missing media appended in the order sent:
        // B C A after sending D and C is B C A D. C was held already and keeps its place.
        std::vector<std::string> expected = printer.orderBefore;
        for (const auto& [key, file] : sent_) {
            if (std::find(expected.begin(), expected.end(), key) == expected.end()) expected.push_back(key);
        }
        CPopHeader held;
        const std::string index = (printer.state / "media" / kSimIndexName).string();
        if (LoadPopHeaderFile(index, held) != 0) {
            faults.push_back(name + "cannot read its database");
            continue;
        }
        const bool failed = std::find(failedRows.begin(), failedRows.end(), i) != failedRows.end();
        if (!failed && held.GetMediaOrder() != expected) {
            faults.push_back(name + "holds " + Joined(held.GetMediaOrder()) + " instead of " + Joined(expected));
        }
        // Compared with the printer's own earlier time, since each one started from a different
        // value.
        if (!failed && held.GetPopDbTime() == printer.dbTimeBefore) {
            faults.push_back(name + "its database time did not move");
        }
        // The order shows only which media are listed, so the stored archives are also compared
        // byte by byte with the files sent.
        for (size_t m = 0; m < sent_.size() && !failed; ++m) {
            const fs::path archive = printer.state / "media" / "minipop" / (sent_[m].first + ".tar");
            if (ReadFile(archive) != sentBytes[m]) faults.push_back(name + "holds another " + sent_[m].first);
        }
        // The program's copy of the row's printer is that printer's.
        const CPopHeader& copy = presenters[i]->GetMediaDataStore().GetPopHeader();
        // Checked for failed rows too: whatever the printer ended up with, the copy must show the
        // same order and time.
        if (copy.GetMediaOrder() != held.GetMediaOrder() || copy.GetPopDbTime() != held.GetPopDbTime()) {
            faults.push_back(name + "the program's copy of row " + std::to_string(i) + " is not its printer's");
        }
        // Catches a row that was tied to a different printer's address.
        if (presenters[i]->GetConnector().GetDiscoverData().GetItem(kDiscoverItemPort) != printer.address) {
            faults.push_back(name + "row " + std::to_string(i) + " is another printer");
        }
    }
    return faults;
}

}  // namespace fleet

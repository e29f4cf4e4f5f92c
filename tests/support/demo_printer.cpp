/*
 * Puts a document with a simulated printer behind the program's global hooks and takes it down
 * again. The constructor redirects the folders and installs the global services; Start runs the
 * simulator on a copy of the demo state, reads the media, adds a package if asked and then
 * publishes the document; Select picks a media in it. As the hooks are global, one object at a
 * time can be in use. Start must succeed before Select, Doc(), Printer() or Sim() is called, since
 * these dereference pointers that it fills.
 */
#include "tests/support/demo_printer.h"

#include <algorithm>
#include <iostream>

#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/ui_texts.h"
#include "common/model/reference_pop.h"
#include "common/printer_data/printer_data_host.h"
#include "common/printer_data/printer_data_presenter.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace testsupport {

// The variables are held by members declared before the simulator and the document, so they are
// set before either exists and outlive both.
DemoPrinter::DemoPrinter(const fs::path& folder)
    : folder_(folder),
      tmp_("TMPDIR", folder.string()),
      config_("TVL_CONFIG_HOME", (folder / "config").string()),
      userData_("TVL_USER_DATA_DIR", (folder / "data").string()),
      commonData_("TVL_COMMON_DATA_DIR", (folder / "common").string())
{
    SetProgramLibraryFolderForTesting(BinaryFolder());
    // The one English table is passed for both arguments. A constructor cannot use the ASSERT
    // macros, so a missing file marks the test as failed and setup goes on.
    if (const auto english = UiTextTable::Load(BinaryFolder() / "texts" / "ENU.txt"))
        SetUiTexts(std::make_shared<UiTexts>(*english, *english));
    else
        ADD_FAILURE() << "no English texts in " << BinaryFolder();
    // The service is a member of this object and is hooked in by address, so the destructor has to
    // unhook it.
    SetMessageBoxService(&boxes);
    // What stopped a step is in the log.
    SetAppLogObserverForTesting([](int level, const char*, unsigned, const char*, const char*,
                                   const std::string& message) {
        if (level == APP_LOG_ERROR) std::cerr << "log: " << message << "\n";
    });
}

DemoPrinter::~DemoPrinter()
{
    // The hooks hold a plain pointer to the document, so they are cleared before it is destroyed.
    // The services go after it, in the reverse of the order in which the constructor set them, so
    // they are still there while the document is torn down.
    SetTVLDocument(nullptr);
    SetCustomMediaDocument(nullptr);
    SetTestPrintDocument(nullptr);
    printer_ = nullptr;
    doc_.reset();
    SetAppLogObserverForTesting(nullptr);
    SetMessageBoxService(nullptr);
    SetUiTexts(nullptr);
    SetProgramLibraryFolderForTesting(std::nullopt);
}

DemoPrinterOptions CustomMediaOnTheRoll(const std::string& custom, const std::string& base)
{
    DemoPrinterOptions options;
    // Model and serial number are changed together, because the default serial number belongs to
    // the default model.
    options.model = "WQ-2400";
    options.serialNumber = "SIMQ240001";
    options.rollMedia = custom;
    options.discovered = true;
    options.packageMedia = {base};
    options.packageReferencePop = true;
    return options;
}

::testing::AssertionResult DemoPrinter::Start(const DemoPrinterOptions& options)
{
    using ::testing::AssertionFailure;
    const fs::path demo = fs::path(TVL_DEMO_MEDIA_SET) / options.model;
    if (!fs::exists(demo)) return AssertionFailure() << "no printer " << options.model << " in " << TVL_DEMO_MEDIA_SET;
    const fs::path state = folder_ / "state";
    // The simulator works on a copy, so the demo set stays as it is. An existing file makes the
    // copy throw, so each Start needs a folder without an earlier state.
    fs::copy(demo, state, fs::copy_options::recursive);
    if (!options.rollMedia.empty()) {
        // Two replacements are made in turn: first photo_glossy is emptied out of the roll1 entry,
        // then the set's custom media key is swapped for the wanted one.
        std::string status = ReadFile(state / "status.xml");
        // The roll names a paper type and a custom media; a custom media
        // alone is what a roll loaded with one reports.
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"physicalinputbin=\"roll1\">photo_glossy<", "physicalinputbin=\"roll1\"><"},
              {"custom-media-type-oxlen-00001234", options.rollMedia}}) {
            const size_t at = status.find(from);
            // A text that is not found fails the start, as the test would otherwise run with the
            // set's own paper on the roll. Only the first match is replaced.
            if (at == std::string::npos) return AssertionFailure() << "status.xml has no " << from;
            status.replace(at, from.size(), to);
        }
        WriteFile(state / "status.xml", status);
    }
    SimOptions simOptions;
    simOptions.state = state;
    sim_ = std::make_unique<SimProcess>(simOptions);
    if (!sim_->Started()) return AssertionFailure() << "the simulator did not start: " << sim_->StartError();
    transport_ = std::make_unique<TransportSettingsScope>(sim_->Port());

    record_.SetItem(kDiscoverItemDeviceName, options.model);
    record_.SetItem(kDiscoverItemSerialNumber, options.serialNumber);
    record_.SetItem(kDiscoverItemPort, "127.0.0.1");
    record_.SetItem(kDiscoverItemPortType, "1");
    doc_ = std::make_unique<CTVLDoc>();
    std::string temp;
    if (!doc_->GetTvlTempDir(&temp)) return AssertionFailure() << "no temporary folder";
    doc_->AddPrinterMediaPresenter("printer", CPrinterMediaPresenter(record_, temp, temp + "/printer", true, false));
    doc_->SetMasterPresenterKey("printer");
    doc_->SetPresenterKey("printer");
    if (options.discovered) {
        doc_->supportRollInputBin = true;
        doc_->GetDiscoverPresenter().SetDiscoverList({record_});
    }
    // The document was given a temporary presenter, so the one to work with is asked back from it.
    // The pointer is good only as long as the document lives.
    if (!doc_->GetPrinterMediaPresenter("printer", &printer_)) return AssertionFailure() << "no printer presenter";
    const int32_t language = LANGUAGE_EN;
    // Has to come before the package steps, which take the calibration group or the exported media
    // from this presenter.
    if (const int result = printer_->ReceiveLatestMediaData(&language, true); result != 0)
        return AssertionFailure() << "reading the printer's media: " << result;

    // This choice wins when `packageMedia` is filled as well, and `packageReferencePop` is then
    // not looked at.
    if (options.storedPackage) {
        const fs::path package = fs::path(TVL_DEMO_MEDIA_SET) / "packages" / (options.model + "_model.am1x");
        // Read from the copied state, so the package is filed and read back under the id that the
        // simulated printer has.
        const std::string productId = platform::profile::GetString(state / "model.ini", "model", "product_id", "");
        if (const int32_t filed =
                CMifManagementLib().ReadOxlenMIF(package.string(), (state / "media" / "mit_map.xml").string(), productId);
            filed != 0)
            return AssertionFailure() << "filing " << package << " in the package store: " << filed;
        std::string group;
        if (const auto result = printer_->GetCalibrationGroup(&group); result != 0)
            return AssertionFailure() << "the printer's calibration group: " << result;
        // Filled as a local and added only after a good read, so a failure leaves the document
        // without a half-read "package".
        CServerMediaPresenter base(record_, temp, temp + "/package", true, false);
        if (const int32_t read = base.ReadMediaFile(productId, LANGUAGE_EN, group); read != 0)
            return AssertionFailure() << "reading the stored package: " << read;
        doc_->AddServerMediaPresenter("package", base);
        doc_->SetConvertPresenterKey("package");
    } else if (!options.packageMedia.empty()) {
        const std::string package = temp + "/package.am1x";
        // The package is made by a round trip: the chosen media are exported from the printer to a
        // file, which is then imported into a server presenter.
        if (const int result = printer_->ExportMediaData(options.packageMedia, package, nullptr, false, true);
            result != 0)
            return AssertionFailure() << "exporting the package's media: " << result;
        CServerMediaPresenter base(record_, temp, temp + "/package", true, false);
        if (const auto result = base.ImportMediaFile(package, kMediaSetExportedPackage, LANGUAGE_EN, "", "", "");
            result != 0)
            return AssertionFailure() << "importing the package: " << result;
        if (options.packageReferencePop) {
            if (const auto result = base.PutReferencePop(CReferencePOP()); result != 0u)
                return AssertionFailure() << "the package's reference POP: " << result;
        }
        doc_->AddServerMediaPresenter("package", base);
        doc_->SetConvertPresenterKey("package");
    }

    // Reached only when the steps above succeeded, so an earlier failure never publishes a
    // half-filled document.
    SetTVLDocument(doc_.get());
    SetCustomMediaDocument(doc_.get());
    SetTestPrintDocument(doc_.get());
    CPrinterDataPresenter data;
    if (const auto result = data.GetPrinterCapabilityData(record_); result != 0)
        return AssertionFailure() << "the printer's capabilities: " << result;
    doc_->SetPrinterDataPresenter(data);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DemoPrinter::Select(const std::string& key)
{
    const std::vector<std::string> order = printer_->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    const auto at = std::find(order.begin(), order.end(), key);
    if (at == order.end()) return ::testing::AssertionFailure() << "the printer has no media " << key;
    doc_->SetSelectionIndex(0);
    // The id is the key's position in the header's media order: with the order A, B, C the key B
    // gives the list {1}, and selection index 0 points to that single entry. The position is taken
    // now, so a later change of the order calls for a new Select.
    doc_->SetIdList({static_cast<int>(at - order.begin())});
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport

#pragma once

// One printer of the demo media set in the printer simulator, read into a
// document that the program's document hooks point at, with the English
// texts and a recording message box service in place: the start of a window
// test that works against a real printer. A member of the fixture, after the
// folder it works in:
//
//   testsupport::TempDir dir;
//   testsupport::DemoPrinter demo{dir.Path()};
//   void SetUp() override
//   {
//       testsupport::DemoPrinterOptions printer;
//       printer.packageMedia = {kBase};
//       ASSERT_TRUE(demo.Start(printer));
//       ASSERT_TRUE(demo.Select(kCustom));
//   }
//
// A program that uses it lists `demo_printer` in LIBS and, in DEPENDS,
// custom_media_demo_set, tvl-printer-sim and the printer libraries it loads.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/foundation/message_box.h"
#include "common/printer_access/printer_discover_data.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"

namespace testsupport {

struct DemoPrinterOptions {
    // The printer's folder in the demo media set; also its device name.
    std::string model = "WQ-4400";
    std::string serialNumber = "SIMQ440001";
    // A custom media the roll holds in place of the set's own paper; empty:
    // the roll as the set has it.
    std::string rollMedia;
    // Base media taken from the printer into the server presenter "package",
    // the document's convert presenter, as the maker's package of the model
    // would give them; empty: no package.
    std::vector<std::string> packageMedia;
    bool packageReferencePop = false;  // the package holds an (empty) reference POP
    // Instead: the maker's package of the model (the set's WQ-4400 only),
    // filed in the program's package store as the demo files it and read
    // from there into "package", the convert presenter; its reference POP
    // holds the ink sets of every ink level.
    bool storedPackage = false;
    // The document found the printer by discovery and knows its roll input bin.
    bool discovered = false;
};

// The second printer of the set, found by discovery, with the custom media
// `custom` on its roll and `base`, the media it was made from, in the
// package: what a custom media's prints need.
DemoPrinterOptions CustomMediaOnTheRoll(const std::string& custom, const std::string& base);

class DemoPrinter {
public:
    // Points TMPDIR, the configuration and the user data below `folder`
    // (created by the caller) for the object's lifetime; the simulator's
    // state is `folder`/state.
    explicit DemoPrinter(const std::filesystem::path& folder);
    // Unhooks and drops the document, then stops the printer.
    ~DemoPrinter();
    DemoPrinter(const DemoPrinter&) = delete;
    DemoPrinter& operator=(const DemoPrinter&) = delete;

    // Starts the printer and reads its media into the presenter "printer",
    // the master and current one; says which step failed.
    ::testing::AssertionResult Start(const DemoPrinterOptions& options);
    // Makes the media `key` of the printer the document's selection.
    ::testing::AssertionResult Select(const std::string& key);

    CTVLDoc& Doc() { return *doc_; }
    CPrinterMediaPresenter& Printer() { return *printer_; }
    const CPrinterDiscoverData& Record() const { return record_; }
    const SimProcess& Sim() const { return *sim_; }

    RecordingMessageBoxService boxes;

private:
    std::filesystem::path folder_;
    ScopedEnv tmp_;
    ScopedEnv config_;
    ScopedEnv userData_;
    ScopedEnv commonData_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<TransportSettingsScope> transport_;
    CPrinterDiscoverData record_;
    std::unique_ptr<CTVLDoc> doc_;
    CPrinterMediaPresenter* printer_ = nullptr;
};

}  // namespace testsupport

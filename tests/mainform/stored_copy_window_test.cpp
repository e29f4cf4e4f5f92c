// The main window started with a remembered printer whose stored copy is
// out of date, on the demo's own set-up (its printers found through their
// search agents): the media show while their new copy is still being
// written beside the window, and the window ends, by its close or by
// SIGTERM, only once the copy is complete in the printer's slot. The
// writing is held up by the package store's lock, which the test holds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>
#include <unistd.h>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/program_libraries.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_select/printer_select_services.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/demo_setup.h"
#include "tests/support/program_windows.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/test_support.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/main_frame.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
    analyticstest::FakeServiceManager sdk;
    CTVLGaManagementLib analytics{&sdk, "3.0.0"};
};

using Program = qttest::RunningProgram<ProgramEnvironment>;

std::string IniValue(const fs::path& file, const std::string& name)
{
    const std::string text = testsupport::ReadFile(file);
    std::smatch match;
    return std::regex_search(text, match, std::regex("(^|\n)" + name + "=([^\r\n]*)")) ? match[2].str() : "";
}

class StoredCopyWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::SnmpdAgent::Program()) GTEST_SKIP() << "snmpd is not installed";
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        setup_ = std::make_unique<testsupport::DemoSetup>(dir_ / "demo");
        ASSERT_TRUE(setup_->Started()) << setup_->StartError();
        const std::vector<const testsupport::DemoSetupPrinter*> printers = setup_->PrintersOf("WQ-4400");
        ASSERT_FALSE(printers.empty());
        printer_ = printers.front();
        device_ = IniValue(printer_->state / "model.ini", "name");
        ASSERT_FALSE(device_.empty());
        DefaultPrinterSelectServices().searchTimeout = 3000ms;
        InstallPrinterWindows();
    }
    void TearDown() override
    {
        CMainFormView::Windows() = {};
        SetProgramLibraryFolderForTesting(std::nullopt);
    }

    // The printer remembered as an earlier run leaves it, its stored copy
    // then made out of date as another program's change of the printer's
    // media would leave it: the slot's header file.
    fs::path RememberOutOfDate()
    {
        CPrinterDiscoverData record;
        record.SetItem(kDiscoverItemDeviceName, device_);
        record.SetItem(kDiscoverItemSerialNumber, printer_->serial);
        record.SetItem(kDiscoverItemPort, printer_->address);
        record.SetItem(kDiscoverItemPortType, "1");
        const fs::path work = dir_ / "earlier";
        fs::create_directories(work);
        CPrinterMediaPresenter media(record, work.string(), (work / "media").string(), true, false);
        int32_t language = 1;
        EXPECT_EQ(media.ReceiveLatestMediaData(&language, true), 0);
        EXPECT_EQ(media.RegisterLocalPrinterMediaFile(nullptr, true, {}), 0);
        rows_ = static_cast<int>(media.GetMediaDataStore().GetPopHeader().GetMediaOrder().size());
        fs::path header;
        const char* common = std::getenv("TVL_COMMON_DATA_DIR");
        EXPECT_NE(common, nullptr);
        for (const auto& slot : fs::directory_iterator(common != nullptr ? common : "")) {
            const fs::path record = slot.path() / "printer-connect-id.xml";
            if (fs::exists(record) && testsupport::ReadFile(record).find(printer_->serial) != std::string::npos)
                header = slot.path() / "pop-header.xml";
        }
        EXPECT_TRUE(fs::exists(header)) << "no slot of " << printer_->serial;
        const std::string text = testsupport::ReadFile(header);
        testsupport::WriteFile(header,
                               std::regex_replace(text, std::regex("<ulvo:pop-db-time>[0-9]*<"), "<ulvo:pop-db-time>1<"));
        return header;
    }
    static bool OutOfDate(const fs::path& header)
    {
        return testsupport::ReadFile(header).find("<ulvo:pop-db-time>1<") != std::string::npos;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::DemoSetup> setup_;
    const testsupport::DemoSetupPrinter* printer_ = nullptr;
    std::string device_;
    int rows_ = 0;
};

TEST_F(StoredCopyWindow, TheWindowEndsOnlyOnceTheNewCopyIsStored)
{
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "close");
        const fs::path header = RememberOutOfDate();
        ASSERT_TRUE(OutOfDate(header));
        // Held here, the lock keeps the copy's writer waiting; the window's
        // own thread may take it again.
        std::optional<CNamedMutexLock> store(std::in_place);
        ASSERT_EQ(store->Lock(kPrinterStoreMutexName, 0), CNamedMutexLock::kAcquired);

        Program program;
        ASSERT_TRUE(program.app.InitInstance({"qunptvl", "-d", device_, "-i", printer_->address}));
        CMainFrame* frame = program.windows.MainFrame();
        ASSERT_NE(frame, nullptr);
        auto* form = qttest::Find<CMainFormView>(frame, "CMainFormView");
        auto* list = qttest::Find<CPrinterMediaListView>(frame, "CPrinterMediaListView");
        ASSERT_TRUE(form != nullptr && list != nullptr);
        ASSERT_TRUE(qttest::WaitFor([&] { return list->topLevelItemCount() == rows_; }, 60s));
        EXPECT_TRUE(form->Presenter().StoredCopyWriting());
        EXPECT_TRUE(OutOfDate(header)) << "nothing of the new copy is in the slot yet";

        // Once the end waits (the wait cursor over the window still up),
        // the writer may go on.
        bool waited = false;
        QTimer release;
        const QPointer<CMainFrame> shown(frame);
        QObject::connect(&release, &QTimer::timeout, [&] {
            if (QApplication::overrideCursor() == nullptr || shown.isNull() || !shown->isVisible()) return;
            waited = true;
            store.reset();
            release.stop();
        });
        release.start(5);
        if (bySignal) {
            QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
            program.windows.RunEventLoop();
            EXPECT_EQ(program.windows.MainFrame(), nullptr);
        } else {
            frame->close();
            EXPECT_FALSE(frame->isVisible());
            EXPECT_FALSE(form->Presenter().StoredCopyWriting());
        }
        release.stop();
        EXPECT_TRUE(waited);
        EXPECT_FALSE(OutOfDate(header)) << "the printer's media are stored";
        EXPECT_EQ(program.app.ExitInstance(), 0);
    }
}

}  // namespace

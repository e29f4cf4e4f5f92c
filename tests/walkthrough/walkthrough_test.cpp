// The operator's roads through the program's real windows, offscreen and
// in one process, each a test of its own on a fresh set-up:
// - the main road: the first start, the printer search, the printer's
//   media, a backup, the maker's package added to the printer and to a
//   second one of the model, a custom media made from a base media and
//   edited (its print settings, a test print, a colour-matching table from
//   the demo's two measurement files), exported, a media deleted, the
//   backup restored, the program closed;
// - the simple add flow the program starts for a package it is opened with
//   (`qunptvl -s /media-add -e <package>`): the search for printers of the
//   package's model, the add, the driver step;
// - the demo's own custom media taken to another ink level and saved, then
//   its paper feed adjusted and a calibration run, and saved again.
// They run on the demo's own set-up (scripts/demo_setup.sh, as
// scripts/demo.sh opens the windows on it): the printers of the demo set and
// a second one of the package's model on loopback, found through snmpd as a
// real search finds printers, the maker's package filed in the program's
// store, the demo's measurement files, and the demo's settings and folders.
// The program runs in the mode the build's companion library grants, the
// colour-matching edition, which has the wizard. After each step the test
// reads what the printers hold (their media database in the simulator's
// state folder) or the file the step wrote, and pictures the windows of the
// step in <build>/screens/walkthrough/<test>/NN-<step>.png.
//
// What the program asks in message boxes is answered by a recording box
// service and its file choices by a scripted file service: both are the
// program's seams for the platform's own dialogs. Everything else is the
// program's own windows as the program installs them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "common/add_media/add_media_list.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/colourmatch/cct_wizard.h"
#include "common/custom_media_editor/test_print_dialog.h"
#include "common/foundation/program_libraries.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_texts.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media_editor/calibration_pages.h"
#include "common/mainform/media_list_model.h"
#include "common/model/file_name_substitution.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/printer_select/printer_select_services.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "tests/analytics/fake_sdk.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/demo_setup.h"
#include "tests/support/program_windows.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/test_support.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/editors/calibration_pages_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/select_add_media_dlg.h"
#include "win/TVL/printers/printer_commands.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_shell_windows.h"
#include "win/TVL/simpleadd/simple_add_flow.h"
#include "win/TVL/startup_environment.h"
#include "win/TVL/tvl_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qttest::Find;

namespace {

// The model of the maker's package: its first printer is the master, its
// second the further printer an add goes to as well.
constexpr const char* kModel = "WQ-4400";
constexpr const char* kMeasurementId = "G-WALKTHROUGH1";

// The media the delete step removes: one the printer held from the start,
// not calibrated, so that the restore visibly brings it back.
constexpr const char* kDeletedMedia = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000191";
// The demo's own custom media, "Studio Glossy", made from Premium Glossy
// 250, which has ink levels.
constexpr const char* kStudioGlossy = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E01";

class ProgramEnvironment : public StartupEnvironment {
public:
    ProgramEnvironment() : StartupEnvironment(testsupport::BinaryFolder() / "texts") {}
    CTVLGaManagementLib& Analytics() override { return analytics; }
#if !TVL_COMPANION_BUILT
    // A build without the companion library: the walkthrough stands in for
    // it, as the road goes through the colour-matching wizard of mode 1.
    int ProbeOperatingMode() override { return 1; }
#endif
    analyticstest::FakeServiceManager sdk;
    // No stop condition to fetch from the maker: the consent question is the
    // program's own.
    class Analytics : public CTVLGaManagementLib {
    public:
        explicit Analytics(analyticstest::FakeServiceManager& sdk) : CTVLGaManagementLib(&sdk, "3.0.0") {}
        bool CheckStopCondition() override { return false; }
    } analytics{sdk};
};

// The program's windows and application object, as its main() makes them.
using Program = qttest::RunningProgram<ProgramEnvironment>;

// The program names the folders of an operation by the second it began in,
// as an operator never starts two within one second. The walkthrough keeps
// that pace: before each command and each answer it waits for the next
// second.
void NextSecond()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    std::this_thread::sleep_until(time_point_cast<seconds>(now) + seconds(1) + milliseconds(5));
}

class OperatorBoxes : public RecordingMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override
    {
        NextSecond();
        return RecordingMessageBoxService::Show(request);
    }
};

// The operator answers the one file choice a step expects; a choice the
// program asks for besides is cancelled. A standing answer would go to any
// later choice, and a package saved there would take the place of the
// backup that the road restores at its end.
class ScriptedFileDialogs : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosen) override
    {
        requests.push_back(request);
        if (answer.empty()) return IDCANCEL;
        chosen = std::exchange(answer, {});
        return IDOK;
    }
    std::string BrowseForFolder(WindowHandle, const std::string&) override { return folder; }
    std::vector<FileDialogRequest> requests;
    std::string answer;
    std::string folder;
};

// The member of a tar archive (a media archive as the printer keeps it)
// whose name ends in `suffix`; empty when there is none.
std::string TarMember(const fs::path& archive, const std::string& suffix)
{
    const std::string bytes = testsupport::ReadFile(archive);
    for (size_t at = 0; at + 512 <= bytes.size();) {
        std::string name = bytes.substr(at, 100);
        name = name.substr(0, name.find('\0'));
        if (name.empty()) break;
        const size_t size = std::stoul(bytes.substr(at + 124, 12), nullptr, 8);
        if (name.ends_with(suffix)) return bytes.substr(at + 512, size);
        at += 512 + (size + 511) / 512 * 512;
    }
    return {};
}

// The file of a reference set's file name as the package store keeps it.
fs::path StoredFile(const std::string& plain)
{
    const std::string name = fs::path(plain).filename().string();
    std::string stored(name.size() + 1, '\0');
    SubstituteChars(name.size(), name.data(), stored.data());
    stored.resize(name.size());
    return fs::path(plain).parent_path() / stored;
}

// The blocks of a file of blocks each after its size, four bytes little
// endian, as the printer hands out its measurements.
std::vector<std::string> SizedBlocks(const std::string& bytes)
{
    std::vector<std::string> blocks;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        size_t size = 0;
        for (size_t i = 0; i < 4; ++i) size |= static_cast<size_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        blocks.push_back(bytes.substr(at + 4, size));
        at += 4 + size;
    }
    return blocks;
}

void ReplaceInFile(const fs::path& path, const std::string& from, const std::string& to)
{
    std::string content = testsupport::ReadFile(path);
    const size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    content.replace(at, from.size(), to);
    testsupport::WriteFile(path, content);
}

void Type(QLineEdit* edit, const char* text)
{
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Click(QWidget* window, const char* name)
{
    auto* button = Find<QAbstractButton>(window, name);
    ASSERT_NE(button, nullptr) << name << " in " << window->objectName().toStdString();
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name << " in " << window->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The operator ticks, in an add list, the media the package brings anew
// (`added`) or newer (`updated`) and leaves the others out.
void TickMediaToAdd(AddMediaListPresenter& presenter, QTreeWidget* rows, std::vector<std::string>& added,
                    std::vector<std::string>& updated)
{
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(static_cast<size_t>(rows->topLevelItemCount()), presenter.Rows().size());
    for (size_t row = 0; row < presenter.Rows().size(); ++row) {
        const AddMediaRow& entry = presenter.Rows()[row];
        // The printer's panel shows 20 characters of a name: a longer one
        // the add refuses, and the operator leaves it out.
        const bool wanted = entry.status != AddMediaStatus::kAdded && entry.panelName.size() <= 20;
        if (wanted && entry.status == AddMediaStatus::kAdd) added.push_back(entry.mediaId);
        if (wanted && entry.status == AddMediaStatus::kUpdate) updated.push_back(entry.mediaId);
        rows->topLevelItem(static_cast<int>(row))->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
    }
}

class Walkthrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::SnmpdAgent::Program()) GTEST_SKIP() << "snmpd is not installed";
        SetProgramLibraryFolderForTesting(testsupport::BinaryFolder());
        pictures_ = fs::path(TVL_BINARY_DIR) / "screens" / "walkthrough" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(pictures_);
        for (const auto& old : fs::directory_iterator(pictures_))
            if (old.path().extension() == ".png") fs::remove(old.path());

        setup_ = std::make_unique<testsupport::DemoSetup>(dir_ / "demo");
        ASSERT_TRUE(setup_->Started()) << setup_->StartError();
        printers_ = setup_->PrintersOf(kModel);
        ASSERT_EQ(printers_.size(), 2u) << "the demo's set-up has two printers of " << kModel;
        // Beyond the demo: the usage statistics are set up, so the first
        // start asks for the operator's consent; the maker's server stays out
        // of reach.
        const platform::SettingsStore store = platform::SettingsStore::Default();
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsMeasurementId", kMeasurementId);
        store.WriteString(platform::Hive::LocalMachine, kProductMachineKey, "AnalyticsApiSecret", "secret_0123456789");
        store.WriteDword(platform::Hive::CurrentUser, kProductUserKey, kRegInternetAccessPermission, 1);
        DefaultPrinterSelectServices().searchTimeout = 3000ms;
        // The paper-feed adjustment and the calibration poll the printer
        // while it prints their patterns.
        CEditCustomDlg::PrintServices().clock = &clock_;

        InstallPrinterWindows();
        InstallSimpleAddWindows();
        // What stopped a step is in the program's log.
        SetAppLogObserverForTesting([](int level, const char* file, unsigned, const char*, const char*,
                                       const std::string& message) {
            if (level == APP_LOG_ERROR) std::cerr << "log: " << (file != nullptr ? file : "") << ": " << message << "\n";
        });
    }
    void TearDown() override
    {
        SetAppLogObserverForTesting(nullptr);
        CMainFormView::Windows() = {};
        StartupEnvironment::SimpleAddMediaFlow() = nullptr;
        CEditCustomDlg::PrintServices().clock = nullptr;
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
        SetUiTexts(nullptr);
        SetProgramLibraryFolderForTesting(std::nullopt);
        OperatingMode::SetMode(0);
    }

    fs::path State(size_t printer) const { return printers_.at(printer)->state; }

    // The printer's media database as it stands in its state folder.
    std::vector<std::string> Order(size_t printer) const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((State(printer) / "media" / "pop_header.xml").string(), header), 0);
        return header.GetMediaOrder();
    }
    static bool Holds(const std::vector<std::string>& order, const std::string& id)
    {
        return std::find(order.begin(), order.end(), id) != order.end();
    }
    // The media's archive as the printer keeps it.
    fs::path Archive(size_t printer, const std::string& id) const
    {
        return State(printer) / "media" / "minipop" / (id + ".tar");
    }
    // The printer's media as a fresh read of the printer gives them.
    std::unique_ptr<CPrinterMediaPresenter> Reread(size_t printer)
    {
        const fs::path folder = dir_ / "reread";
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto presenter = std::make_unique<CPrinterMediaPresenter>(Record(printer), folder.string(),
                                                                  (folder / "media").string(), true, false);
        const int32_t language = 1;
        EXPECT_EQ(presenter->ReceiveLatestMediaData(&language, true), 0);
        return presenter;
    }
    // The media's panel names, as a fresh read of the printer gives them.
    std::map<std::string, std::string> Names(size_t printer)
    {
        const std::unique_ptr<CPrinterMediaPresenter> presenter = Reread(printer);
        std::map<std::string, std::string> names;
        const std::vector<std::string> order = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
        for (const std::string& key : order) {
            std::string panel, driver;
            presenter->GetMediaNamebyMediaID(key, panel, driver, 1);
            names[key] = panel;
        }
        return names;
    }
    CPrinterDiscoverData Record(size_t printer) const
    {
        CPrinterDiscoverData data;
        data.SetItem(kDiscoverItemDeviceName, kModel);
        data.SetItem(kDiscoverItemSerialNumber, printers_.at(printer)->serial);
        data.SetItem(kDiscoverItemPort, printers_.at(printer)->address);
        data.SetItem(kDiscoverItemPortType, "1");
        return data;
    }
    // The operator loads the roll with the media and chooses it on the
    // printer's panel.
    void LoadRollWith(size_t printer, const std::string& id)
    {
        ReplaceInFile(State(printer) / "status.xml", "physicalinputbin=\"roll1\">photo_glossy<",
                      "physicalinputbin=\"roll1\"><");
        ReplaceInFile(State(printer) / "status.xml", "custom-media-type-oxlen-00001234", id);
    }

    // The window as the operator sees it now, as NN-<step>.png.
    void Picture(QWidget* window, const std::string& step)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++pictureCount_);
        QApplication::processEvents();
        const fs::path file = pictures_ / (number + step + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(file.string()))) << file;
        const std::vector<std::string> problems = qttest::VisibleTextProblems(window);
        EXPECT_TRUE(problems.empty()) << step << ": " << problems.front();
    }

    std::string Boxes() const
    {
        std::string texts;
        for (const MessageBoxRequest& box : boxes_.shown) texts += "[" + box.text + "] ";
        return texts;
    }
    std::string LastBox() const { return boxes_.shown.empty() ? std::string() : boxes_.shown.back().text; }

    // Runs `step` with the modal window of that name once it is up, passing
    // over the progress dialogs and boxes before it.
    void WhenModal(const QString& name, std::function<void(QWidget*)> step, int tries = 2000)
    {
        qttest::WhenModal(
            [this, name, step = std::move(step), tries](QWidget* modal) mutable {
                if (modal->objectName() != name && tries > 0) {
                    WhenModal(name, std::move(step), tries - 1);
                    return;
                }
                ASSERT_EQ(modal->objectName().toStdString(), name.toStdString()) << Boxes();
                step(modal);
                // A step that failed leaves the road: every window it left
                // open is closed, so the test ends instead of waiting.
                if (::testing::Test::HasFatalFailure()) RejectModals();
            },
            60s);
    }

    static void RejectModals()
    {
        for (int i = 0; i < 20; ++i) {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr) return;
            modal->reject();
            QApplication::processEvents();
        }
    }

    // The update dialog sends to the printers it lists; `done` once the
    // result dialog says the send ended, `next` is what the operator is
    // asked then, before the result dialog closes.
    void SendToThePrinters(QWidget* update, bool& done, const char* picture = nullptr,
                           std::function<void()> next = {})
    {
        WhenModal("CUpdateResultDlg", [this, &done, picture, next = std::move(next)](QWidget* result) {
            auto* ok = Find<QPushButton>(result, "button1");
            ASSERT_TRUE(qttest::WaitFor([&] { return ok->isEnabled(); }, 60s));
            if (picture != nullptr) Picture(result, picture);
            done = true;
            if (next) next();
            Click(result, "button1");
        });
        boxes_.answers = {IDYES};
        Click(update, "button1169");
    }

    // The first start: the operator agrees to the licence, and the main
    // window is up.
    void FirstStart(CTVLApp& app, QtShellWindows& windows)
    {
        bool agreed = false;
        qttest::WhenModal([&](QWidget* modal) {
            ASSERT_EQ(modal->objectName(), "CLicenceAgreementDlg");
            Picture(modal, "licence");
            Click(modal, "button1874");
            agreed = true;
        });
        ASSERT_TRUE(app.InitInstance({"qunptvl"}));
        ASSERT_TRUE(agreed);
        EXPECT_EQ(platform::profile::Read(platform::UserDataFolder() / "Metrova4" / "Metrova.ini", kMeasurementId,
                                          "LicenseAgreement"),
                  "1");
        EXPECT_EQ(app.GetOperatingMode(), 1) << "the companion library beside the program grants mode 1";
        SetMessageBoxService(&boxes_);
        SetFileDialogService(&files_);
        frame_ = windows.MainFrame();
        ASSERT_NE(frame_, nullptr);
        document_ = app.GetDocument();
        form_ = Find<CMainFormView>(frame_, "CMainFormView");
        list_ = Find<CPrinterMediaListView>(frame_, "CPrinterMediaListView");
        ASSERT_TRUE(form_ != nullptr && list_ != nullptr);
    }

    // No printer yet: the search finds the demo's printers, the operator
    // picks the first of the package's model as the master, whose media the
    // main window then lists.
    void ChooseMaster()
    {
        bool picked = false;
        WhenModal("CDiscoverMasterPrinterDlg", [&](QWidget* modal) {
            auto* found = Find<QTreeWidget>(modal, "list1147");
            auto* ok = Find<QPushButton>(modal, "button1");
            const int printers = static_cast<int>(setup_->Printers().size());
            ASSERT_TRUE(
                qttest::WaitFor([&] { return found->topLevelItemCount() == printers && ok->isEnabled(); }, 30s))
                << found->topLevelItemCount() << " printers found; " << Boxes();
            Picture(modal, "search");
            for (int row = 0; row < found->topLevelItemCount(); ++row)
                if (found->topLevelItem(row)->text(1).toStdString() == printers_[0]->address)
                    found->setCurrentItem(found->topLevelItem(row));
            Click(modal, "button1");
            picked = true;
        });
        const size_t held = Order(0).size();
        ASSERT_TRUE(qttest::WaitFor([&] { return picked && list_->topLevelItemCount() > 0; }, 60s)) << Boxes();
        ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(document_->GetMasterPresenterKey().rfind(std::string("Oxlen ") + kModel, 0), 0u)
            << document_->GetMasterPresenterKey();
        EXPECT_EQ(static_cast<size_t>(list_->topLevelItemCount()), held);
        EXPECT_TRUE(boxes_.shown.empty()) << Boxes();
        Picture(frame_, "media");
    }

    // The media's row of the master's list, among all media, clicked.
    void SelectMedia(const std::string& id)
    {
        document_->SetSelectionIndex(kAllMediaCategory);
        document_->UpdateAllViews(nullptr, kHintCategorySelection);
        const std::vector<std::string> order = Order(0);
        const auto at = std::find(order.begin(), order.end(), id);
        ASSERT_NE(at, order.end()) << id;
        QTreeWidgetItem* row = list_->topLevelItem(static_cast<int>(at - order.begin()));
        ASSERT_NE(row, nullptr);
        list_->scrollToItem(row);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->visualItemRect(row).center());
        ASSERT_EQ(document_->GetIdList(), std::vector<int>{static_cast<int>(at - order.begin())});
    }

    testsupport::TempDir dir_;
    // No USB printer besides the demo's.
    testsupport::ScopedEnv sysfs_{"TVL_SYSFS_ROOT", (dir_ / "sys").string()};
    std::unique_ptr<testsupport::DemoSetup> setup_;
    std::vector<const testsupport::DemoSetupPrinter*> printers_;
    OperatorBoxes boxes_;
    ScriptedFileDialogs files_;
    platform::ManualClock clock_;
    fs::path pictures_;
    int pictureCount_ = 0;
    CMainFrame* frame_ = nullptr;
    CTVLDoc* document_ = nullptr;
    CMainFormView* form_ = nullptr;
    CPrinterMediaListView* list_ = nullptr;
};

TEST_F(Walkthrough, TheOperatorsMainRoad)
{
    Program program;
    QtShellWindows& windows = program.windows;
    CTVLApp& app = program.app;
    ASSERT_NO_FATAL_FAILURE(FirstStart(app, windows));
    CMainFrame* frame = frame_;
    CMainFormView* form = form_;
    CPrinterMediaListView* list = list_;
    const std::vector<std::string> original = Order(0);
    ASSERT_NO_FATAL_FAILURE(ChooseMaster());

    // ---- a backup into a file of the operator's choice ----
    const fs::path backup = dir_ / "saved" / "WQ-4400_backup.amb";
    fs::create_directories(backup.parent_path());
    files_.answer = backup.string();
    boxes_.shown.clear();
    boxes_.answers = {IDYES, IDOK};
    NextSecond();
    form->RunCommand(kCmdBackupMedia);
    EXPECT_EQ(boxes_.shown.size(), 2u) << Boxes();
    EXPECT_TRUE(files_.answer.empty()) << "the backup asks where to save";
    ASSERT_TRUE(fs::exists(backup)) << Boxes();
    EXPECT_GT(fs::file_size(backup), 0u);
    EXPECT_EQ(Order(0), original) << "a backup leaves the printer as it was";


    // ---- the maker's package from the store, added to both printers ----
    std::vector<std::string> newMedia, updatedMedia;
    bool sent = false;
    WhenModal("CAddMediaDlg", [&](QWidget* modal) {
        TickMediaToAdd(static_cast<CAddMediaDlg*>(modal)->Presenter(), Find<QTreeWidget>(modal, "list1077"), newMedia,
                       updatedMedia);
        EXPECT_FALSE(newMedia.empty() || updatedMedia.empty()) << "the package brings new and newer media";
        Picture(modal, "add-media");
        WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
            auto* printers = Find<QTreeWidget>(update, "list1168");
            ASSERT_TRUE(printers->isVisible()) << "a printer chosen from a search may have further printers";
            Click(update, "button1167");
            ASSERT_TRUE(qttest::WaitFor([&] { return printers->topLevelItemCount() == 2; }, 30s))
                << printers->topLevelItemCount() << " printers listed";
            printers->topLevelItem(1)->setCheckState(0, Qt::Checked);
            Picture(update, "add-to-printers");
            SendToThePrinters(update, sent, "add-result");
        });
        Click(modal, "button1068");
    });
    boxes_.shown.clear();
    NextSecond();
    form->RunCommand(kCmdAddMedia);
    ASSERT_TRUE(sent) << Boxes();
    for (size_t printer = 0; printer < 2; ++printer) {
        const std::vector<std::string> order = Order(printer);
        for (const std::string& id : newMedia) EXPECT_TRUE(Holds(order, id)) << id << " on printer " << printer;
        EXPECT_EQ(order.size(), original.size() + newMedia.size()) << "printer " << printer;
    }
    ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(static_cast<size_t>(list->topLevelItemCount()), original.size() + newMedia.size());
    Picture(frame, "media-added");

    // ---- a custom media made from a base media, named, then edited ----
    constexpr const char* kBase = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000122";
    const std::vector<std::string> beforeCustom = Order(0);
    bool edited = false;
    std::string headHeight;  // what the editor wrote
    bool testPrinted = false;
    bool matched = false;
    // The edited media goes, with the record of its colour matching, into
    // a folder of the operator's choice.
    const fs::path kept = dir_ / "saved" / "colour-matched";
    fs::create_directories(kept);
    files_.folder = kept.string();
    CMitData::MitParamId headParameter{};
    // Once sent, the program offers to edit the new media at once.
    const auto editNow = [&] {
        WhenModal("CEditCustomDlg", [&](QWidget* modal) {
            auto* editor = static_cast<CEditCustomDlg*>(modal);
            editor->SelectTab(2);
            auto* head = Find<QComboBox>(modal, "list1193");
            ASSERT_NE(head, nullptr);
            ASSERT_GT(head->count(), 2);
            CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
            ASSERT_NE(working, nullptr);
            ASSERT_FALSE(working->GetConvertedMediaIdList().empty());
            const std::string id = working->GetConvertedMediaIdList().front();
            ASSERT_NE(editor->RollPage(), nullptr);
            headParameter = CMitData::MitParamId(editor->RollPage()->Presenter().HeadHeightMitParameter());
            std::string before;
            ASSERT_EQ(working->PullMitParam(id, headParameter, before), 0u);
            head->setCurrentIndex(head->currentIndex() == 1 ? 2 : 1);
            ASSERT_EQ(working->PullMitParam(id, headParameter, headHeight), 0u);
            EXPECT_NE(headHeight, before) << "the editor writes the choice through";
            Picture(modal, "print-settings");

            // A test print of the media with these settings: the operator
            // loads the paper on the roll and chooses the new media on the
            // printer's panel, then prints on the paper the printer offers
            // first.
            LoadRollWith(0, id);
            WhenModal("CSelectInputbinDlg", [&](QWidget* paper) {
                Picture(paper, "test-print-paper");
                WhenModal("CTestPrintDlg", [&](QWidget* print) {
                    Picture(print, "test-print");
                    boxes_.shown.clear();
                    boxes_.answers = {IDYES, IDOK};
                    Click(print, "button1215");
                    testPrinted = !boxes_.shown.empty() && boxes_.shown.back().text == LoadUiString(kTpMsgSent);
                    Click(print, "button2");
                });
                Click(paper, "button1");
            });
            Click(modal, "button1520");
            ASSERT_TRUE(testPrinted) << Boxes();

            // The colour-matching wizard with the chart's two measurements.
            auto* cct = editor->ColourMatchingPage();
            ASSERT_NE(cct, nullptr);
            editor->SelectTab(Find<QTabWidget>(modal, "tab1066")->indexOf(cct));
            Picture(modal, "colour-matching");
            // The demo's measurements of the printed chart, chosen with the
            // step's browse buttons.
            const fs::path source = setup_->Measurements() / "chart-source.txt";
            const fs::path destination = setup_->Measurements() / "chart-destination.txt";
            WhenModal("CEditCustomCctStep1Dlg", [&](QWidget* step1) {
                Picture(step1, "colour-matching-quality");
                WhenModal("CEditCustomCctStep2Dlg", [&](QWidget* step2) {
                    Picture(step2, "colour-matching-chart");
                    WhenModal("CEditCustomCctStep3Dlg", [&](QWidget* step3) {
                        files_.answer = source.string();
                        Click(step3, "button5141");
                        files_.answer = destination.string();
                        Click(step3, "button5145");
                        EXPECT_EQ(Find<QLineEdit>(step3, "edit5140")->text().toStdString(), source.string()) << Boxes();
                        EXPECT_EQ(Find<QLineEdit>(step3, "edit5144")->text().toStdString(), destination.string());
                        Picture(step3, "colour-matching-measurements");
                        WhenModal("CEditCustomCctStep4Dlg", [&](QWidget* step4) {
                            Picture(step4, "colour-matching-table");
                            boxes_.shown.clear();
                            boxes_.answers = {IDOK};
                            Click(step4, "button5160");
                        });
                        Click(step3, "button5136");
                    });
                    Click(step2, "button5131");
                });
                Click(step1, "button5023");
            });
            Click(modal, "button5003");
            matched = !boxes_.shown.empty() && boxes_.shown.back().text == LoadUiString(IDS_ECC_CCT_MSG_FINISHED);
            ASSERT_TRUE(matched) << Boxes();
            ASSERT_TRUE(editor->HasSettingLog());
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) { SendToThePrinters(update, edited); });
            boxes_.answers = {IDYES};
            Click(modal, "button1097");
        });
    };
    bool named = false;
    WhenModal("CSelectBaseMediaDlg", [&](QWidget* modal) {
        auto* dialog = static_cast<CSelectBaseMediaDlg*>(modal);
        const std::vector<std::string>& ids = dialog->Presenter().RowMediaIds();
        const auto at = std::find(ids.begin(), ids.end(), kBase);
        ASSERT_NE(at, ids.end()) << "the base media is offered";
        auto* media = Find<QTreeWidget>(modal, "list1159");
        media->setCurrentItem(media->topLevelItem(static_cast<int>(at - ids.begin())));
        Picture(modal, "base-media");
        WhenModal("CDecideMediaNameDlg", [&](QWidget* naming) {
            Type(Find<QLineEdit>(naming, "edit1063"), "Studio Proof");
            Type(Find<QLineEdit>(naming, "edit1065"), "Studio Proof");
            Picture(naming, "media-name");
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) { SendToThePrinters(update, named, nullptr, editNow); });
            Click(naming, "button1083");
        });
        Click(modal, "button1163");
    });
    boxes_.shown.clear();
    boxes_.answers = {};
    NextSecond();
    form->RunCommand(kCmdCreateCustomMedia);
    ASSERT_TRUE(named) << Boxes();
    ASSERT_TRUE(edited) << Boxes();
    const std::map<std::string, std::string> names = Names(0);
    std::string created;
    for (const auto& [key, panel] : names)
        if (panel == "Studio Proof") created = key;
    ASSERT_FALSE(created.empty()) << "the printer holds the new media";
    EXPECT_EQ(Order(0).size(), beforeCustom.size() + 1);
    {
        std::string held;
        EXPECT_EQ(Reread(0)->PullMitParam(created, headParameter, held), 0u);
        EXPECT_EQ(held, headHeight) << "the printer holds the head height the editor set";
    }
    {
        // The test print reached the printer as a job of the new media.
        std::string jobs;
        std::error_code none;
        for (const auto& job : fs::directory_iterator(State(0) / "raw", none))
            jobs += testsupport::ReadFile(job.path());
        EXPECT_NE(jobs.find(created), std::string::npos) << "a print job of " << created;
        // The printer's media carries the colour-matching table where the
        // base media has the table that changes nothing.
        const fs::path archives = State(0) / "media" / "minipop";
        const std::string unchanged = TarMember(archives / (std::string(kBase) + ".tar"), "/photo.lut");
        const std::string table = TarMember(archives / (created + ".tar"), "/photo.lut");
        ASSERT_FALSE(unchanged.empty());
        EXPECT_EQ(table.size(), unchanged.size());
        EXPECT_NE(table, unchanged) << "the colour-matching table is on the printer";
        // The operator's folder holds the media file and the record of the run.
        int mediaFiles = 0, records = 0;
        for (const auto& file : fs::recursive_directory_iterator(kept)) {
            const std::string name = file.path().filename().string();
            mediaFiles += file.path().extension() == ".am1x";
            records += name.starts_with("CC_LOG_");
        }
        EXPECT_EQ(mediaFiles, 1) << Boxes();
        EXPECT_EQ(records, 1);
    }
    Picture(frame, "custom-media");

    // ---- the custom media exported to a file ----
    const fs::path exported = dir_ / "saved" / "studio-proof.am1x";
    files_.answer = exported.string();
    boxes_.shown.clear();
    bool ticked = false;
    WhenModal("CExportMediaDlg", [&](QWidget* modal) {
        auto* rows = Find<QTreeWidget>(modal, "list1104");
        for (int row = 0; row < rows->topLevelItemCount(); ++row) {
            if (!rows->topLevelItem(row)->text(1).contains("Studio Proof") &&
                !rows->topLevelItem(row)->text(0).contains("Studio Proof"))
                continue;
            rows->topLevelItem(row)->setCheckState(0, Qt::Checked);
            rows->scrollToItem(rows->topLevelItem(row));
            ticked = true;
        }
        Picture(modal, "export");
        Click(modal, "button1");
    });
    NextSecond();
    form->RunCommand(kCmdExportMedia);
    ASSERT_TRUE(ticked) << "the export lists the new media";
    ASSERT_TRUE(fs::exists(exported)) << Boxes();
    {
        const fs::path folder = dir_ / "readback";
        fs::create_directories(folder);
        CServerMediaPresenter file(Record(0), folder.string(), folder.string(), true, false);
        ASSERT_EQ(file.ImportMediaFile(exported.string(), kMediaSetExportedPackage, 1, "", "", ""), 0);
        EXPECT_EQ(file.GetMediaDataStore().GetPopHeader().GetMediaOrder(), std::vector<std::string>{created});
    }

    // ---- a media deleted from the list, the printer updated ----
    {
        const std::vector<std::string> order = Order(0);
        ASSERT_NO_FATAL_FAILURE(SelectMedia(kDeletedMedia));
        boxes_.shown.clear();
        boxes_.answers = {};
        NextSecond();
        form->RunCommand(kCmdDeleteMedia);
        Picture(frame, "deleted");
        boxes_.answers = {IDYES, IDOK};
        NextSecond();
        form->RunCommand(kCmdUpdatePrinter);
        EXPECT_FALSE(Holds(Order(0), kDeletedMedia)) << Boxes();
        EXPECT_EQ(Order(0).size(), order.size() - 1);
    }

    // ---- the backup restored through its dialog ----
    {
        files_.answer = backup.string();
        boxes_.shown.clear();
        boxes_.answers = {};
        bool prepared = false;
        bool restored = false;
        WhenModal("CRestoreMediaDlg", [&](QWidget* modal) {
            auto* ok = Find<QPushButton>(modal, "button1");
            Click(modal, "button1105");
            prepared = ok->isEnabled();
            ASSERT_TRUE(prepared) << Boxes();
            Picture(modal, "restore");
            WhenModal("CUpdateMediaDlg", [&](QWidget* update) {
                Picture(update, "restore-to-printer");
                SendToThePrinters(update, restored, "restore-result");
            });
            Click(modal, "button1");
        });
        NextSecond();
        form->RunCommand(kCmdRestoreMedia);
        ASSERT_TRUE(prepared) << Boxes();
        ASSERT_TRUE(restored) << Boxes();
        EXPECT_TRUE(files_.requests.back().open);
        EXPECT_EQ(Order(0), original) << "the printer holds the backup's media in its order; " << Boxes();
        ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(static_cast<size_t>(list->topLevelItemCount()), original.size());
        Picture(frame, "restored");
    }

    // ---- closed ----
    boxes_.shown.clear();
    frame->close();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(boxes_.shown.empty()) << "closing asks and says nothing; " << Boxes();
}

// The program opened with the maker's package (`qunptvl -s /media-add -e
// <package>`, as a file manager opens a package with it): the guided flow
// searches for printers of the package's model only, the operator picks
// the first and adds the package's media to it, then passes the driver
// step, and the program ends.
TEST_F(Walkthrough, TheSimpleAddFlowWithTheDemoPackage)
{
    // No print scheduler answers: the driver step finds no print queue of
    // the printer to update, whatever the machine runs.
    testsupport::ScopedEnv scheduler{"CUPS_SERVER", "127.0.0.1:1"};
    Program program;
    CTVLApp& app = program.app;
    const std::vector<std::string> before = Order(0);
    const std::vector<std::string> secondBefore = Order(1);

    std::vector<std::string> listed, added, updated;
    bool agreed = false, driverStep = false;
    WhenModal("CLicenceAgreementDlg", [&](QWidget* licence) {
        SetMessageBoxService(&boxes_);
        SetFileDialogService(&files_);
        Picture(licence, "licence");
        WhenModal("CSelectAddMediaMasterPrinterDlg", [&](QWidget* modal) {
            auto* found = Find<QTreeWidget>(modal, "list1847");
            auto* ok = Find<QPushButton>(modal, "button1");
            ASSERT_TRUE(qttest::WaitFor([&] { return found->topLevelItemCount() >= 2 && ok->isEnabled(); }, 30s))
                << found->topLevelItemCount() << " printers found; " << Boxes();
            for (int row = 0; row < found->topLevelItemCount(); ++row) {
                listed.push_back(found->topLevelItem(row)->text(1).toStdString());
                if (listed.back() == printers_[0]->address) found->setCurrentItem(found->topLevelItem(row));
            }
            Picture(modal, "search");
            WhenModal("CSelectAddMediaDlg", [&](QWidget* add) {
                auto* rows = Find<QTreeWidget>(add, "list1798");
                ASSERT_NE(rows, nullptr);
                ASSERT_TRUE(qttest::WaitFor([&] { return rows->topLevelItemCount() > 0; }, 30s)) << Boxes();
                TickMediaToAdd(static_cast<CSelectAddMediaDlg*>(add)->Presenter(), rows, added, updated);
                EXPECT_FALSE(added.empty() || updated.empty()) << "the package brings new and newer media";
                Picture(add, "add-media");
                WhenModal("CUpdatePrinterDriverDlg", [&](QWidget* driver) {
                    Picture(driver, "driver");
                    driverStep = true;
                    Click(driver, "button1811");
                });
                boxes_.shown.clear();
                Click(add, "button1803");
            });
            Click(modal, "button1");
        });
        agreed = true;
        Click(licence, "button1874");
    });
    const int exitCode = app.Run({"qunptvl", "-s", "/media-add", "-e", setup_->Package().string()});
    ASSERT_TRUE(agreed);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{printers_[0]->address, printers_[1]->address}))
        << "the search lists the printers of the package's model, and only those";
    ASSERT_TRUE(driverStep) << Boxes();
    EXPECT_EQ(exitCode, 0) << Boxes();
    const std::vector<std::string> after = Order(0);
    for (const std::string& id : added) EXPECT_TRUE(Holds(after, id)) << id;
    EXPECT_EQ(after.size(), before.size() + added.size());
    EXPECT_EQ(Order(1), secondBefore) << "the flow adds to the chosen printer only";
}

// The demo's own custom media, Studio Glossy, whose base media has ink
// levels: the operator takes it to another ink level and saves it, and the
// printer then holds the package's ink set of that level; then, with the
// roll loaded with it, adjusts its paper feed and runs a calibration from
// the editor's pages and saves it again, and the printer then holds what
// it measured on the patterns.
TEST_F(Walkthrough, TheDemosCustomMediaAtAnotherInkLevelAdjustedAndCalibrated)
{
    Program program;
    QtShellWindows& windows = program.windows;
    CTVLApp& app = program.app;
    ASSERT_NO_FATAL_FAILURE(FirstStart(app, windows));
    ASSERT_NO_FATAL_FAILURE(ChooseMaster());
    const std::string glossy = kStudioGlossy;
    const std::string levelZeroTable = TarMember(Archive(0, glossy), "/photo.lut");
    ASSERT_FALSE(levelZeroTable.empty());

    // ---- another ink level, saved ----
    std::string level;
    bool saved = false;
    WhenModal("CEditCustomDlg", [&](QWidget* modal) {
        auto* editor = static_cast<CEditCustomDlg*>(modal);
        editor->SelectTab(2);
        auto* photo = Find<QComboBox>(modal, "list1531");
        ASSERT_NE(photo, nullptr);
        ASSERT_TRUE(photo->isEnabled()) << "the media has the ink levels of its base";
        EXPECT_TRUE(Find<QPushButton>(modal, "button1520")->isEnabled()) << "a test print at the level";
        ASSERT_GT(photo->count(), 2);
        photo->setCurrentIndex(photo->currentIndex() == 2 ? 1 : 2);
        CPrinterMediaPresenter* working = editor->Presenter().WorkingPresenter();
        ASSERT_NE(working, nullptr);
        ASSERT_EQ(working->PullMitParam(glossy, custommit::kInkUseAmount, level), 0u);
        Picture(modal, "ink-level");
        WhenModal("CUpdateMediaDlg", [&](QWidget* update) { SendToThePrinters(update, saved, "ink-level-sent"); });
        Click(modal, "button1097");
    });
    ASSERT_NO_FATAL_FAILURE(SelectMedia(glossy));
    boxes_.shown.clear();
    boxes_.answers = {};
    NextSecond();
    form_->RunCommand(kCmdEditCustomMedia);
    ASSERT_TRUE(saved) << Boxes();
    {
        const std::unique_ptr<CPrinterMediaPresenter> printer = Reread(0);
        std::string held, patchSet;
        EXPECT_EQ(printer->PullMitParam(glossy, custommit::kInkUseAmount, held), 0u);
        EXPECT_EQ(held, level);
        // The package's ink set of that level for the media's group.
        std::vector<std::string> files;
        std::string patternId;
        ASSERT_EQ(CMifManagementLib().PrepareReferencePop("9B02", "1", "duty" + level, "", &files, &patternId), 0);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(printer->PullMitParam(glossy, custommit::kPatchSetId, patchSet), 0u);
        EXPECT_EQ(patchSet, patternId);
        const std::string table = TarMember(Archive(0, glossy), "/photo.lut");
        EXPECT_NE(table, levelZeroTable);
        EXPECT_EQ(table, testsupport::ReadFile(StoredFile(files[0]))) << "the printer holds the level's table";
    }
    ASSERT_TRUE(qttest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));

    // ---- the paper feed adjusted and a calibration run, saved ----
    LoadRollWith(0, glossy);
    bool adjusted = false, calibrated = false, resaved = false;
    std::vector<std::string> feedBins;
    WhenModal("CEditCustomDlg", [&](QWidget* modal) {
        auto* editor = static_cast<CEditCustomDlg*>(modal);
        auto* tabs = Find<QTabWidget>(modal, "tab1066");
        ASSERT_TRUE(tabs != nullptr && editor->LineFeedPage() != nullptr && editor->CalibrationPage() != nullptr);
        editor->SelectTab(tabs->indexOf(editor->LineFeedPage()));
        Picture(modal, "paper-feed");
        WhenModal("CSelectInputbinDlg", [&](QWidget* paper) {
            auto* bins = Find<QComboBox>(paper, "list1258");
            for (int i = 0; i < bins->count(); ++i) feedBins.push_back(bins->itemText(i).toStdString());
            Picture(paper, "paper-feed-paper");
            Click(paper, "button1");
        });
        boxes_.shown.clear();
        Click(editor->LineFeedPage(), "button1122");
        adjusted = LastBox() == LoadUiString(kLfMsgFinished);
        ASSERT_TRUE(adjusted) << Boxes();
        EXPECT_EQ(feedBins, std::vector<std::string>{LoadUiString(1631)}) << "the roll the printer's pattern takes";

        editor->SelectTab(tabs->indexOf(editor->CalibrationPage()));
        Picture(modal, "calibration");
        WhenModal("CSelectInputbinDlg", [&](QWidget* paper) {
            Picture(paper, "calibration-paper");
            Click(paper, "button1");
        });
        boxes_.shown.clear();
        Click(editor->CalibrationPage(), "button1124");
        calibrated = LastBox() == LoadUiString(kCalibMsgFinished);
        ASSERT_TRUE(calibrated) << Boxes();
        Picture(modal, "calibrated");
        WhenModal("CUpdateMediaDlg", [&](QWidget* update) { SendToThePrinters(update, resaved); });
        Click(modal, "button1097");
    });
    ASSERT_NO_FATAL_FAILURE(SelectMedia(glossy));
    boxes_.shown.clear();
    boxes_.answers = {};
    NextSecond();
    form_->RunCommand(kCmdEditCustomMedia);
    ASSERT_TRUE(adjusted && calibrated) << Boxes();
    ASSERT_TRUE(resaved) << Boxes();
    {
        const std::unique_ptr<CPrinterMediaPresenter> printer = Reread(0);
        CMiniPOP media;
        ASSERT_EQ(printer->PullMiniPop(glossy, media), 0u);
        const auto& binary = media.GetMitData().GetBinaryParams();
        ASSERT_EQ(binary.count(CMitData::FEED_ADJUST_ALL), 1u);
        const std::string held(binary.at(CMitData::FEED_ADJUST_ALL).begin(), binary.at(CMitData::FEED_ADJUST_ALL).end());
        // The media's line-feed area: the result, then zeros.
        std::string lineFeed = testsupport::ReadFile(State(0) / "resources" / "lf_adjust");
        ASSERT_LE(lineFeed.size(), held.size());
        lineFeed.resize(held.size(), '\0');
        EXPECT_EQ(held, lineFeed) << "the printer holds the paper feed it measured";
        std::string value;
        EXPECT_EQ(printer->PullMitParam(glossy, custommit::kLfAdjustDone, value), 0u);
        EXPECT_EQ(value, "1");
        EXPECT_EQ(printer->PullMitParam(glossy, custommit::kCalibrationYear, value), 0u);
        EXPECT_NE(value, "0") << "the calibration is dated";
        EXPECT_EQ(printer->PullMitParam(glossy, custommit::kInkUseAmount, value), 0u);
        EXPECT_EQ(value, level) << "the ink level stays";
        const std::vector<std::string> measured =
            SizedBlocks(testsupport::ReadFile(State(0) / "resources" / "calibration_target"));
        ASSERT_EQ(measured.size(), 2u);
        EXPECT_EQ(TarMember(Archive(0, glossy), std::string("/") + kCalibrationTargetFileName), measured[0]);
        EXPECT_EQ(TarMember(Archive(0, glossy), std::string("/") + kInkSpecificationFileName), measured[1]);
    }
    Picture(frame_, "custom-media-saved");
    boxes_.shown.clear();
    frame_->close();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(boxes_.shown.empty()) << "closing asks and says nothing; " << Boxes();
}

}  // namespace

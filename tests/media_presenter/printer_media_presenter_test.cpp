// The printer media presenter's own state: nothing happens at construction,
// and copies made after a restore's prepare phase keep working after the
// original is gone (run under ASan, a dangling entry is caught here).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/media_presenter/printer_media_presenter.h"
#include "tests/media_presenter/presenter_fixture.h"

namespace {

namespace fs = std::filesystem;
using presentertest::Key;
using presentertest::TestPresenter;

// Lifts the base's CheckTestPrintPaperSize into the public part, so a test can call the check
// directly, and inherits the constructors so that it is built just like the base.
class PaperSizes : public CPrinterMediaPresenter {
public:
    using CPrinterMediaPresenter::CPrinterMediaPresenter;
    using CPrinterMediaPresenter::CheckTestPrintPaperSize;
};

// Brings a presenter to the end of a restore's prepare phase: lists cleared, count items appended,
// entries built from them, then a mask set and one pending deletion added. With count 3 the keys
// are Key("0") to Key("2"). It is returned by pointer so that a test can destroy the original at a
// moment it chooses.
std::unique_ptr<CPrinterMediaPresenter> Prepared(const fs::path& folder, int count)
{
    auto presenter = std::make_unique<CPrinterMediaPresenter>(TestPresenter::Printer(), folder.string(),
                                                              (folder / "printer").string(), true, true);
    // Has to come before the mask-set name is set, because clearing the lists empties that name
    // too.
    presenter->ClearRestoreLists();
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        presenter->AppendRestoreItem(Key(n), "custom/" + n + "_send-pop-header.xml", "mediaFile/miniPOP_" + n + ".tar");
    }
    // RestoreItems reports what was built here, so an item appended later stays out until the next
    // build.
    presenter->BuildRestoreEntries();
    presenter->SetMaskSetName("mediaFile/mask.tar");
    presenter->AddPendingDeletion(Key("gone"));
    return presenter;
}

// Compares the text of each entry with what Prepared appended for the same index. The size is
// asserted first, which keeps items[i] in range; a wrong size ends this helper, not the calling
// test.
void ExpectEntries(const CPrinterMediaPresenter& presenter, int count)
{
    const std::vector<MediaDataItem> items = presenter.RestoreItems();
    ASSERT_EQ(items.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(items[i].key, Key(n));
        EXPECT_EQ(items[i].popHeaderPath, "custom/" + n + "_send-pop-header.xml");
        EXPECT_EQ(items[i].miniPopPath, "mediaFile/miniPOP_" + n + ".tar");
    }
}

TEST(PrinterMediaPresenter, ConstructionTouchesNothing)
{
    testsupport::TempDir dir;
    {
        CPrinterMediaPresenter presenter(TestPresenter::Printer(), (dir / "root").string(),
                                         (dir / "root" / "printer").string(), false, true);
        EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());
        EXPECT_TRUE(presenter.GetRestoreEntries().empty());
        EXPECT_TRUE(presenter.GetPendingDeletions().empty());
        EXPECT_FALSE(presenter.IsRollInputBinSupported());
        EXPECT_TRUE(presenter.IsAsfInputBinSupported());
    }
    // Checked after the inner scope has closed, so the destructor is covered as well: neither end
    // of the presenter's life may create the root folder.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(PrinterMediaPresenter, CopyAfterThePreparePhaseOutlivesTheOriginal)
{
    testsupport::TempDir dir;
    auto original = Prepared(dir.Path(), 40);
    CPrinterMediaPresenter copy(*original);
    auto assignedSource = Prepared(dir.Path(), 3);
    // Built with empty folders and both flags false, so what the checks below find in it must have
    // come through the assignment.
    CPrinterMediaPresenter assigned(TestPresenter::Printer(), "", "", false, false);
    assigned = *assignedSource;
    // Both sources go before the first check. An entry that still pointed into a source's lists
    // would now read freed memory.
    original.reset();
    assignedSource.reset();

    ExpectEntries(copy, 40);
    ExpectEntries(assigned, 3);
    EXPECT_EQ(copy.GetMaskSetName(), "mediaFile/mask.tar");
    EXPECT_EQ(copy.GetPendingDeletions(), std::vector<std::string>{Key("gone")});
    // The copy's connector addresses the same printer.
    PrinterConnectInfo info{};
    ASSERT_TRUE(copy.GetConnector().MakeConnectInfo(&info));
    EXPECT_EQ(copy.GetConnector().GetDiscoverData().GetItem(kDiscoverItemPort), "192.0.2.7");
    std::string device;
    ASSERT_EQ(copy.GetDeviceName(device), kMediaResultOk);
    EXPECT_EQ(device, "Printer One");

    // Growing the lists after the entries were built moves their texts.
    copy.AppendRestoreItem("late", "late.xml", "late.tar");
    // The late item is not among the entries yet, so the count stays 40, and the first entry must
    // still read correctly although the lists have grown under it.
    const std::vector<MediaDataItem> items = copy.RestoreItems();
    ASSERT_EQ(items.size(), 40u);
    EXPECT_EQ(items.front().key, Key("0"));
    // The rebuild takes in the 41st item.
    copy.BuildRestoreEntries();
    EXPECT_EQ(copy.RestoreItems().back().key, "late");
    copy.ClearRestoreLists();
    EXPECT_TRUE(copy.RestoreItems().empty());
    EXPECT_TRUE(copy.GetMaskSetName().empty());
}

TEST(PrinterMediaPresenter, CopiesAreIndependent)
{
    testsupport::TempDir dir;
    auto original = Prepared(dir.Path(), 2);
    CPrinterMediaPresenter copy(*original);
    copy.AddPendingDeletion(Key("more"));
    copy.ClearRestoreLists();
    // The copy was emptied and given a second deletion; the original keeps its two entries and its
    // single deletion, so the two share no list.
    ExpectEntries(*original, 2);
    EXPECT_EQ(original->GetPendingDeletions().size(), 1u);
}

TEST(PrinterMediaPresenter, TestPrintPaperSizes)
{
    PaperSizes presenter(TestPresenter::Printer(), "", "", false, false);
    for (const char* size : {"iso_a4_210x297mm", "iso_a3_297x420mm", "iso_a2_420x594mm", "na_letter_8.5x11in",
                             "custom_oxlen_329x483mm", "na_c_17x22in"}) {
        EXPECT_TRUE(presenter.CheckTestPrintPaperSize(size)) << size;
    }
    // The names are compared with their case: the same A4 name in capitals is refused.
    EXPECT_FALSE(presenter.CheckTestPrintPaperSize("ISO_A4_210X297MM"));
    EXPECT_FALSE(presenter.CheckTestPrintPaperSize("PaperSizeAuto"));
    EXPECT_FALSE(presenter.CheckTestPrintPaperSize(""));
}

}  // namespace

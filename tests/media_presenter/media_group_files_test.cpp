// A media's LUT files replaced by those of a media group of the reference
// POP that the package store keeps for the model; the input-bin and
// calibration queries with stand-ins for the printer data and connector.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "tests/media_presenter/package_fixture.h"

namespace {

using namespace presentertest;

// The group files replace the media's file by name, so this one name is used in both the media's
// archive and the group folders. GroupFilesOfOtherNamesChangeNothing covers a group without it.
constexpr const char* kLut = "lut_MK.csv";

// The printer's answers about calibration.
class CalibrationConnector : public CPrinterConnector {
public:
    CalibrationConnector() : CPrinterConnector(CPrinterDiscoverData()) {}
    CONNECT_STATUS GetMaintenanceCapability(bool* calibrationTarget) override
    {
        *calibrationTarget = offered;
        // The flag is filled in even when the answer is an error, so a caller has to look at the
        // status before the flag.
        return capabilityAnswer;
    }
    CONNECT_STATUS ReceiveCalibrationInfo(std::vector<std::string>* entries) override
    {
        // Counted so that a test can prove the list was not fetched at all, which an empty result
        // alone would not show.
        ++listAsked;
        *entries = calibrated;
        return CONNECT_OK;
    }

    bool offered = true;
    CONNECT_STATUS capabilityAnswer = CONNECT_OK;
    std::vector<std::string> calibrated;
    int listAsked = 0;
};

// Connector() is the point where the presenter gets its printer. Returning the member sends the
// calibration queries to the fake, and the member is public so that a test can change the answers
// between two calls on the same presenter.
class GroupPresenter : public CPrinterMediaPresenter {
public:
    using CPrinterMediaPresenter::CPrinterMediaPresenter;
    CalibrationConnector fake;

protected:
    CPrinterConnector& Connector() override { return fake; }
};

// Physical bin p is logical "L-p", whose ULVO bin is "ulvo-L-p".
struct PrinterData {
    // Gives one logical bin per id, in the same order: {"1", "2"} becomes {"L-1", "L-2"}. The list
    // is cleared first, so nothing from an earlier call stays in it.
    int GetSupportLogicalInputbinList(const std::vector<std::string>& ids, std::vector<std::string>* out) const
    {
        out->clear();
        for (const std::string& id : ids) out->push_back("L-" + id);
        return 0;
    }
    // Every logical bin built above gives a name starting with "ulvo-L-", so "ulvo-other" can
    // never match a bin of the media.
    int PullUlvoInputbinInfoFromLogical(const std::string& logical, std::string* out) const
    {
        *out = "ulvo-" + logical;
        return 0;
    }
};

class MediaGroupTest : public PackageFixture {
protected:
    // The model's package in the store: media A with its own LUT file and
    // MIT parameter 21 set to 0, and a reference set whose group "1" /
    // "MK_duty" holds a file of the same name for the ink set and both
    // second groups; group "2" holds other files only.
    void SetUp() override
    {
        PackageFixture::SetUp();
        const fs::path media = dir / "media-a.tar";
        MediaArchive(media, "GUID-A", {{kLut, "own"}, {"RADODA.bin", "image parameters"}},
                     {mitfixture::Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", "char", 0)});
        // Each file's text names the group it comes from, so the text read back later tells which
        // copy won. Group "1" with "MK_duty" is the folder med_gr1_ink_MK_duty; the second groups
        // add _cad or _fluorescence to it.
        const std::string reference =
            ReferencePop({{std::string("med_gr1_ink_MK_duty/") + kLut, "ink set"},
                          {std::string("med_gr1_ink_MK_duty_cad/") + kLut, "cad"},
                          {std::string("med_gr1_ink_MK_duty_fluorescence/") + kLut, "fluorescence"},
                          {"med_gr1_ink_MK_duty_fluorescence/lut_other.csv", "not the media's"},
                          {"med_gr2_ink_MK_duty/other.csv", "not the media's"}});
        const std::string package = Container("group.am1x",
                                              {{"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                               {"miniPOP_GUID-A.tar", "file:" + media.string()},
                                               {"refPOP", "file:" + reference}},
                                              kPackageType);
        // The store has to be filled before the presenter reads: ReadMediaFile gets the model but
        // no path. A failed assertion here also keeps the test body from running on a half-built
        // fixture.
        ASSERT_EQ(CMifManagementLib().ReadOxlenMIF(package, (dir / "mit_map.xml").string(), kModel), 0);
        ASSERT_EQ(presenter.ReadMediaFile(kModel, LANGUAGE_EN, "2"), 0);
    }

    // Follows the path the presenter reports and reads that file. Any count other than one returns
    // a text that equals no expected content, so the comparison fails instead of indexing an empty
    // list.
    std::string LutFile() const
    {
        std::vector<std::string> luts;
        EXPECT_EQ(presenter.GetLutFileNames(Key("GUID-A"), luts), 0u);
        return luts.size() == 1 ? testsupport::ReadFile(luts[0]) : "no single LUT file";
    }
    // The LUT member of the media's archive, as GNU tar reads it.
    std::string ArchivedLut() const
    {
        CMiniPOP media;
        EXPECT_EQ(presenter.PullMiniPop(Key("GUID-A"), media), 0u);
        // The member sits under the folder miniPOP_GUID-A/, so a rewritten archive has to keep
        // that folder name as well as the file name. With -O the member goes to the output and no
        // file is left behind.
        return testsupport::RunCommand({"tar", "-xOf", media.GetArchivePath(), std::string("miniPOP_GUID-A/") + kLut})
            .output;
    }

    // This initializer runs before SetUp, so dir must have its value once the base class is
    // constructed.
    GroupPresenter presenter{TestPresenter::Printer(), (dir / "root").string(), (dir / "root" / "p").string(), true,
                             false};
};

TEST_F(MediaGroupTest, EachGroupReplacesTheLutFileAndTheArchive)
{
    struct Case {
        const char* inkSet;
        const char* cad;
        const char* fluorescence;
        const char* lut;
    };
    // The rows run in order on one presenter, each starting from the file the row before it left.
    // That is why the last row, without a group, still expects "fluorescence". "med_gr_id" counts
    // as no group: in the third row it stands for the ink set and CAD, yet the call succeeds and
    // only the fluorescence file arrives.
    const Case cases[] = {
        {"MK_duty", "", "", "ink set"},
        {"", "MK_duty", "MK_duty", "cad"},  // only the CAD group of the two
        {"med_gr_id", "med_gr_id", "MK_duty", "fluorescence"},
        {"", "", "", "fluorescence"},  // no group: the archive is only written again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inkSet) + "/" + c.cad + "/" + c.fluorescence);
        ASSERT_EQ(presenter.UpdateMediaGroupFiles(Key("GUID-A"), "1", c.inkSet, c.cad, c.fluorescence, LANGUAGE_EN,
                                                  true),
                  0u);
        EXPECT_EQ(LutFile(), c.lut);
        // The loose file and the archive are compared separately, because replacing one does not
        // by itself change the other.
        EXPECT_EQ(ArchivedLut(), c.lut);
    }
    EXPECT_EQ(presenter.UpdateMediaGroupFiles(Key("GUID-Z"), "1", "", "", "", LANGUAGE_EN, true), 4u);
    EXPECT_EQ(presenter.UpdateMediaGroupFiles(Key("GUID-A"), "1", "ZZ", "", "", LANGUAGE_EN, true), 54u)
        << "a group the reference POP lacks";
}

TEST_F(MediaGroupTest, GroupFilesOfOtherNamesChangeNothing)
{
    // Group "2" exists but holds only other.csv, so there is nothing to replace and the call still
    // succeeds with 0.
    EXPECT_EQ(presenter.CopyMediaGroupLutFiles(kModel, Key("GUID-A"), "2", "MK_duty", ""), 0u);
    EXPECT_EQ(LutFile(), "own");
    // The copy alone answers 2 for a missing group and for an unknown media, where
    // UpdateMediaGroupFiles answers 54 and 4.
    EXPECT_EQ(presenter.CopyMediaGroupLutFiles(kModel, Key("GUID-A"), "1", "ZZ", ""), 2u);
    EXPECT_EQ(presenter.CopyMediaGroupLutFiles(kModel, Key("GUID-Z"), "1", "MK_duty", ""), 2u);
}

TEST_F(MediaGroupTest, InputBinsAndCalibratedMedia)
{
    std::vector<std::string> bins;
    ASSERT_EQ(presenter.GetSupportPhysicalInputbinList(Key("GUID-A"), bins), 0u);
    ASSERT_FALSE(bins.empty());
    uint32_t status = 0;
    // A bin the media cannot use: the printer is not asked (it is not there).
    EXPECT_EQ(presenter.GetPrinterInputbinAndSettedPaperInfo("ulvo-other", Key("GUID-A"), PrinterData(), &status), 0u);
    EXPECT_EQ(status, kInputBinOther);
    EXPECT_EQ(presenter.GetPrinterInputbinAndSettedPaperInfo("ulvo-L-" + bins[0], Key("GUID-A"), PrinterData(),
                                                             &status),
              21u)
        << "a media bin is asked of the printer";
    // An unknown media has no bin list to rule the bin out, so the answer is not kInputBinOther as
    // it was for GUID-A.
    EXPECT_EQ(presenter.GetPrinterInputbinAndSettedPaperInfo("ulvo-other", Key("GUID-Z"), PrinterData(), &status), 21u);

    // Preset values that a failing query has to leave as they are.
    std::pair<int32_t, int32_t> size{7, 8};
    std::string sizeName = "kept";
    EXPECT_EQ(presenter.GetPaperSizeInfoOfInputBin("roll", &size, &sizeName), 54u);
    EXPECT_EQ(size, (std::pair<int32_t, int32_t>{7, 8}));
    EXPECT_EQ(sizeName, "kept");
    EXPECT_EQ(presenter.StartTestPrint((dir / "missing.prn").string()), 37u);

    CalibrationConnector& printer = presenter.fake;
    printer.calibrated = {"k2", "k3"};
    std::vector<std::string> matched;
    bool executed = false;
    // The given keys decide the order, not the printer's list: k1 is not calibrated, k3 is and
    // ends the search, so k2 is not reported although it is calibrated too.
    EXPECT_EQ(presenter.GetExecutedCalibrationMediaList({"k1", "k3", "k2"}, &executed, &matched), 0u);
    EXPECT_TRUE(executed);
    EXPECT_EQ(matched, std::vector<std::string>{"k3"}) << "the first given key that is calibrated, once";
    // Keys are compared whole, so "k2x" does not match the calibrated "k2". The list of matches
    // may be null, but the flag may not, as the call with two nulls shows.
    EXPECT_EQ(presenter.GetExecutedCalibrationMediaList({"k1", "k2x"}, &executed, nullptr), 0u);
    EXPECT_FALSE(executed);
    EXPECT_EQ(presenter.GetExecutedCalibrationMediaList({"k2"}, nullptr, nullptr), 2u);

    printer.offered = false;
    printer.listAsked = 0;
    matched.clear();
    // Set to true beforehand, so that the false expected below proves the call wrote it.
    executed = true;
    EXPECT_EQ(presenter.GetExecutedCalibrationMediaList({"k2"}, &executed, &matched), 0u);
    EXPECT_FALSE(executed);
    EXPECT_TRUE(matched.empty());
    EXPECT_EQ(printer.listAsked, 0);
    // The printer still offers no calibration here, so 21 instead of 0 shows that the failed
    // status is looked at before the flag.
    printer.capabilityAnswer = CONNECT_ERR_NO_OUTPUT;
    EXPECT_EQ(presenter.GetExecutedCalibrationMediaList({"k2"}, &executed, &matched), 21u);
}

}  // namespace

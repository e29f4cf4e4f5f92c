// Finding the printer's mask-set archive: the printer's identifier, the two
// places it is looked for, and the copy into the destination folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/media_presenter/printer_sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace presentertest;

// Runs FindMaskSetFile against a simulated printer and checks which archive it picks, where the
// copy lands and which number it returns on failure. Each test lays out files under dir, starts
// the printer with a product id and perhaps a mask set identifier, and then searches with a
// presenter that has already received the printer's header. The search folder comes before the
// model folder under dir / "data", and the path handed back points into Destination(). The printer
// has to be started before ReadyPresenter() is called, because that helper talks to it.
class MaskSetFileTest : public PrinterSimFixture {
protected:
    // A presenter that knows the printer's product id, as after a receive.
    CPrinterMediaPresenter ReadyPresenter()
    {
        CPrinterMediaPresenter presenter = Presenter();
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(presenter.ReceivePopHeaderFile(), 0u);
        return presenter;
    }
    fs::path Destination() const { return dir / "destination"; }
};

TEST_F(MaskSetFileTest, FoundBesideTheMediaFileFirstThenInTheModelFolder)
{
    StartPrinter({.productId = "9B02", .maskSetId = "MSK9B02_"});
    const fs::path beside = dir / "package";
    const fs::path model = dir / "data" / "9B02";
    fs::create_directories(beside);
    fs::create_directories(model);
    fs::create_directories(Destination());
    testsupport::WriteFile(beside / "MSK9B02_01.tar", "beside");
    // The identifier must be followed by two characters: MSK9B02_ plus 01 fits, MSK9B02_ plus 1
    // does not.
    testsupport::WriteFile(beside / "MSK9B02_1.tar", "one character short");
    testsupport::WriteFile(model / "msk9b02_07.TAR", "model");
    testsupport::WriteFile(model / "MSK9B02_99.tar.bak", "not an archive");

    CPrinterMediaPresenter presenter = ReadyPresenter();
    std::string path;
    ASSERT_EQ(presenter.FindMaskSetFile(beside.string(), Destination().string(), path), 0);
    EXPECT_EQ(path, (Destination() / "MSK9B02_01.tar").string());
    EXPECT_EQ(testsupport::ReadFile(path), "beside");

    // No search folder, or nothing in it: the model's folder in the data
    // folder (names compared without regard to case).
    for (const fs::path& search : {fs::path(), dir / "empty"}) {
        fs::create_directories(dir / "empty");
        std::string fromModel;
        ASSERT_EQ(presenter.FindMaskSetFile(search.string(), Destination().string(), fromModel), 0);
        // The destination still holds MSK9B02_01.tar from the first search, so this also shows
        // that a leftover copy there is not taken for a find.
        EXPECT_EQ(fromModel, (Destination() / "msk9b02_07.TAR").string());
        EXPECT_EQ(testsupport::ReadFile(fromModel), "model");
    }

    // Already in the destination: not copied over itself.
    std::string again;
    ASSERT_EQ(presenter.FindMaskSetFile(Destination().string(), Destination().string(), again), 0);
    EXPECT_EQ(again, (Destination() / "MSK9B02_01.tar").string());
    EXPECT_EQ(testsupport::ReadFile(again), "beside");

    // Gone from both places.
    fs::remove(model / "msk9b02_07.TAR");
    // A failed search must leave the caller's string as it was.
    std::string none = "unchanged";
    EXPECT_EQ(presenter.FindMaskSetFile((dir / "empty").string(), Destination().string(), none), 56);
    EXPECT_EQ(none, "unchanged");
    // A missing model folder gives the same 56 as a folder without a matching file.
    fs::remove_all(model);
    EXPECT_EQ(presenter.FindMaskSetFile("", Destination().string(), none), 56);
    // An archive that would match lies in the search folder, yet the empty destination decides the
    // result.
    EXPECT_EQ(presenter.FindMaskSetFile(beside.string(), "", none), 2);
}

TEST_F(MaskSetFileTest, APrinterWithoutMaskDataOrIdentifierGives17)
{
    StartPrinter({.productId = "9B02"});
    std::string path;
    EXPECT_EQ(ReadyPresenter().FindMaskSetFile("", Destination().string(), path), 17);

    // "mask" offered, but no identifier.
    StartPrinter({.productId = "9B02", .maskSetId = "X"});
    // The X was there so that this replacement finds an element to remove. First the element is
    // missing altogether, then it is put back empty, and both must give 17.
    Replace(Printer().State() / "capability.xml", "<ulvo:support_maskset_id>X</ulvo:support_maskset_id>", "");
    EXPECT_EQ(ReadyPresenter().FindMaskSetFile("", Destination().string(), path), 17);
    Replace(Printer().State() / "capability.xml", "<ulvo:calibration_group>",
            "<ulvo:support_maskset_id></ulvo:support_maskset_id><ulvo:calibration_group>");
    EXPECT_EQ(ReadyPresenter().FindMaskSetFile("", Destination().string(), path), 17);
}

TEST_F(MaskSetFileTest, AnIdentifierIsNeverAPatternOrAPath)
{
    fs::create_directories(dir / "data" / "9B02");
    // Read as a pattern, M* would fit this name. Read as a path, ../secret followed by 01.tar
    // would lead to the file one folder up.
    testsupport::WriteFile(dir / "data" / "9B02" / "MSK_01.tar", "would match a pattern");
    testsupport::WriteFile(dir / "data" / "secret01.tar", "outside the model folder");
    for (const std::string identifier : {"M*", "MSK_?", "../secret"}) {
        SCOPED_TRACE(identifier);
        StartPrinter({.productId = "9B02", .maskSetId = identifier});
        std::string path;
        EXPECT_EQ(ReadyPresenter().FindMaskSetFile("", Destination().string(), path), 56);
    }
}

TEST_F(MaskSetFileTest, APrinterThatCannotBeAskedGives21)
{
    StartPrinter({.productId = "9B02", .maskSetId = "MSK"});
    CPrinterMediaPresenter presenter = ReadyPresenter();
    // Set after the presenter has received the header, so the fault can't spoil that step and
    // meets the search itself.
    Printer().SetFaults({"media/GetCapability ng ParameterError"});
    std::string path;
    EXPECT_EQ(presenter.FindMaskSetFile("", Destination().string(), path), 21);
}

}  // namespace

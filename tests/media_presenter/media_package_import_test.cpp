// Packages and backups made here (media folders packed by the media
// library, turned into containers by the program's transform) imported
// into a presenter; the maker's package through the package store; a
// MiniPOP written back and read again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/MifManagementLib/mif_management_lib.h"
#include "tests/media_presenter/package_fixture.h"

namespace {

using namespace presentertest;

// The presenter expands what it imports into a mediaFile folder below the media folder it is given
// here, which is where the tests look for the members. It is kept for the whole test, so a second
// import shows what the first one left behind.
class PackageImportTest : public PackageFixture {
protected:
    TestPresenter presenter{MediaFolder().string()};
};

TEST_F(PackageImportTest, APackageIsReadInItsMemberOrder)
{
    // The arguments after the path are the kind of media set, the language, the format version,
    // the model and the calibration link group. An empty version, model or group is not checked.
    ASSERT_EQ(presenter.ImportMediaFile(Package(), 3, LANGUAGE_EN, "3", kModel, ""), 0);
    EXPECT_EQ(presenter.GetMediaSetKind(), 3);
    EXPECT_EQ(presenter.GetCalibrationLinkGroup(), "2");
    std::string id;
    ASSERT_EQ(presenter.GetUsbProductId(id), 0u);
    EXPECT_EQ(id, kModel);

    const CMediaDataStore& store = presenter.GetMediaDataStore();
    const fs::path mediaFile = MediaFolder() / "mediaFile";
    EXPECT_EQ(store.GetMitMapPath(), (mediaFile / "mit_map.xml").string());
    const CPopHeader header = store.GetPopHeader();
    // The folder a/ holds GUID-B and b/ holds GUID-A, so B comes first: the member's place in the
    // package counts, not the key.
    EXPECT_EQ(header.GetMediaOrder(), (std::vector<std::string>{Key("GUID-B"), Key("GUID-A")}));
    EXPECT_EQ(header.GetMaxMediumNum(), 999);
    EXPECT_EQ(header.GetProductId(), 0x9B0A);
    for (const auto& [guid, member] : {std::pair{"GUID-A", "b/miniPOP_GUID-A.tar"}, {"GUID-B", "a/miniPOP_GUID-B.tar"}}) {
        SCOPED_TRACE(guid);
        EXPECT_EQ(header.GetHiddenFlags().at(Key(guid)), CPopHeader::kShown);
        // The checksum in the header has to be that of the expanded member, so it is worked out
        // again here from the file on disk.
        EXPECT_EQ(header.GetChecksums().at(Key(guid)), ChecksumOf((mediaFile / member).string()));
        const CMiniPOP& media = store.GetMediaMap().at(Key(guid));
        EXPECT_EQ(media.GetMiniPopPrefix(), kMediaType);
        EXPECT_EQ(media.GetMediaKey(), Key(guid));
        EXPECT_EQ(media.GetHmiData().GetMediaName(LANGUAGE_EN), "Premium Glossy Photo Paper") << "names read from the HMN file";
    }
}

TEST_F(PackageImportTest, ModelGroupAndFormatVersionChecks)
{
    const std::string package = Package();
    struct Case {
        const char* productId;
        const char* group;
        const char* version;
        int32_t result;
    };
    // Another model gives 47 unless the group matches: "1A2B" is accepted with group "2". The
    // group is compared as text, so "02" fails, while the version is compared as a number, so "03"
    // equals 3. A version of "2" gives 17, "4" gives 18, and "x", which is no number, 11.
    const Case cases[] = {
        {kModel, "", "3", 0},   {"", "", "", 0},         {"1A2B", "", "", 47},   {"1A2B", "2", "", 0},
        {"1A2B", "02", "", 47}, {"1A2B", "3", "", 47},   {kModel, "", "2", 17},  {kModel, "", "4", 18},
        {kModel, "", "03", 0},  {kModel, "", "x", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.productId) + "/" + c.group + "/" + c.version);
        EXPECT_EQ(presenter.ImportMediaFile(package, 2, LANGUAGE_EN, c.version, c.productId, c.group), c.result);
        // A refused import leaves no media, even right after a row that loaded two, so the
        // presenter never goes on with the media of an earlier file.
        EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().size(), c.result == 0 ? 2u : 0u);
    }
}

TEST_F(PackageImportTest, TheFixedGroupModelAlwaysHasGroup55)
{
    const std::string package = Package("03019B1E0302");
    // The model "1A2B" gets through only by a matching group, as the table of the test before
    // shows, so the result 0 depends on the package being given group 55.
    EXPECT_EQ(presenter.ImportMediaFile(package, 3, LANGUAGE_EN, "", "1A2B", "55"), 0);
    EXPECT_EQ(presenter.GetCalibrationLinkGroup(), "55");
}

TEST_F(PackageImportTest, BackupsAndPackagesAreReadOnlyAsTheirKind)
{
    const fs::path popHeader = testsupport::SourceFolder() / "tests" / "fixtures" / "media" / "pop" / "POP_header.xml";
    // What sets a backup apart is its own pop-header.xml and a type text made for backups. The
    // type text says 0x9B0A while the header file holds another product id, which lets the test
    // see which of the two is kept.
    const std::string backup = Container("printer.amb",
                                         {{"pop-header.xml", "file:" + popHeader.string()},
                                          {"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                          {"miniPOP_GUID-A.tar", "media:GUID-A"}},
                                         MakeBackupTypeText(0x9B0A, 3));
    ASSERT_EQ(presenter.ImportMediaFile(backup, 4, LANGUAGE_EN, "3", kModel, ""), 0);
    EXPECT_EQ(presenter.GetMediaSetKind(), 4);
    EXPECT_EQ(presenter.GetCalibrationLinkGroup(), "0") << "a backup carries no group";
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetProductId(), 0x04A4) << "the header is read as it is";
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("GUID-A")), 1u);

    // The same file that was just accepted as kind 4 is refused as kind 2, and the media of the
    // successful import are gone afterwards.
    EXPECT_EQ(presenter.ImportMediaFile(backup, 2, LANGUAGE_EN, "", "", ""), 11);
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());
    EXPECT_TRUE(fs::exists(MediaFolder() / "mediaFile" / "pop-header.xml")) << "refused after the expansion";
    // The opposite direction: a package is not taken for a backup either.
    EXPECT_EQ(presenter.ImportMediaFile(Package(), 4, LANGUAGE_EN, "", "", ""), 11);
    EXPECT_EQ(presenter.ImportMediaFile("", 3, LANGUAGE_EN, "", "", ""), 2);

    // A file that exists but has no content gives 11, unlike the empty path above, which gives 2.
    const std::string empty = (dir / "empty.am1x").string();
    testsupport::WriteFile(empty, "");
    EXPECT_EQ(presenter.ImportMediaFile(empty, 3, LANGUAGE_EN, "", "", ""), 11);
}

TEST_F(PackageImportTest, TwoMembersOfOneMediaAreRefused)
{
    // The folders a/ and b/ keep the two members apart on disk, so neither overwrites the other
    // and the clash is in the media key alone.
    const std::string package = Container("twice.am1x",
                                          {{"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                           {"a/miniPOP_GUID-A.tar", "media:GUID-A"},
                                           {"b/miniPOP_GUID-A.tar", "media:GUID-A"}},
                                          kPackageType);
    EXPECT_EQ(presenter.ImportMediaFile(package, 3, LANGUAGE_EN, "", "", ""), 7);
}

TEST_F(PackageImportTest, AShortKeyInsideAnotherMembersNameMatchesOnlyItsOwnMember)
{
    // "GUID-A" is also found inside "miniPOP_GUID-AB.tar", and that member is listed first. A
    // search for the bare key would therefore stop at the wrong archive.
    const std::string package = Container("prefixes.am1x",
                                          {{"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                           {"miniPOP_GUID-AB.tar", "media:GUID-AB"},
                                           {"miniPOP_GUID-A.tar", "media:GUID-A"}},
                                          kPackageType);
    ASSERT_EQ(presenter.ImportMediaFile(package, 3, LANGUAGE_EN, "", "", ""), 0);
    // GUID-A comes first although the container lists GUID-AB first; in the member names the '.'
    // after GUID-A sorts before the 'B'.
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder(),
              (std::vector<std::string>{Key("GUID-A"), Key("GUID-AB")}));
}

TEST_F(PackageImportTest, FragmentsInTheMediaFolderPathClassifyNothing)
{
    // Every fragment that names a kind of file, in the folders above.
    const fs::path folder = dir / "MIT HMI1 HMN lut RADODA icc" / "miniPOP_ mit_map.xml pop-header.xml refPOP";
    // The media folder is fixed when a presenter is made, so this test needs one of its own
    // instead of the fixture's.
    TestPresenter inside(folder.string());
    ASSERT_EQ(inside.ImportMediaFile(Package(), 3, LANGUAGE_EN, "", "", ""), 0);
    const CMiniPOP& media = inside.GetMediaDataStore().GetMediaMap().at(Key("GUID-A"));
    // The right files are still recognised, so it is the file name that decides and not the
    // folders above it.
    EXPECT_EQ(fs::path(media.GetMitData().GetPath()).filename(), "MIT.bin");
    EXPECT_EQ(fs::path(media.GetHmiData().GetPath()).filename(), "HMI1.xml");
    EXPECT_EQ(fs::path(media.GetHmiData().GetMediaNames().GetKey()).filename(), "HMN.xml");
    // These lists have to stay empty: if the whole path were searched, "lut", "icc" or "RADODA" in
    // the folder name would draw every file of the media into them.
    EXPECT_TRUE(media.GetLutData().GetFileList().empty());
    EXPECT_TRUE(media.GetIccDataMap().empty());
    EXPECT_TRUE(media.GetFileNames().empty());
    EXPECT_FALSE(inside.HasReferencePop());
    EXPECT_EQ(fs::path(inside.GetMediaDataStore().GetMitMapPath()).filename(), "mit_map.xml");
}

TEST_F(PackageImportTest, AReferencePopOfAnEarlierPackageDoesNotFailTheNext)
{
    const std::string withReference = Container("ref.am1x",
                                                {{"mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                                 {"miniPOP_GUID-A.tar", "media:GUID-A"},
                                                 {"refPOP", "file:" + ReferencePop()}},
                                                kPackageType);
    // The first import has to succeed with a reference POP, or its absence after the second one
    // would prove nothing.
    ASSERT_EQ(presenter.ImportMediaFile(withReference, 3, LANGUAGE_EN, "", "", ""), 0);
    EXPECT_TRUE(presenter.HasReferencePop());
    std::string patternId;
    EXPECT_TRUE(presenter.GetMediaDataStore().GetReferencePOP().GetCalibrationPatternId("1", "MK", patternId));
    EXPECT_EQ(patternId, "5");

    // Both imports use the same presenter and media folder. The second package has no refPOP
    // member, so it must neither fail for lack of one nor keep the one read before.
    ASSERT_EQ(presenter.ImportMediaFile(Package(), 3, LANGUAGE_EN, "", "", ""), 0);
    EXPECT_FALSE(presenter.HasReferencePop());
}

TEST_F(PackageImportTest, AMediaWrittenBackReadsTheSame)
{
    ASSERT_EQ(presenter.ImportMediaFile(Package(), 3, LANGUAGE_EN, "", "", ""), 0);
    // The parameter and the names are changed in the presenter first, so the archive has to be
    // written from the current state and not copied from the imported member.
    ASSERT_EQ(presenter.PutMitParam(Key("GUID-A"), CMitData::MitParamId(4), "9"), 0u);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel", "Driver", LANGUAGE_EN), 0u);
    const std::string archive = (dir / "out" / "miniPOP_GUID-A.tar").string();
    fs::create_directories(dir / "out");
    // An old file at the target shows that writing replaces it; any of its text left over would
    // spoil the archive that is read back below.
    testsupport::WriteFile(archive, "an old archive");
    ASSERT_EQ(presenter.WriteMiniPOP(archive, nullptr, Key("GUID-A"), LANGUAGE_EN), 0);

    CMiniPOP again(archive, {});
    // Reads into a separate object that knows only the archive's path, so everything compared
    // below must have come through the file, apart from the MIT map, which is the presenter's own.
    ASSERT_EQ(presenter.ReadMiniPOP(archive, presenter.GetMediaDataStore().GetMitMapPath(), again, LANGUAGE_EN), 0);
    const CMiniPOP& written = presenter.GetMediaDataStore().GetMediaMap().at(Key("GUID-A"));
    EXPECT_EQ(again.GetMediaKey(), Key("GUID-A"));
    EXPECT_EQ(again.GetMitData().GetParams(), written.GetMitData().GetParams());
    EXPECT_EQ(again.GetMitData().GetStringParam(CMitData::MitParamId(4)), "9");
    // The panel and driver names were set differently, and GetMediaName returns the driver's.
    EXPECT_EQ(again.GetHmiData().GetMediaName(LANGUAGE_EN), "Driver");
    EXPECT_EQ(again.GetMiniPopPrefix(), kMediaType);

    // An unknown key gives 4 and an empty target path 2, the codes the other calls here use for
    // those cases too.
    EXPECT_EQ(presenter.WriteMiniPOP(archive, nullptr, Key("GUID-Z"), LANGUAGE_EN), 4);
    EXPECT_EQ(presenter.WriteMiniPOP("", nullptr, Key("GUID-A"), LANGUAGE_EN), 2);
}

TEST_F(PackageImportTest, PopHeaderFiles)
{
    CPopHeader header;
    // A value the fixture file does not have, so a header that was reset or partly filled by a
    // failed load would be noticed.
    header.SetMaxMediumNum(7);
    EXPECT_EQ(LoadPopHeaderFile("", header), 2);
    EXPECT_EQ(LoadPopHeaderFile((dir / "none.xml").string(), header), 11);
    EXPECT_EQ(header.GetMaxMediumNum(), 7) << "untouched on failure";
    const fs::path file = testsupport::SourceFolder() / "tests" / "fixtures" / "media" / "pop" / "POP_header.xml";
    ASSERT_EQ(LoadPopHeaderFile(file.string(), header), 0);
    EXPECT_EQ(header.GetMaxMediumNum(), 120);
    // The header remembers the file it was loaded from, as well as its contents.
    EXPECT_EQ(header.GetPath(), file.string());
}

TEST_F(PackageImportTest, TheMakersPackageFromThePackageStore)
{
    CMifManagementLib store;
    // The presenter is never handed this object: it finds the package by the model alone, so the
    // package has to be stored under the same model before ReadMediaFile is called.
    ASSERT_EQ(store.ReadOxlenMIF(Package(), (dir / "mit_map.xml").string(), kModel), 0);
    ASSERT_EQ(presenter.ReadMediaFile(kModel, LANGUAGE_EN, "2"), 0);
    EXPECT_EQ(presenter.GetMediaSetKind(), 3);
    EXPECT_EQ(presenter.GetCalibrationLinkGroup(), "2");
    const CPopHeader header = presenter.GetMediaDataStore().GetPopHeader();
    // The same order as when the package is imported directly, so the way through the store does
    // not rearrange the members.
    EXPECT_EQ(header.GetMediaOrder(), (std::vector<std::string>{Key("GUID-B"), Key("GUID-A")}));
    EXPECT_EQ(header.GetProductId(), 0x9B0A);

    // An empty model or an empty last argument is refused with 2, while a model for which no
    // package is found gives 11.
    EXPECT_EQ(presenter.ReadMediaFile("", LANGUAGE_EN, "2"), 2);
    EXPECT_EQ(presenter.ReadMediaFile(kModel, LANGUAGE_EN, ""), 2);
    // The model is not followed as a path: "../9B0A" fails just like a model that has no package.
    EXPECT_EQ(presenter.ReadMediaFile("../9B0A", LANGUAGE_EN, "2"), 11);
    EXPECT_EQ(presenter.ReadMediaFile("1A2B", LANGUAGE_EN, "2"), 11) << "no package of that model";
}

}  // namespace

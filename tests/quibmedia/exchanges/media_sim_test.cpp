// libqunbclMedia.so end to end: the real transport against the printer
// simulator, whose media database starts empty. A media set made from the
// fixtures is sent and read back byte for byte; faults the simulator
// injects come back as the exports' result codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "src/quibmedia/qunbclMedia.h"
#include "src/shared/maker_namespace.h"
#include "tests/support/mit_builder.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/service_library.h"
#include "tests/ulvo/sim_library_test.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The two keys share a 24-character prefix and differ only in the eight digits after it. Those
// digits name folders and archives: MakeMedia cuts the prefix off, while the quality test takes
// the last eight characters, so a new key has to keep this shape for both to agree.
constexpr const char* kKey1 = "custom-media-type-oxlen-00000001";
constexpr const char* kKey2 = "custom-media-type-oxlen-00000002";
// Type 1, version 2, USB id 0x04A4, format version 1, calibration group 3.
constexpr const char* kMiniPopType = "010204A40103";

fs::path Fixture(const std::string& relative)
{
    return testsupport::SourceFolder() / "tests" / "fixtures" / "media" / relative;
}

// Shared ground for the tests that talk to the simulated printer. A test usually builds a media
// with MakeMedia, makes the matching POP header with PopHeaderListing, sends both, and then reads
// the printer's state back with ListedKeys or a receive export. The exports are reached through Fn
// and share connect_, so a change to connect_ affects the helpers as well as the test body.
class MediaSimTest : public faketransport::SimLibraryTest {
protected:
    // The pty flag is passed on to the base class; MediaSimUsbTest sets it to run the same helpers
    // over a printer device.
    explicit MediaSimTest(bool pty = false) : SimLibraryTest("libqunbclMedia.so", "MediaSetClockForTesting", pty) {}

    // Returns a new string by value. Callers that store its c_str() in an item or pass it more
    // than once keep the string in a named variable first, because the pointer dies with the
    // string.
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
    static std::string Read(const fs::path& file) { return testsupport::ReadFile(file); }

    // The files of one media, as a media package holds them.
    struct MediaFiles {
        // Full key as sent to the printer; its last eight characters are the number in the folder
        // and archive names.
        std::string key;
        fs::path folder;   // holds "miniPOP_<number>"
        fs::path archive;  // the MiniPOP archive
    };

    // Lays out one media on disk and packs it. For kKey1 the files go to
    // set-00000001/miniPOP_00000001 and the archive becomes 00000001.tar beside the set folder.
    // Call it once per key in a test: fs::copy_file without options throws when the target already
    // exists.
    MediaFiles MakeMedia(const std::string& key)
    {
        MediaFiles media;
        media.key = key;
        // Keeps what follows the prefix, so "custom-media-type-oxlen-00000002" gives "00000002". A
        // key shorter than the prefix makes substr throw.
        const std::string number = key.substr(std::strlen("custom-media-type-oxlen-"));
        media.folder = dir_.Path() / ("set-" + number);
        const fs::path files = media.folder / ("miniPOP_" + number);
        fs::create_directories(files);
        for (const char* hmi : {"HMI1.xml", "HMI2.xml", "HMI3.xml"}) fs::copy_file(Fixture("hmi/" + std::string(hmi)), files / hmi);
        fs::copy_file(Fixture("hmn/HMN.xml"), files / "HMN.xml");
        // The same builder also supplies the MIT map the first test compares with. Table and map
        // have to come from one description, since ReadMitFile reads a received table with the
        // help of the received map.
        const std::vector<uint8_t> table = mitfixture::FullMediaTable().Table();
        testsupport::WriteFile(files / "MIT.bin", std::string(table.begin(), table.end()));
        // The key is part of the content, so a profile delivered for the wrong media would not
        // compare equal. The HMI, HMN and MIT files are identical in every media made here and
        // cannot show such a mix-up on their own.
        testsupport::WriteFile(files / "profile.icc", "ICC profile of " + key);
        media.archive = dir_.Path() / (number + ".tar");
        // The packing sits in a void function because ASSERT_EQ returns without a value; the
        // helpers that return something use EXPECT checks instead.
        PackMiniPop(media.folder, media.archive);
        return media;
    }

    // Packs the folder as the program does before it sends a media: the
    // MiniPOP archive in the order the printer expects.
    void PackMiniPop(const fs::path& folder, const fs::path& archive)
    {
        // The outer set folder is passed, not the miniPOP_ folder inside it, so member names begin
        // with the inner folder, as in "miniPOP_00000001/HMN.xml". BlockWithRenamedMember looks
        // members up by exactly that name.
        ASSERT_EQ(Fn<decltype(ArchiveMiniPOP)>("ArchiveMiniPOP")(folder.c_str(), archive.c_str(), kMiniPopType), 0u);
        // Sorts in place, with the same path as source and destination, and therefore has to
        // follow the archiving step. BlockWithRenamedMember relies on the result, as it reads the
        // block length from the sorted archive.
        ASSERT_EQ(Fn<decltype(SortFileOrderOnMiniPOP)>("SortFileOrderOnMiniPOP")(archive.c_str(), archive.c_str(), 1), 0u);
    }

    // The printer's POP header with these media listed, as the program makes
    // it: received, read, changed and written back.
    std::string PopHeaderListing(const std::vector<std::string>& keys, const std::string& name)
    {
        const std::string path = Path(name);
        // Clears an earlier file of this name, so that what is read next can only come from this
        // receive.
        fs::remove(path);
        EXPECT_EQ(Fn<decltype(ReceivePopHeader)>("ReceivePopHeader")(&connect_, path.c_str(), 0), 0u);
        // Starts as null so that a read that delivers no header can be told apart below; the
        // helper then returns the path without changing the file.
        POP_HEADER_DATA* header = nullptr;
        // 10: a fresh printer's header lists no media yet.
        const int read = Fn<decltype(ReadPopHeaderFile)>("ReadPopHeaderFile")(path.c_str(), &header);
        EXPECT_TRUE(read == 0 || read == 10) << read;
        if (header == nullptr) return path;
        std::vector<PAPERTYPE_INFO> list;
        // Each entry borrows the character pointer of a string in keys and copies nothing, so keys
        // and list must both stay alive and unchanged until the header has been written.
        for (const std::string& key : keys) list.push_back({const_cast<char*>(key.c_str()), 1, 0x1234});
        // A shallow copy: apart from the replaced list, its pointers still refer to memory owned
        // by the received header. That header may therefore be released only after the write.
        POP_HEADER_DATA changed = *header;
        changed.paperTypeList = list.data();
        changed.paperTypeCount = static_cast<uint32_t>(list.size());
        EXPECT_EQ(Fn<decltype(WritePopHeaderFile)>("WritePopHeaderFile")(path.c_str(), &changed), 0);
        // Releases the header the library handed out, never the changed copy, whose list belongs
        // to the local vector.
        Fn<decltype(ReleasePopHeaderData)>("ReleasePopHeaderData")(header);
        return path;
    }

    // The media keys the printer's POP header lists.
    std::vector<std::string> ListedKeys(int tempBuffer = 0)
    {
        const std::string path = Path("listed.xml");
        // Each call reuses the name listed.xml; removing it first keeps an earlier answer from
        // passing as the current one when a test lists the keys several times.
        fs::remove(path);
        std::vector<std::string> keys;
        EXPECT_EQ(Fn<decltype(ReceivePopHeader)>("ReceivePopHeader")(&connect_, path.c_str(), tempBuffer), 0u);
        POP_HEADER_DATA* header = nullptr;
        const int read = Fn<decltype(ReadPopHeaderFile)>("ReadPopHeaderFile")(path.c_str(), &header);
        EXPECT_TRUE(read == 0 || read == 10) << read;
        // Without a header the result is an empty list, which then fails the caller's ElementsAre
        // check.
        if (header == nullptr) return keys;
        // The ids are copied into strings here because the header that holds them is released
        // before the function returns. The printer's order is kept, and callers compare it.
        for (uint32_t i = 0; i < header->paperTypeCount; ++i) keys.push_back(header->paperTypeList[i].id);
        EXPECT_EQ(header->productId, 0u);  // model.ini of the default state
        Fn<decltype(ReleasePopHeaderData)>("ReleasePopHeaderData")(header);
        return keys;
    }

    // Holds the files on the program's side. What the simulator stores lies under printer_.State()
    // instead.
    testsupport::TempDir dir_;
};

// Takes the function type from the declaration in the global namespace and the symbol name from
// the same token, so the two cannot drift apart. It expands to a call of the member Fn and so
// works only inside the fixture and its tests.
#define MEDIA(name) Fn<decltype(::name)>(#name)

TEST_F(MediaSimTest, MediaSetGoesToThePrinterAndComesBack)
{
    const MediaFiles first = MakeMedia(kKey1);
    const MediaFiles second = MakeMedia(kKey2);
    const std::string header1 = PopHeaderListing({kKey1}, "header1.xml");
    const std::string header2 = PopHeaderListing({kKey1, kKey2}, "header2.xml");
    const std::string archive1 = first.archive.string();
    const std::string archive2 = second.archive.string();
    // The items hold bare pointers into the header and archive strings above, which must outlive
    // the send. The first header lists one key and the second lists both; the list read back
    // afterwards matches the second.
    const MEDIA_DATA_ITEM items[] = {{kKey1, header1.c_str(), archive1.c_str()},
                                     {kKey2, header2.c_str(), archive2.c_str()}};
    ASSERT_EQ(MEDIA(SendMediaDataList)(&connect_, items, 2), 0u);
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey1, kKey2));

    // Every file comes back as it was sent.
    const fs::path files = second.folder / "miniPOP_00000002";
    const std::string out = Path("out");
    // The receive call is an argument, so it has finished writing to out before the body reads the
    // file. All these calls share one path, which also checks that each receive replaces the
    // previous content completely: a leftover tail would break the comparison.
    auto receivedEquals = [&](uint32_t result, const fs::path& expected) {
        EXPECT_EQ(result, 0u) << expected;
        EXPECT_EQ(Read(out), Read(expected)) << expected;
    };
    receivedEquals(MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey2), second.archive);
    receivedEquals(MEDIA(ReceiveHMNFile)(&connect_, out.c_str(), kKey2), files / "HMN.xml");
    // Index 0 is expected to give the first HMI file, while index 3 below gives the third.
    receivedEquals(MEDIA(ReceiveHMIFile)(&connect_, out.c_str(), kKey2, 0), files / "HMI1.xml");
    receivedEquals(MEDIA(ReceiveHMIFile)(&connect_, out.c_str(), kKey2, 3), files / "HMI3.xml");
    receivedEquals(MEDIA(ReceiveMitFile)(&connect_, out.c_str(), kKey2), files / "MIT.bin");
    // The printer has no fourth HMI file: "NotFoundFile", and the file is
    // left as it was.
    EXPECT_EQ(MEDIA(ReceiveHMIFile)(&connect_, out.c_str(), kKey2, 4), 1u);
    EXPECT_EQ(Read(out), Read(files / "MIT.bin"));

    const std::string icc = Path("profile.icc");
    ASSERT_EQ(MEDIA(ReceiveIccProfile)(&connect_, icc.c_str(), kKey1, "profile.icc"), 0u);
    EXPECT_EQ(Read(icc), "ICC profile of " + std::string(kKey1));
    // The same call again, with the only difference that the target now exists: this export
    // answers 33, whereas the receives into out above replace an existing file.
    EXPECT_EQ(MEDIA(ReceiveIccProfile)(&connect_, icc.c_str(), kKey1, "profile.icc"), 33u);

    const std::string names = Path("names.xml");
    // The media is named by two parameters together: a general custom paper type, and the actual
    // key in the second one.
    const PMD_PARAM params[] = {{"ulvo:papertype", "custom-media-type-oxlen-custom"}, {"ulvo:custom_papertype", kKey1}};
    ASSERT_EQ(MEDIA(pmdReceiveData)(&connect_, "media_name", params, 2, names.c_str()), 0u);
    EXPECT_EQ(Read(names), Read(Fixture("hmn/HMN.xml")));

    // The MIT map and a received MIT file read together.
    const std::string map = Path("mit_map.xml");
    ASSERT_EQ(MEDIA(ReceiveMitMapFile)(&connect_, map.c_str()), 0u);
    EXPECT_EQ(Read(map), mitfixture::FullMediaTable().MapXml());
    // Replaces out with the table of the first media, so the map and the table read below both
    // come from the printer.
    ASSERT_EQ(MEDIA(ReceiveMitFile)(&connect_, out.c_str(), kKey1), 0u);
    MIT_DATA* data = nullptr;
    MIT_PARAMETER_FLAG flags{1, 0};
    ASSERT_EQ(MEDIA(ReadMitFile)(out.c_str(), map.c_str(), &data, &flags), 0u);
    EXPECT_STREQ(data->media_guid_guid, "GUID-0001");
    // The string compared above belongs to data, so the release has to come after the last use.
    MEDIA(ReleaseMitData)(data);

    capmediainfo* info = nullptr;
    int32_t count = 0;
    ASSERT_EQ(MEDIA(ReceiveCapMediaInfo)(&connect_, &info, &count), 0u);
    // Stops the test before info[1] is read if fewer than two records arrived.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(info[1].custom_papertype, kKey2);
    MEDIA(ReleaseCapMediaInfo)(info, count);
}

TEST_F(MediaSimTest, MediaQualityParametersOfAllMedia)
{
    const MediaFiles first = MakeMedia(kKey1);
    const MediaFiles second = MakeMedia(kKey2);
    // The header lists the second key first, while the items are sent in the opposite order. The
    // records below follow the header, which shows that the printer's list decides the order and
    // not the order of sending.
    const std::string header = PopHeaderListing({kKey2, kKey1}, "header.xml");
    const std::string archive1 = first.archive.string();
    const std::string archive2 = second.archive.string();
    const MEDIA_DATA_ITEM items[] = {{kKey1, header.c_str(), archive1.c_str()}, {kKey2, header.c_str(), archive2.c_str()}};
    ASSERT_EQ(MEDIA(SendMediaDataList)(&connect_, items, 2), 0u);

    const fs::path target = dir_.Path() / "quality";
    fs::create_directories(target);
    MINIPOP_INFO_EX* records = nullptr;
    int32_t count = 0;
    // Spells the target in a roundabout way: quality/./sub/.. is the quality folder again. The
    // call has to cope with such a path and still put the files directly under quality.
    const std::string dir = (target / "." / "sub" / "..").string();
    // The sub folder must exist, because the system resolves ".." only through a real folder.
    fs::create_directories(target / "sub");
    ASSERT_EQ(MEDIA(ReceiveMediaQualityParamFiles)(&connect_, dir.c_str(), &records, &count), 0u);
    // In the printer's order, each media's folder with its MiniPOP type.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(records[0].miniPopDirName, "miniPOP_00000002");
    EXPECT_STREQ(records[1].miniPopDirName, "miniPOP_00000001");
    for (int i = 0; i < count; ++i) {
        // The numbers are the hexadecimal fields of kMiniPopType: "01" type, "02" version, "04A4"
        // USB id, "01" format version and "03" calibration group.
        EXPECT_EQ(records[i].type, 1);
        EXPECT_EQ(records[i].minipopVersion, 2);
        EXPECT_EQ(records[i].usbId, 0x04A4);
        EXPECT_EQ(records[i].minipopFormatVersion, 1);
        EXPECT_EQ(records[i].calibLinkGroup, 3);
        // Compares only the first 12 characters, the length of the type string; anything after
        // them in the prefix is left open.
        EXPECT_EQ(std::string(records[i].miniPopPrefix).substr(0, 12), kMiniPopType);
    }
    MEDIA(ReleaseMiniPopInfoEx)(records, count);

    // The quality files came as they were sent; the rest of a MiniPOP and
    // the archive itself did not stay.
    for (const MediaFiles* media : {&first, &second}) {
        for (const char* file : {"MIT.bin", "HMI1.xml", "HMI2.xml", "HMI3.xml", "HMN.xml"}) {
            const std::string name = "miniPOP_" + media->key.substr(media->key.size() - 8);
            EXPECT_EQ(Read(target / name / file), Read(media->folder / name / file)) << name << "/" << file;
        }
    }
    EXPECT_FALSE(fs::exists(target / "miniPOP_00000001" / "profile.icc"));
    EXPECT_FALSE(fs::exists(target / "mediaQualityParamData.tar"));
    char found[512 * 3] = {};
    uint32_t size = sizeof found;
    // Searches the folder filled by the call above for the first media, and found receives a path.
    // With 20 as the selector, the file at that path is expected to hold the HMN content.
    ASSERT_EQ(MEDIA(SearchFileInMediaQualityParamFiles)(target.c_str(), kKey1, 20, found, &size), 0u);
    EXPECT_EQ(Read(found), Read(Fixture("hmn/HMN.xml")));

    // Without a record list the files are still expanded.
    const fs::path again = dir_.Path() / "again";
    fs::create_directories(again);
    ASSERT_EQ(MEDIA(ReceiveMediaQualityParamFiles)(&connect_, again.c_str(), nullptr, nullptr), 0u);
    EXPECT_TRUE(fs::exists(again / "miniPOP_00000001" / "MIT.bin"));
}

// The front block of a sorted MiniPOP archive (its remake info measures
// it) with one member renamed; the header's checksum is made to fit.
std::string BlockWithRenamedMember(const std::string& archive, const std::string& from, const std::string& to)
{
    // The length is stored as digits in reverse order at offset 358 of the first header. For
    // example, "06520000" turns into "00002560", that is 2560 bytes or five records of 512.
    // Building the string from c_str() stops at a zero byte, so a shorter field works too.
    std::string digits(archive.substr(358, 8).c_str());
    std::reverse(digits.begin(), digits.end());
    std::string block = archive.substr(0, std::stoul(digits));
    // Tar headers start on 512-byte boundaries, so stepping by records reaches every header.
    // Content records are looked at too, but match only if they begin with exactly the wanted name
    // and a zero byte.
    for (size_t at = 0; at + 512 <= block.size(); at += 512) {
        if (std::string(block.c_str() + at) != from) continue;
        // Clears the whole 100-byte name field first, so no tail of a longer old name remains. The
        // new name has to fit the field; the one used here has 30 characters.
        std::memset(&block[at], 0, 100);
        std::memcpy(&block[at], to.data(), to.size());
        // Tar defines the header checksum with its own eight bytes counted as spaces, so they must
        // be blanked before the sum is taken.
        std::memset(&block[at + 148], ' ', 8);
        int sum = 0;
        // Adds the bytes as signed values, which equals the unsigned sum as long as the header
        // holds no byte above 0x7F.
        for (size_t i = 0; i < 512; ++i) sum += static_cast<signed char>(block[at + i]);
        char field[9];
        // Six octal digits and a zero byte: a sum of 5000 becomes "011610". Copying seven bytes
        // leaves the eighth as the space set above, the usual layout of this field.
        std::snprintf(field, sizeof field, "%06o", sum);
        std::memcpy(&block[at + 148], field, 7);
    }
    return block;
}

TEST_F(MediaSimTest, HostileMediaQualityDataIsRefused)
{
    // The target starts empty and must be empty again after each case, so a case never sees files
    // of the one before.
    const fs::path target = dir_.Path() / "quality";
    fs::create_directories(target);
    const MediaFiles media = MakeMedia(kKey1);
    const std::string archive = Read(media.archive);
    fs::create_directories(printer_.State() / "resources");
    const fs::path served = printer_.State() / "resources" / "media_block_header_all";
    struct Case {
        const char* what;
        std::string data;
        uint32_t result;
    };
    const Case cases[] = {
        // A whole archive: what follows its first block is no MiniPOP block.
        {"whole archive", archive, 8},
        {"no block at all", std::string(600, 'x'), 8},
        // A block whose member would leave the folder passes the block check
        // but not the checked expansion.
        {"member outside the folder",
         BlockWithRenamedMember(archive, "miniPOP_00000001/HMN.xml", "miniPOP_00000001/../../HMN.xml"), 3006},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(served, c.data);
        EXPECT_EQ(MEDIA(ReceiveMediaQualityParamFiles)(&connect_, target.c_str(), nullptr, nullptr), c.result) << c.what;
        // The renamed member would land here: from quality/miniPOP_00000001, two steps up lead to
        // the folder that contains quality.
        EXPECT_FALSE(fs::exists(dir_.Path() / "HMN.xml")) << c.what;
        EXPECT_FALSE(fs::exists(target / "mediaQualityParamData.tar")) << c.what;
        // Also covers members that precede the refused one: a failed call may leave nothing
        // behind, not even an empty media folder.
        EXPECT_TRUE(fs::is_empty(target)) << c.what;
    }
}

TEST_F(MediaSimTest, SingleMediaTemporaryAndDeleted)
{
    const MediaFiles first = MakeMedia(kKey1);
    const MediaFiles second = MakeMedia(kKey2);
    const std::string archive1 = first.archive.string();
    const std::string archive2 = second.archive.string();
    const std::string header1 = PopHeaderListing({kKey1}, "header1.xml");
    const std::string header12 = PopHeaderListing({kKey1, kKey2}, "header12.xml");

    // Puts the first media in the printer's regular list, so that the temporary send that follows
    // has something to be compared against.
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, archive1.c_str(), header1.c_str(), kKey1), 0u);
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey1));

    // A temporary media goes to the printer's temporary buffer only.
    ASSERT_EQ(MEDIA(SendTempMediaData)(&connect_, archive2.c_str(), header12.c_str(), kKey2), 0u);
    EXPECT_THAT(ListedKeys(0), ElementsAre(kKey1));
    EXPECT_THAT(ListedKeys(1), ElementsAre(kKey1, kKey2));
    const std::string out = Path("out.tar");
    // The second media can be fetched although the regular list does not name it yet.
    ASSERT_EQ(MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey2), 0u);
    EXPECT_EQ(Read(out), Read(second.archive));

    // Committed with the POP header alone, then deleted again.
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, archive2.c_str(), header12.c_str(), kKey2), 0u);
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey1, kKey2));
    // The two delete calls differ in their number and header: the first still passes a header
    // listing both keys, the second one that no longer lists the deleted key. The key list and the
    // stored archive are checked only after the second call.
    ASSERT_EQ(MEDIA(DeleteMedia)(&connect_, 0, kKey1, header12.c_str()), 0u);
    const std::string header2 = PopHeaderListing({kKey2}, "header2.xml");
    ASSERT_EQ(MEDIA(DeleteMedia)(&connect_, 1, kKey1, header2.c_str()), 0u);
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey2));
    EXPECT_FALSE(fs::exists(printer_.State() / "media" / "minipop" / (std::string(kKey1) + ".tar")));
    // A header sent alone changes the list without any archive: the first key is listed again
    // although its archive was just shown to be gone.
    ASSERT_EQ(MEDIA(SendPopHeader)(&connect_, header12.c_str()), 0u);
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey1, kKey2));
}

TEST_F(MediaSimTest, QueriesOfTheMediaService)
{
    uint32_t value = 0;
    ASSERT_EQ(MEDIA(ReceiveCalibrationLinkGroup)(&connect_, &value), 0u);
    EXPECT_EQ(value, 1u);
    // Reset because both queries answer 1; a value left over from the first would otherwise hide a
    // second call that wrote nothing.
    value = 0;
    ASSERT_EQ(MEDIA(ReceiveConversionGroup)(&connect_, &value), 0u);
    EXPECT_EQ(value, 1u);
    char version[8 * 3] = {};
    uint32_t size = 8;
    ASSERT_EQ(MEDIA(ReceiveMitFormatVersion)(&connect_, version, &size), 0u);
    EXPECT_STREQ(version, "0100");
    char buffer[16 * 3] = {};
    // Set afresh because the size is passed by pointer and the previous call may have changed it.
    size = 16;
    // The general query must give the same version as the dedicated export above.
    ASSERT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:mit_format_version", buffer, &size), 0u);
    EXPECT_STREQ(buffer, "0100");

    CALIBRATION_INFO* calibration = nullptr;
    int32_t count = 0;
    ASSERT_EQ(MEDIA(ReceiveCalibrationInfo)(&connect_, &calibration, &count), 0u);
    // The counts are asserted before any indexing, here and for the formats below, so a short
    // answer ends the test instead of reading past the array.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(calibration[0].type, 0);
    EXPECT_EQ(calibration[0].level, 2u);
    EXPECT_STREQ(calibration[1].custom_papertype, "custom-media-type-oxlen-00004321");
    MEDIA(ReleaseCalibrationInfo)(calibration, count);

    OPERATION_FORMAT* formats = nullptr;
    uint32_t formatCount = 0;
    ASSERT_EQ(MEDIA(GetAvailableOperationFormat)(&connect_, &formats, &formatCount), 0u);
    ASSERT_EQ(formatCount, 3u);
    EXPECT_STREQ(formats[0].operation, "ulvo:SendData");
    EXPECT_EQ(formats[1].formatCount, 13u);
    MEDIA(ReleaseAvailableOperationFormat)(formats, formatCount);
}

TEST_F(MediaSimTest, ResultsOfThePrinterKeptAsResources)
{
    // Writes the lowest byte first, so le32(6) is the bytes 06 00 00 00. The result is a
    // std::string, which keeps the zero bytes when it is joined with the texts.
    auto le32 = [](uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    fs::create_directories(printer_.State() / "resources");
    testsupport::WriteFile(printer_.State() / "resources" / "lf_adjust", "line feed result");
    testsupport::WriteFile(printer_.State() / "resources" / "auto_distinction", "distinction result");
    // Two parts in one answer, each led by its length: 4 + 6 + 4 + 3 = 17 bytes. The receive below
    // has to split them into two files and drop the length fields.
    testsupport::WriteFile(printer_.State() / "resources" / "calibration_target", le32(6) + "TARGET" + le32(3) + "INK");
    const std::string lf = Path("lf.bin");
    ASSERT_EQ(MEDIA(ReceiveLFAdjustResult)(&connect_, lf.c_str()), 0u);
    EXPECT_EQ(Read(lf), "line feed result");
    const std::string distinction = Path("distinction.bin");
    ASSERT_EQ(MEDIA(ReceiveBaseMediaDistinctionResult)(&connect_, distinction.c_str()), 0u);
    EXPECT_EQ(Read(distinction), "distinction result");
    const std::string target = Path("target.bin");
    const std::string ink = Path("ink.bin");
    ASSERT_EQ(MEDIA(ReceiveCreateCalibTargetResult)(&connect_, target.c_str(), ink.c_str()), 0u);
    EXPECT_EQ(Read(target), "TARGET");
    EXPECT_EQ(Read(ink), "INK");
}

TEST_F(MediaSimTest, PassThroughDataArrives)
{
    // The length is given explicitly because of the zero byte inside: 4 + 1 + 4 = 9. Without it
    // the string would end at "mask", and the test would not notice data cut off at a zero byte.
    const std::string data("mask\0data", 9);
    const PMD_PARAM params[] = {{"ulvo:mask_id", "3"}};
    ASSERT_EQ(MEDIA(pmdSendData)(&connect_, "mask", data.data(), static_cast<uint32_t>(data.size()), params, 1, 0), 0u);
    std::vector<fs::path> received;
    for (const auto& entry : fs::directory_iterator(printer_.State() / "received")) received.push_back(entry.path());
    // Exactly one file may have arrived, which also rules out a send that was repeated.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].filename().string().ends_with("-mask"));
    EXPECT_EQ(Read(received[0]), data);
}

TEST_F(MediaSimTest, FaultsBecomeResultCodes)
{
    const MediaFiles media = MakeMedia(kKey1);
    const std::string header = PopHeaderListing({kKey1}, "header.xml");
    const std::string archive = media.archive.string();
    const MEDIA_DATA_ITEM item{kKey1, header.c_str(), archive.c_str()};
    // Lives on the stack while connect_ keeps a pointer to it, so it must outlast the calls in the
    // loop below.
    PrinterConnectExtension extension{};
    // At most three completion polls. A job that stays running for two polls is done on the third
    // and gives 0; one that stays running for five exceeds the limit and gives 42.
    extension.completionPollCount = 3;
    extension.completionPollIntervalSec = 1;
    connect_.extensionVersion = 2;
    connect_.extension = &extension;
    const std::string out = Path("out");

    struct Case {
        const char* what;
        std::vector<std::string> faults;
        // The call is stored and not yet made, because the faults of its case must be set first.
        // The lambdas capture the locals by reference, so these have to live until the loop has
        // ended.
        std::function<uint32_t()> call;
        // The code depends on the export as well as the fault: a job ending with an error is 40
        // from SendMediaDataList but 1 from SendMediaData.
        uint32_t result;
    };
    const std::vector<Case> cases = {
        {"job ends with an error", {"media/EndJob complete error"},
         [&] { return MEDIA(SendMediaDataList)(&connect_, &item, 1); }, 40},
        {"job cancelled", {"media/EndJob complete cancelled"},
         [&] { return MEDIA(SendMediaDataList)(&connect_, &item, 1); }, 41},
        {"job still running when the polls run out", {"media/EndJob complete success 5"},
         [&] { return MEDIA(SendMediaDataList)(&connect_, &item, 1); }, 42},
        {"job done on the third poll", {"media/EndJob complete success 2"},
         [&] { return MEDIA(SendMediaDataList)(&connect_, &item, 1); }, 0},
        {"printer shutting down", {"media/GetStatus ng ShuttingDown"},
         [&] { return MEDIA(SendMediaDataList)(&connect_, &item, 1); }, 43},
        {"single media ends with an error", {"media/EndJob complete error"},
         [&] { return MEDIA(SendMediaData)(&connect_, archive.c_str(), header.c_str(), kKey1); }, 1},
        {"refused job", {"media/StartJob ng Suspended"},
         [&] { return MEDIA(SendPopHeader)(&connect_, header.c_str()); }, 20},
        {"printer busy", {"media/StartJob busy"}, [&] { return MEDIA(SendPopHeader)(&connect_, header.c_str()); }, 2},
        {"no POP header", {"media/GetCapability ng NotFoundFile"},
         [&] { return MEDIA(ReceivePopHeader)(&connect_, out.c_str(), 0); }, 3009},
        {"malformed answer", {"media/ReceiveData malformed"},
         [&] { return MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey1); }, 8},
        {"no answer in time", {"media/ReceiveData delay 1500"},
         [&] { return MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey1); }, 4},
        {"data stalls", {"media/ReceiveData stall"},
         [&] { return MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey1); }, 32},
        {"initialising", {"media/GetCapability ng Initializing"},
         [&] {
             uint32_t value = 0;
             return MEDIA(ReceiveConversionGroup)(&connect_, &value);
         },
         28},
    };
    // Shorter than the 1500 ms delay in the table, so that case runs into the answer limit. The
    // limit on stalled data is separate and has its own code, 32 instead of 4.
    settings_->Set("AnswerTimeoutMs", 1000);
    settings_->Set("DataTimeoutMs", 500);
    for (const Case& c : cases) {
        printer_.SetFaults(c.faults);
        // Removed before the call so that the check afterwards speaks for this case alone: a
        // failed receive must not leave a partial file.
        fs::remove(out);
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(MediaSimTest, TimedOutJobIsRunAgain)
{
    // The first SendData gets no answer in time; its job is cancelled and
    // the retry runs the whole job again under a new identifier, whose end
    // the completion wait reads.
    const MediaFiles media = MakeMedia(kKey1);
    const std::string header = PopHeaderListing({kKey1}, "header.xml");
    const std::string archive = media.archive.string();
    // Half of the 1000 ms delay injected below, so the first answer is certain to come too late.
    // The header was received before this limit was set.
    settings_->Set("AnswerTimeoutMs", 500);
    // One retry is enough, since the fault applies a single time and the second run meets no
    // delay.
    connect_.retryCount = 1;
    printer_.SetFaults({"media/SendData delay 1000 times=1"});
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, archive.c_str(), header.c_str(), kKey1), 0u);
    // An exact total, so another retry or a further wait for completion would make the test fail.
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(1000 + 2000));
    // The key appears once, although its job was started twice.
    EXPECT_THAT(ListedKeys(), ElementsAre(kKey1));
}

class MediaSimUsbTest : public MediaSimTest {
protected:
    // Passes true for pty; everything else, including the helpers, is inherited unchanged.
    MediaSimUsbTest() : MediaSimTest(true) {}
};

// Sends and fetches a whole archive over the device path and compares it byte for byte, so bytes
// altered or lost on the way would show.
TEST_F(MediaSimUsbTest, MediaOverThePrinterDevice)
{
    const MediaFiles media = MakeMedia(kKey1);
    const std::string header = PopHeaderListing({kKey1}, "header.xml");
    const std::string archive = media.archive.string();
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, archive.c_str(), header.c_str(), kKey1), 0u);
    const std::string out = Path("out.tar");
    ASSERT_EQ(MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), kKey1), 0u);
    EXPECT_EQ(Read(out), Read(media.archive));
}

}  // namespace

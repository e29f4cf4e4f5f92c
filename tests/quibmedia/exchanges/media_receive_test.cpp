// The receiving and query exports of libqunbclMedia.so against the scripted
// fake transport.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/quibmedia/exchanges/media_exchange_support.h"

namespace mediatest {
namespace {

using ::testing::ElementsAre;
using faketransport::Code;
using faketransport::Ng;
using faketransport::Ok;

// Fixture for the exports that read from the printer. Files mostly arrive through StartResource,
// ReceiveData and EndResource, and the answer has to pass a filter before it is written; single
// values and record lists come from GetCapability or GetStatus. The default answer supplies a job
// identifier to requests without a script of their own, so a test scripts just the request it is
// about.
class MediaReceiveTest : public MediaExchangeTest {
protected:
    MediaReceiveTest() { fake_.SetDefault(Ok({Element("ulvo:jobID", "00001001")})); }

    // The formats the ReceiveData requests asked for, in order.
    std::vector<std::string> AskedFormats()
    {
        std::vector<std::string> formats;
        // A request without a format keeps its place in the list instead of being dropped, so the
        // list has one entry per request.
        for (const Command& command : Sent("ReceiveData")) formats.push_back(command.Param("ulvo:format").value_or(""));
        return formats;
    }

    std::string Read(const std::filesystem::path& path) { return testsupport::ReadFile(path); }
};

// One table drives six exports that share the same exchange. They differ in the format they ask
// for and in whether they name a medium by its key.
TEST_F(MediaReceiveTest, TheReceiveFamily)
{
    struct Case {
        const char* name;
        const char* format;
        // True when the export takes a media key, which must then travel in the request and show
        // in the log.
        bool namesMedia;
        std::function<uint32_t(const char* path)> call;
    };
    const Case cases[] = {
        {"ReceiveMiniPOP", "media_unique_block", true, [&](const char* p) { return MEDIA(ReceiveMiniPOP)(&connect_, p, "key-1"); }},
        {"ReceiveHMNFile", "media_name", true, [&](const char* p) { return MEDIA(ReceiveHMNFile)(&connect_, p, "key-1"); }},
        {"ReceiveMitFile", "mit", true, [&](const char* p) { return MEDIA(ReceiveMitFile)(&connect_, p, "key-1"); }},
        {"ReceiveMitMapFile", "mit_map", false, [&](const char* p) { return MEDIA(ReceiveMitMapFile)(&connect_, p); }},
        {"ReceiveLFAdjustResult", "lf_adjust", false, [&](const char* p) { return MEDIA(ReceiveLFAdjustResult)(&connect_, p); }},
        {"ReceiveBaseMediaDistinctionResult", "auto_distinction", false,
         [&](const char* p) { return MEDIA(ReceiveBaseMediaDistinctionResult)(&connect_, p); }},
    };
    // The length is given because a zero byte follows "data"; without it the string would end
    // after 4 bytes instead of 16. Comparing the file with it therefore covers binary content too.
    const std::string data("data\0of the kind", 16);
    for (const Case& c : cases) {
        fake_.Reset();
        // The constructor ran once for the whole table, so the default is set again for each row
        // after Reset.
        fake_.SetDefault(Ok({Element("ulvo:jobID", "00001001")}));
        fake_.On("ReceiveData", WithData(data));
        // An existing file is replaced.
        const std::filesystem::path out = File(std::string(c.name) + ".out", "old");
        ASSERT_EQ(c.call(out.c_str()), 0u) << c.name;
        EXPECT_EQ(Read(out), data) << c.name;
        EXPECT_THAT(fake_.Operations(), ElementsAre("GetStatus", "StartResource", "ReceiveData", "EndResource")) << c.name;
        for (const Command& command : fake_.Commands()) {
            EXPECT_EQ(command.service, "media");
            // Receive requests carry no job description, whereas a sending job repeats its
            // description in each of its commands.
            EXPECT_EQ(command.Param("ulvo:job_description"), std::nullopt) << c.name;
        }
        const Command receive = Sent("ReceiveData").at(0);
        EXPECT_EQ(receive.Param("ulvo:format"), c.format) << c.name;
        // The identifier comes from the printer's answer, here the default one. A sending job
        // brings its own identifier with StartJob.
        EXPECT_EQ(receive.Param("ulvo:jobID"), "00001001") << c.name;
        EXPECT_EQ(Sent("StartResource").at(0).Param("ulvo:bidi"), "1") << c.name;
        if (c.namesMedia) {
            // The paper type is the same fixed name whatever the key; the medium itself is told
            // apart by ulvo:custom_papertype.
            EXPECT_EQ(receive.Param("ulvo:papertype"), "custom-media-type-oxlen-custom") << c.name;
            EXPECT_EQ(receive.Param("ulvo:custom_papertype"), "key-1") << c.name;
            EXPECT_TRUE(log_.Contains(std::string(c.name) + " sequence start success (PaperType = key-1)")) << c.name;
        } else {
            EXPECT_EQ(receive.Param("ulvo:custom_papertype"), std::nullopt) << c.name;
            EXPECT_TRUE(log_.Contains(std::string(c.name) + " sequence start success")) << c.name;
        }
        // The log is not cleared between rows. The export's name is part of the text, so a line
        // left by an earlier row cannot satisfy this check.
        EXPECT_TRUE(log_.Contains(std::string(c.name) + " end (result = 0)")) << c.name;
    }
}

TEST_F(MediaReceiveTest, UnusableAnswersWriteNothing)
{
    // The answer announces 20 bytes but carries 10, the length of "only ten b".
    Document shortData = faketransport::Reply("OK", {Element("ulvo:datasize", "20")});
    shortData.appData = "only ten b";
    struct Case {
        const char* what;
        Answer answer;
        uint32_t result;
        const char* message;
    };
    // The first two rows get through the exchange and fail in the filter. The last two fail in the
    // exchange itself, so they log another message and return the result for that refusal or
    // transport error.
    const Case cases[] = {
        {"size differs from the announced one", faketransport::Respond(shortData), 8, "fail filter HMNFile"},
        {"no data", Ok({Element("ulvo:datasize", "0")}), 10, "fail filter HMNFile"},
        {"refused", Ng("NotFoundFile"), 1, "fail sequence start"},
        {"printer busy", Code(QMORLET_E_BUSY), 2, "fail sequence start"},
    };
    const std::filesystem::path out = dir_.Path() / "HMN.xml";
    for (const Case& c : cases) {
        fake_.On("ReceiveData", c.answer);
        EXPECT_EQ(MEDIA(ReceiveHMNFile)(&connect_, out.c_str(), "key-1"), c.result) << c.what;
        // The path is shared by the rows and not cleaned between them, so a file written by one
        // row would be noticed at once.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
        EXPECT_TRUE(log_.Contains(c.message)) << c.what;
    }
    // A file that cannot be written gives 3001.
    fake_.On("ReceiveData", WithData("new bytes"));
    // Here the data arrives and passes the filter; the missing parent folder alone makes the call
    // fail.
    const std::filesystem::path nowhere = dir_.Path() / "no-such-folder" / "HMN.xml";
    EXPECT_EQ(MEDIA(ReceiveHMNFile)(&connect_, nowhere.c_str(), "key-1"), 3001u);
    EXPECT_TRUE(log_.Contains("fail write HMNFile"));

    EXPECT_EQ(MEDIA(ReceiveMitMapFile)(nullptr, out.c_str()), 6u);
    EXPECT_EQ(MEDIA(ReceiveMiniPOP)(&connect_, out.c_str(), nullptr), 6u);
}

// Index 0 searches from hmi1 to hmi4 and stops at the first one the printer has. An index such as
// 2 asks for that one alone and returns its refusal. A not-found refusal moves the search on;
// another one, such as Suspended, ends it.
TEST_F(MediaReceiveTest, HmiFileFallsBackThroughTheIndexes)
{
    const std::filesystem::path out = dir_.Path() / "HMI.xml";
    struct Case {
        const char* what;
        uint32_t index;
        std::vector<Answer> answers;  // of the ReceiveData requests in turn
        std::vector<std::string> asked;
        uint32_t result;
    };
    // The lower-case spelling still counts as not found, so the refusal detail is matched without
    // regard to case.
    const Answer missing = Ng("notfoundfile");
    const std::vector<Case> cases = {
        {"index 2 asks only for the second", 2, {WithData("two")}, {"hmi2"}, 0},
        {"an index does not fall back", 2, {missing}, {"hmi2"}, 1},
        {"the printer has only the third", 0, {missing, missing, WithData("three")}, {"hmi1", "hmi2", "hmi3"}, 0},
        {"the printer has none", 0, {missing, missing, missing, missing}, {"hmi1", "hmi2", "hmi3", "hmi4"}, 1},
        {"another refusal ends the search", 0, {Ng("Suspended")}, {"hmi1"}, 20},
    };
    for (const Case& c : cases) {
        fake_.Reset();
        fake_.SetDefault(Ok({Element("ulvo:jobID", "00001001")}));
        // Answers queued for one operation are used in the order they were added, one per request,
        // so each row has as many answers as names in asked.
        for (const Answer& answer : c.answers) fake_.On("ReceiveData", answer);
        // A file left by the previous row would make the existence check below meaningless.
        std::filesystem::remove(out);
        EXPECT_EQ(MEDIA(ReceiveHMIFile)(&connect_, out.c_str(), "key-1", c.index), c.result) << c.what;
        // The whole list is compared, so one request too many fails just as a wrong order does.
        EXPECT_EQ(AskedFormats(), c.asked) << c.what;
        EXPECT_EQ(std::filesystem::exists(out), c.result == 0) << c.what;
        if (c.result == 0) {
            // The two successful rows can be told apart by index: the search ends with hmi3, the
            // direct request with hmi2.
            EXPECT_EQ(Read(out), c.index == 0 ? "three" : "two") << c.what;
        }
        for (const Command& command : Sent("ReceiveData")) EXPECT_EQ(command.Param("ulvo:custom_papertype"), "key-1");
    }
    EXPECT_TRUE(log_.Contains("fail sequence start detail=Suspended"));
}

TEST_F(MediaReceiveTest, CalibrationTargetIntoTwoFiles)
{
    // Lengths are stored lowest byte first: 3 becomes 03 00 00 00 and 300 becomes 2C 01 00 00. The
    // string is created at its full size, so the zero bytes are kept.
    auto le32 = [](uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const std::filesystem::path target = dir_.Path() / "target.bin";
    const std::filesystem::path spectrum = dir_.Path() / "spectrum.bin";
    // The data holds two parts, each behind a four-byte length: 4 + 3 + 4 + 5 = 16 bytes. The
    // target comes first, the spectrum second.
    fake_.On("ReceiveData", WithData(le32(3) + "TGT" + le32(5) + "SPECT"));
    ASSERT_EQ(MEDIA(ReceiveCreateCalibTargetResult)(&connect_, target.c_str(), spectrum.c_str()), 0u);
    EXPECT_EQ(Read(target), "TGT");
    EXPECT_EQ(Read(spectrum), "SPECT");
    EXPECT_EQ(Sent("ReceiveData").at(0).Param("ulvo:format"), "calibration_target");

    // Lengths that reach past the data, or an empty part, are refused.
    std::filesystem::remove(target);
    // The first row announces 50 bytes with 5 left, the second 300 with 3 left, and the third has
    // an empty target. In the first row the target part itself is complete, yet it must not be
    // written: the second length has to be checked before the target file is created.
    for (const std::string& data : {le32(3) + "TGT" + le32(50) + "SPECT", le32(300) + "TGT", le32(0) + le32(5) + "SPECT"}) {
        fake_.On("ReceiveData", WithData(data));
        EXPECT_EQ(MEDIA(ReceiveCreateCalibTargetResult)(&connect_, target.c_str(), spectrum.c_str()), 8u);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(MediaReceiveTest, IccProfileIntoANewFileOnly)
{
    const std::filesystem::path out = dir_.Path() / "profile.icc";
    // Two answers are needed because the second call also fetches the data before the existing
    // file stops it.
    fake_.On("ReceiveData", WithData("ICC"), 2);
    ASSERT_EQ(MEDIA(ReceiveIccProfile)(&connect_, out.c_str(), "key-1", "photo.icc"), 0u);
    EXPECT_EQ(Read(out), "ICC");
    const Command receive = Sent("ReceiveData").at(0);
    EXPECT_EQ(receive.Param("ulvo:format"), "icc_profile");
    EXPECT_EQ(receive.Param("ulvo:icc_name"), "photo.icc");
    EXPECT_EQ(receive.Param("ulvo:custom_papertype"), "key-1");
    // An existing profile is refused with 33, while the exports of TheReceiveFamily replace the
    // file.
    EXPECT_EQ(MEDIA(ReceiveIccProfile)(&connect_, out.c_str(), "key-1", "photo.icc"), 33u);
    EXPECT_EQ(Read(out), "ICC");
    EXPECT_TRUE(log_.Contains("MediaApplicationDataFilter write(" + out.string() + ") failed."));
    EXPECT_EQ(MEDIA(ReceiveIccProfile)(&connect_, out.c_str(), "key-1", nullptr), 6u);
}

TEST_F(MediaReceiveTest, PopHeaderIsSavedAsXml)
{
    const std::filesystem::path out = dir_.Path() / "POP_header.xml";
    // The fake writes names as they stand, so this answer keeps to names
    // without a prefix, and therefore without "ulvo:response".
    Answer header = faketransport::Respond(faketransport::Reply("", {Element("db_format_ver", "1.02"), Element("product_id", "04A4")}));
    header.clearResponseExpected = true;
    fake_.On("GetCapability", header);
    ASSERT_EQ(MEDIA(ReceivePopHeader)(&connect_, out.c_str(), 1), 0u);
    // The query is the first command, with no StartResource before it: the POP header is taken
    // from a capability answer, not from resource data.
    const Command query = fake_.Commands().at(0);
    EXPECT_EQ(query.operation, "GetCapability");
    EXPECT_EQ(query.Param("ulvo:format"), "pop_header");
    // The export's last argument sets this switch: 1 sends ON, and 0 sends OFF, as the rows below
    // show.
    EXPECT_EQ(query.Param("ulvo:temp_buffer"), "ON");
    // Kept for the comparison at the end: the failing calls below use the same path and must leave
    // this file as it was.
    const std::string saved = Read(out);
    EXPECT_NE(saved.find("<db_format_ver>1.02</db_format_ver>"), std::string::npos) << saved;

    struct Case {
        Answer answer;
        uint32_t result;
    };
    // A missing header has its own result, 3009, where ReceiveHMNFile returns 1 for a not-found
    // refusal. A refusal without a detail gives 15.
    const Case cases[] = {
        {Ng("notFoundFile"), 3009},
        {Ng("Suspended"), 20},
        {Ng(std::nullopt), 15},
        {Code(QMORLET_E_TIMEOUT), 4},
    };
    for (const Case& c : cases) {
        // Reset makes at(0) below the query of this row.
        fake_.Reset();
        fake_.On("GetCapability", c.answer);
        EXPECT_EQ(MEDIA(ReceivePopHeader)(&connect_, out.c_str(), 0), c.result);
        EXPECT_EQ(fake_.Commands().at(0).Param("ulvo:temp_buffer"), "OFF");
    }
    EXPECT_TRUE(log_.Contains("fail sequence start detail=notFoundFile"));
    EXPECT_EQ(Read(out), saved);
}

TEST_F(MediaReceiveTest, SingleValues)
{
    // One answer with all three values serves three calls; each export picks out the element it
    // needs.
    fake_.On("GetCapability", Ok({Element("ulvo:calibration_group", "3"), Element("ulvo:media_conversion_group", "55"),
                                  Element("ulvo:mit_format_version", "0100")}),
             3);
    uint32_t value = 0;
    ASSERT_EQ(MEDIA(ReceiveCalibrationLinkGroup)(&connect_, &value), 0u);
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(MEDIA(ReceiveConversionGroup)(&connect_, &value), 0u);
    EXPECT_EQ(value, 55u);
    // Eight units of up to three UTF-8 bytes each.
    char buffer[8 * 3] = {};
    uint32_t size = 8;
    ASSERT_EQ(MEDIA(ReceiveMitFormatVersion)(&connect_, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "0100");
    for (const Command& command : fake_.Commands()) {
        EXPECT_EQ(command.operation, "GetCapability");
        EXPECT_TRUE(command.params.empty());
    }

    // A buffer below eight units is refused before the printer is asked.
    fake_.Reset();
    // Five units would hold "0100" with its terminator, yet the call insists on eight and writes
    // that minimum back into size.
    size = 5;
    EXPECT_EQ(MEDIA(ReceiveMitFormatVersion)(&connect_, buffer, &size), 9u);
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(fake_.Commands().empty());

    // Nine characters and the terminator need 10 units. size is 8 after the call above, enough to
    // pass the first check, so this time the 9 comes from the length of the value.
    fake_.SetDefault(Ok({Element("ulvo:mit_format_version", "012345678")}));
    EXPECT_EQ(MEDIA(ReceiveMitFormatVersion)(&connect_, buffer, &size), 9u);
    EXPECT_EQ(size, 10u);
    // The default answer now holds nothing but the format version, so both group numbers are
    // missing from it.
    EXPECT_EQ(MEDIA(ReceiveCalibrationLinkGroup)(&connect_, &value), 10u);
    EXPECT_EQ(MEDIA(ReceiveConversionGroup)(&connect_, &value), 10u);
    EXPECT_EQ(MEDIA(ReceiveConversionGroup)(&connect_, nullptr), 6u);
    EXPECT_TRUE(log_.Contains("fail filter CalibrationLinkGroup"));
    EXPECT_TRUE(log_.Contains("get() failed."));
    EXPECT_TRUE(log_.Contains("ReceiveMitFormatVersion end (result = 9"));
}

TEST_F(MediaReceiveTest, RecordLists)
{
    fake_.On("GetStatus", Ok({Item("ulvo:calibration_info", {{"type", "common"}},
                                   {Element("ulvo:level", "2"), Element("ulvo:executed_media", "k1")})}));
    CALIBRATION_INFO* calibration = nullptr;
    int32_t count = 0;
    ASSERT_EQ(MEDIA(ReceiveCalibrationInfo)(&connect_, &calibration, &count), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(calibration[0].executed_media, "k1");
    // The records belong to the caller until this call, which needs the count to reach each of
    // them.
    EXPECT_EQ(MEDIA(ReleaseCalibrationInfo)(calibration, count), 0u);
    const Command status = fake_.Commands().at(0);
    EXPECT_EQ(status.operation, "GetStatus");
    EXPECT_EQ(status.Param("ulvo:calibration_info"), "");
    EXPECT_TRUE(log_.Contains("ReceiveCalibrationInfo sequence start success)"));

    fake_.On("GetStatus", Ok({Element("ulvo:status", "idle")}));
    // The pointer still held the released array. Cleared here, it can show that a failed call
    // hands out no array.
    calibration = nullptr;
    EXPECT_EQ(MEDIA(ReceiveCalibrationInfo)(&connect_, &calibration, &count), 10u);
    EXPECT_EQ(calibration, nullptr);

    fake_.On("GetCapability", Ok({Item("ulvo:media_info", {{"custom_papertype", "k1"}}, {Element("ulvo:ink_rank", "2")})}));
    capmediainfo* media = nullptr;
    ASSERT_EQ(MEDIA(ReceiveCapMediaInfo)(&connect_, &media, &count), 0u);
    ASSERT_EQ(count, 1);
    // Fields are filled from both sides of the item: custom_papertype from its attribute, ink_rank
    // from its child element.
    EXPECT_STREQ(media[0].custom_papertype, "k1");
    EXPECT_STREQ(media[0].ink_rank, "2");
    EXPECT_STREQ(media[0].papertype, "");
    EXPECT_EQ(Sent("GetCapability").at(0).Param("ulvo:format"), "media_info");
    EXPECT_EQ(MEDIA(ReleaseCapMediaInfo)(media, count), 0u);

    // Count 0 frees only the array; a null array is refused.
    EXPECT_EQ(MEDIA(ReleaseCapMediaInfo)(static_cast<capmediainfo*>(std::calloc(1, sizeof(capmediainfo))), 0), 0u);
    EXPECT_EQ(MEDIA(ReleaseCapMediaInfo)(nullptr, 1), 6u);
    EXPECT_EQ(MEDIA(ReleaseCalibrationInfo)(nullptr, 1), 6u);
}

}  // namespace
}  // namespace mediatest

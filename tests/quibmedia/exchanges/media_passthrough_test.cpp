// The generic media exchanges of libqunbclMedia.so against the scripted
// fake transport.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/quibmedia/exchanges/media_exchange_support.h"

namespace mediatest {
namespace {

using ::testing::ElementsAre;
using faketransport::Code;
using faketransport::Ng;
using faketransport::Ok;

using MediaPassThroughTest = MediaExchangeTest;

// A pass-through send runs as a full job: StartJob, one SendData, EndJob, and then a GetStatus
// poll because the flags are 0. The caller's parameters are merged into the SendData request by
// name, so a caller can replace even a value the export fills in itself, such as the format.
TEST_F(MediaPassThroughTest, SendDataWithExtraParameters)
{
    fake_.On("GetStatus", Completed("success"));
    // ulvo:mask_id is given twice and the later value wins: 7 is replaced by 8, and the name
    // appears once in the request. ulvo:format takes the place of the format argument "ignored".
    const PMD_PARAM params[] = {{"ulvo:mask_id", "7"}, {"ulvo:format", "mask"}, {"ulvo:continue", "ON"},
                                {"ulvo:mask_id", "8"}};
    const std::string data = "mask bytes";
    ASSERT_EQ(MEDIA(pmdSendData)(&connect_, "ignored", data.data(), static_cast<uint32_t>(data.size()), params, 4, 0), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "SendData", "EndJob", "GetStatus"));
    const Command send = Sent("SendData").at(0);
    // The parameters take their places in the request's order.
    EXPECT_THAT(send.ParamNames(), ElementsAre("ulvo:jobID", "ulvo:job_description", "ulvo:format", "ulvo:datasize",
                                               "ulvo:continue", "ulvo:mask_id"));
    EXPECT_EQ(send.Param("ulvo:format"), "mask");
    EXPECT_EQ(send.Param("ulvo:continue"), "ON");
    EXPECT_EQ(send.Param("ulvo:mask_id"), "8");
    // The ten characters of "mask bytes", counted without a terminator.
    EXPECT_EQ(send.Param("ulvo:datasize"), "10");
    EXPECT_EQ(send.appData, data);
    EXPECT_EQ(Sent("StartJob").at(0).Param("ulvo:jobname"), "Tavolin");
}

// A null parameter array is accepted even with a count of 3, while a null data pointer is refused
// even with size 0.
TEST_F(MediaPassThroughTest, SendDataEdges)
{
    const char byte = 'x';
    // Size 0 with data: announced as 0, nothing attached; no wait asked.
    ASSERT_EQ(MEDIA(pmdSendData)(&connect_, "kind", &byte, 0, nullptr, 3, PMD_SEND_NO_WAIT), 0u);
    EXPECT_EQ(Sent("SendData").at(0).Param("ulvo:datasize"), "0");
    EXPECT_TRUE(Sent("SendData").at(0).appData.empty());
    EXPECT_TRUE(Sent("GetStatus").empty());
    // The completion wait sleeps before it polls, so no sleep shows that the wait was skipped as a
    // whole.
    EXPECT_EQ(clock_.SleepCount(), 0);

    // Reset drops the recorded commands, so the empty list checked below speaks for the two
    // refused calls alone.
    fake_.Reset();
    const PMD_PARAM bad[] = {{"ulvo:a", "1"}, {"ulvo:b", nullptr}};
    EXPECT_EQ(MEDIA(pmdSendData)(&connect_, "kind", nullptr, 0, nullptr, 0, 0), 6u);
    EXPECT_EQ(MEDIA(pmdSendData)(&connect_, "kind", &byte, 1, bad, 2, 0), 6u);
    EXPECT_TRUE(fake_.Commands().empty());
    char expected[128];
    // The message holds the two pointers, not the strings, so the expected text is built at run
    // time from the address in bad[1]. The null value goes through the same %p because its printed
    // form depends on the C library.
    std::snprintf(expected, sizeof expected, "invalid additional parameter. %p=%p", static_cast<const void*>(bad[1].name),
                  nullptr);
    EXPECT_TRUE(log_.Contains(expected)) << expected;

    // The job ends with an error: 1.
    fake_.On("GetStatus", Completed("error"));
    EXPECT_EQ(MEDIA(pmdSendData)(&connect_, "kind", &byte, 1, nullptr, 0, 0), 1u);
    EXPECT_TRUE(log_.Contains("failed to wait job-completion(jobStatus = 2"));
    // At StartJob this refusal ends the call with 21. As an answer to a status poll of a media
    // job, the same word leads to another poll instead.
    fake_.On("StartJob", Ng("DeviceUseOtherJob"));
    EXPECT_EQ(MEDIA(pmdSendData)(&connect_, "kind", &byte, 1, nullptr, 0, 0), 21u);
}

TEST_F(MediaPassThroughTest, ReceiveDataIntoANewFile)
{
    // The default answer serves GetStatus, StartResource and EndResource, which have no script of
    // their own here.
    fake_.SetDefault(Ok({Element("ulvo:jobID", "00001001")}));
    fake_.On("ReceiveData", WithData("resource"), 2);
    const PMD_PARAM params[] = {{"ulvo:custom_papertype", "k1"}, {"ulvo:format", "other"}};
    const std::filesystem::path out = dir_.Path() / "data.bin";
    // Count 1 hides the second entry, so the format argument stands. With count 2 below, the entry
    // "other" replaces it.
    ASSERT_EQ(MEDIA(pmdReceiveData)(&connect_, "auto_distinction", params, 1, out.c_str()), 0u);
    EXPECT_EQ(testsupport::ReadFile(out), "resource");
    EXPECT_THAT(fake_.Operations(), ElementsAre("GetStatus", "StartResource", "ReceiveData", "EndResource"));
    const Command receive = Sent("ReceiveData").at(0);
    EXPECT_EQ(receive.Param("ulvo:format"), "auto_distinction");
    EXPECT_EQ(receive.Param("ulvo:custom_papertype"), "k1");

    // An existing file is left as it is; a later parameter replaces an
    // earlier one of the same name.
    EXPECT_EQ(MEDIA(pmdReceiveData)(&connect_, "auto_distinction", params, 2, out.c_str()), 33u);
    // The refused call still got as far as ReceiveData: the exchange runs first, and the existing
    // file stops the call when the data is to be written.
    EXPECT_EQ(Sent("ReceiveData").at(1).Param("ulvo:format"), "other");
    EXPECT_EQ(testsupport::ReadFile(out), "resource");

    const std::filesystem::path other = dir_.Path() / "none.bin";
    // An accepted answer without data gives 10 and leaves no file behind, unlike the refusal
    // further down, which gives 1.
    fake_.On("ReceiveData", Ok({Element("ulvo:datasize", "0")}));
    EXPECT_EQ(MEDIA(pmdReceiveData)(&connect_, "kind", nullptr, 0, other.c_str()), 10u);
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(log_.Contains("application data not available. format[kind]"));
    fake_.On("ReceiveData", Ng("NotFoundFile"));
    EXPECT_EQ(MEDIA(pmdReceiveData)(&connect_, "kind", nullptr, 0, other.c_str()), 1u);
    EXPECT_EQ(MEDIA(pmdReceiveData)(&connect_, nullptr, nullptr, 0, other.c_str()), 6u);
}

TEST_F(MediaPassThroughTest, QueryCapabilitySizes)
{
    // The value has six bytes but counts as four units: a, b, c and the euro sign. With the
    // terminator that makes 5, the size reported below.
    fake_.SetDefault(Ok({Element("ulvo:media_feature", "abc\xE2\x82\xAC")}));
    uint32_t size = 0;
    EXPECT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:media_feature", nullptr, &size), 9u);
    EXPECT_EQ(size, 5u);
    char buffer[5 * 3] = {};
    // One unit too few: the call fails with 9 and writes the needed 5 back into size, which the
    // successful call after it relies on.
    size = 4;
    EXPECT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:media_feature", buffer, &size), 9u);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:media_feature", buffer, &size), 0u);
    EXPECT_STREQ(buffer, "abc\xE2\x82\xAC");
    EXPECT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:media_feature", buffer, nullptr), 6u);
    EXPECT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:other", buffer, &size), 10u);
    // The capability name is not sent. The export picks the element out of the answer, which is
    // why an absent name gives 10 although the printer accepted the request.
    for (const Command& command : fake_.Commands()) {
        EXPECT_EQ(command.operation, "GetCapability");
        EXPECT_TRUE(command.params.empty());
    }
    fake_.On("GetCapability", Ng("Suspended"));
    EXPECT_EQ(MEDIA(pmdQueryCapability)(&connect_, "ulvo:media_feature", buffer, &size), 20u);
}

TEST_F(MediaPassThroughTest, AvailableOperationFormats)
{
    // Each item becomes one entry, and its comma-separated list is split into separate formats,
    // three for the first item.
    fake_.On("GetCapability",
             Ok({Item("ulvo:SendData", {}, {Element("ulvo:support_data_format", "media_unique_block,pop_header,mask")}),
                 Item("ulvo:ReceiveData", {}, {Element("ulvo:support_data_format", "mit_map")})}));
    OPERATION_FORMAT* entries = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(MEDIA(GetAvailableOperationFormat)(&connect_, &entries, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0].operation, "ulvo:SendData");
    ASSERT_EQ(entries[0].formatCount, 3u);
    EXPECT_STREQ(entries[0].formats[2], "mask");
    EXPECT_STREQ(entries[1].operation, "ulvo:ReceiveData");
    MEDIA(ReleaseAvailableOperationFormat)(entries, count);
    // With count 0 there is no entry to visit, but the array is still handed over; the test keeps
    // no pointer with which to free it. The null array after it must be tolerated whatever the
    // count says.
    MEDIA(ReleaseAvailableOperationFormat)(static_cast<OPERATION_FORMAT*>(std::calloc(1, sizeof(OPERATION_FORMAT))), 0);
    MEDIA(ReleaseAvailableOperationFormat)(nullptr, 3);

    // An answer with no operation items is a failure, 10, not an empty list. entries still holds
    // the released address here and is not read again.
    fake_.On("GetCapability", Ok({Element("ulvo:status", "idle")}));
    EXPECT_EQ(MEDIA(GetAvailableOperationFormat)(&connect_, &entries, &count), 10u);
    EXPECT_TRUE(log_.Contains("fail filter AvailableOperationFormat"));
    EXPECT_EQ(MEDIA(GetAvailableOperationFormat)(&connect_, nullptr, &count), 6u);
}

}  // namespace
}  // namespace mediatest

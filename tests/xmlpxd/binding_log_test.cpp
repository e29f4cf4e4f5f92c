// Where the binding finds the XML library and where its records go, run as a
// program whose folder holds "admbase.ini" and the recording logger but no
// XML library of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module_loader.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "src/xmlpxd/binding_services.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

TEST(BindingLookupTest, FindsTheLibraryWhereTheSettingsFileSays)
{
    const std::filesystem::path program = platform::ProgramFolder();
    ASSERT_TRUE(std::filesystem::exists(program / "admbase.ini"));
    ASSERT_FALSE(std::filesystem::exists(program / "libqunbclxmlpxd.so"));

    std::filesystem::path found;
    ASSERT_TRUE(xmlbinding::FindXmlLibrary(found));
    EXPECT_EQ(found, testsupport::BinaryFolder() / "libqunbclxmlpxd.so");
    CXmlpxdWrapper wrapper;
    EXPECT_TRUE(wrapper.Initialize());
}

TEST(BindingLookupTest, RecordsGoToTheLoggingClient)
{
    faketransport::CapturedLog log;
    xmlbinding::SetXmlLibraryForTesting(testsupport::BinaryFolder() / "libxmlpxd_stub_without_GetParentNode.so");
    {
        CXmlpxdWrapper wrapper;
        EXPECT_FALSE(wrapper.Initialize());
    }
    xmlbinding::SetXmlLibraryForTesting(std::nullopt);

    auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 'e');
    EXPECT_EQ(records[0].code, 0u);
    EXPECT_EQ(records[0].message, "GetProcAddress() failed. GetParentNode");
}

}  // namespace

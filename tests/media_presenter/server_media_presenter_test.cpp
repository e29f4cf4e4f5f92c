// The server media presenter against the loopback HTTPS server of the
// downloader tests: the update list and the package come from the download
// service's paths on "localhost", through the program's downloader binding
// and the real libQUNHDL.so; the package is then imported.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/server_download.h"
#include "common/media_download/qunhdl_lib.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/model/keyword_tables.h"
#include "platform/disk_space.h"
#include "platform/settings.h"
#include "tests/download/downloader_fixture.h"
#include "tests/media_presenter/package_fixture.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace presentertest;
using downloadtest::FixtureServer;

constexpr const char* kModelName = "TVL-7400";
constexpr const char* kPackageName = "TVL-7400.am1x";

// A version becomes major * 1000000 + minor * 1000 + build, so 1.2.3 gives 1002003. A missing or
// empty part counts as 0, and leading zeros do not change the base: 010 is ten. Three digits per
// part keep the parts from running into each other, and the largest result, 999999999, fits an
// int32_t.
TEST(PackageVersion, ThreeDottedPartsOfAtMostThreeDigits)
{
    struct Case {
        const char* text;
        // No value means that the text is refused, which is different from the 0 an empty text
        // gives.
        std::optional<int32_t> number;
    };
    const Case cases[] = {
        {"1.2.3", 1002003},
        {"1.2", 1002000},
        {"7", 7000000},
        {"", 0},
        {"1..3", 1000003},
        {"999.999.999", 999999999},
        {"010.020.030", 10020030},
        {"1.2345.0", std::nullopt},
        {"1.2.0003", std::nullopt},
        // Everything after the second stop is the build part.
        {"1.2.3.4", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"1.b.3", std::nullopt},
        {"-1.2.3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePackageVersion(c.text), c.number);
    }
}

// Stands in for the download dialog: runs the download through the
// program's binding, or reports the user's Cancel of a package download.
class LoopbackDownloadDialog : public IDownloadDialog, public IDownloadProgressOwner {
public:
    uint32_t Run(const DownloadDialogRequest& request, bool& cancelled) override
    {
        requests.push_back(request);
        // Only a package is cancelled, told by the suffix of its target file. The update list
        // still downloads, so the presenter gets as far as asking for the package.
        if (cancelPackages && request.targetPath.ends_with(kServerPackageSuffix)) {
            cancelled = true;
            return kDownloadCancelled;
        }
        // The dialog passes itself as the progress owner; its callback does nothing, since no test
        // looks at progress.
        return CQunhdlLib::GetInstance().Download(request.url, request.targetPath, "", "", this,
                                                  request.expectedSize);
    }
    void OnDownloadProgress(uint32_t) override {}

    // Requests in the order they came, with cancelled ones included because they are recorded
    // before the cancel is decided.
    std::vector<DownloadDialogRequest> requests;
    bool cancelPackages = false;
};

// Puts the presenter in front of a local HTTPS server that serves the site folder. SetUp points
// the download host setting at the server and installs the test's dialog; a test then publishes a
// list and perhaps a package, and drives the presenter. What was asked for can be read from two
// sides: the dialog's requests and the lines the server logged.
class ServerMediaPresenterTest : public PackageFixture {
protected:
    // Made before a test moves TMPDIR into its own folder, which goes with
    // the test.
    static void SetUpTestSuite() { testsupport::TestCertificates::get(); }

    void SetUp() override
    {
        PackageFixture::SetUp();
        fs::create_directories(Root());
        fs::create_directories(Site());
        // The server's port is known only once it runs, so the host is written for each test. It
        // goes in before any presenter is made.
        ASSERT_TRUE(platform::SettingsStore::Default().WriteString(
            platform::Hive::LocalMachine, kProductMachineKey, kRegDownloadHost,
            "localhost:" + std::to_string(server.Port())));
        SetDownloadDialog(&dialog);
    }
    void TearDown() override
    {
        // The registered dialog is a member of this fixture, so the pointer must be cleared before
        // the member is destroyed; otherwise a later download would call into a dead object.
        SetDownloadDialog(nullptr);
        CQunhdlLib::GetInstance().Unload();
        // Takes back the certificates trusted for the test, so that the trust does not carry over
        // into tests that run later in this process.
        downloadtest::Qunhdl::Get().SetTrustedCertificatesForTesting(nullptr);
        PackageFixture::TearDown();
    }

    fs::path Root() const { return dir / "root"; }
    fs::path Site() const { return dir / "site"; }
    fs::path DownloadFolder() const { return Root() / "download"; }
    // Uses the name localhost, the same host that SetUp writes into the settings.
    std::string PackageUrl() const { return server.Url("/tmrq/pkg/" + std::string(kPackageName), "localhost"); }

    // The service's update list with the model's entry.
    void PublishList(const std::string& url, uint64_t size, const std::string& version)
    {
        testsupport::WriteFile(Site() / "pxml_tvl.xml",
                               R"(<?xml version="1.0" encoding="UTF-8"?>
<update_list>
  <update_data_item><model>TVL-5200</model><url>https://media.example/5200.am1x</url><size>10</size>
    <file_type>mif</file_type><version>9.9.9</version><history/></update_data_item>
  <update_data_item><model>)" + std::string(kModelName) + "</model><url>" + url + "</url><size>" +
                                   std::to_string(size) + "</size><file_type>mif</file_type><version>" + version +
                                   "</version><history/></update_data_item>\n</update_list>\n");
    }
    // The maker's package on the service; its size.
    uint64_t PublishPackage()
    {
        // The returned size goes into the list, where the presenter compares it with the file it
        // receives.
        const std::string package = Package();
        fs::copy_file(package, Site() / kPackageName, fs::copy_options::overwrite_existing);
        return fs::file_size(package);
    }
    size_t PackageRequests() const
    {
        size_t count = 0;
        // The comparison yields 0 or 1, so this counts the request lines that name the package. A
        // request that failed counts as well.
        for (const std::string& line : server.Requests()) count += line.find(kPackageName) != std::string::npos;
        return count;
    }

    CServerMediaPresenter MakePresenter(const std::string& root) const
    {
        // The model name goes into item 0 of the printer record; it is what the presenter looks up
        // in the update list and uses in the name of the stored package.
        CPrinterDiscoverData printer;
        printer.SetItem(0, kModelName);
        return CServerMediaPresenter(printer, root, (Root() / "media").string(), true, false);
    }

    // Members are built in the order written, so the settings folders are redirected and the proxy
    // variables removed before the server and the first download exist. A proxy configured on the
    // machine running the tests could otherwise take the requests meant for the local server.
    testsupport::ScopedEnv userConfig{"TVL_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv machineConfig{"TVL_MACHINE_CONFIG_DIR", (dir / "machine").string()};
    testsupport::ScopedEnv httpsProxy{"https_proxy", std::nullopt};
    testsupport::ScopedEnv httpsProxyUpper{"HTTPS_PROXY", std::nullopt};
    testsupport::ScopedEnv allProxy{"all_proxy", std::nullopt};
    testsupport::ScopedEnv allProxyUpper{"ALL_PROXY", std::nullopt};
    // The site folder is named here but made in SetUp, which runs after the members are built.
    FixtureServer server{FixtureServer::Options{true, "any", dir / "site"}};
    LoopbackDownloadDialog dialog;
};

// Follows one presenter through a first download, an import, a repeat with nothing newer and a
// newer version. The number of package requests shows that the repeat stopped at the list.
TEST_F(ServerMediaPresenterTest, ANewerPackageIsDownloadedOnceAndImported)
{
    const uint64_t size = PublishPackage();
    PublishList(PackageUrl(), size, "1.0.1");
    CServerMediaPresenter presenter = MakePresenter(Root().string());

    std::string listPath;
    std::string packagePath;
    ASSERT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerDownloaded);
    EXPECT_EQ(listPath, (DownloadFolder() / "pxml_tvl.xml").string());
    // The stored file is named after the model with _model added, not after the name it has on the
    // service.
    EXPECT_EQ(packagePath, (DownloadFolder() / "TVL-7400_model.am1x").string());
    EXPECT_EQ(testsupport::ReadFile(packagePath), testsupport::ReadFile(Site() / kPackageName));
    // Version 1.0.1 as a number: 1 * 1000000 + 0 * 1000 + 1.
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 1000001);
    ASSERT_EQ(dialog.requests.size(), 2u);
    EXPECT_EQ(dialog.requests[0].url, DownloadServiceUrl(MediaPackageListPath));
    // The size from the list goes along with the request, so the download itself can refuse a file
    // of another length.
    EXPECT_EQ(dialog.requests[1].expectedSize, size);

    ASSERT_EQ(presenter.ImportMediaFile(packagePath, kMediaSetMakerPackage, LANGUAGE_EN, "3", kModel, ""), 0);
    std::vector<std::string> keys;
    presenter.GetMediaIDList(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{Key("GUID-B"), Key("GUID-A")}));

    // The same version again: the list is fetched, the package is not.
    std::string again;
    // Only a higher number counts as newer; 1000001 against 1000001 does not.
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, again), kServerNothingNewer);
    EXPECT_EQ(again, "");
    EXPECT_EQ(PackageRequests(), 1u);
    // A copy knows what its source downloaded; a new presenter does not.
    CServerMediaPresenter copy = presenter;
    EXPECT_EQ(copy.DownLoadMediaFile(listPath, again), kServerNothingNewer);
    // The version is kept in the presenter object and not on disk: the package is still in the
    // folder, yet a new presenter starts from 0.
    EXPECT_EQ(MakePresenter(Root().string()).GetLastDownloadedVersion(), 0);

    PublishList(PackageUrl(), size, "1.0.2");
    // 1000002 is above the remembered 1000001, so the package is fetched a second time.
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, again), kServerDownloaded);
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 1000002);
    EXPECT_EQ(PackageRequests(), 2u);
}

// The version is remembered only after a complete download. One presenter meets a missing file, a
// wrong size and a cancel with the same 2.0.0 on offer, and must still fetch it at the next try.
TEST_F(ServerMediaPresenterTest, AFailedOrCancelledDownloadLeavesTheVersionToBeTriedAgain)
{
    CServerMediaPresenter presenter = MakePresenter(Root().string());
    const fs::path target = DownloadFolder() / "TVL-7400_model.am1x";
    std::string listPath;
    std::string packagePath;

    // Not on the service yet (404).
    PublishList(PackageUrl(), 4096, "2.0.0");
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerDownloadFailed);
    // The list did arrive, so its path is given although the package failed.
    EXPECT_EQ(listPath, (DownloadFolder() / "pxml_tvl.xml").string());
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 0);
    EXPECT_FALSE(fs::exists(target));

    // The list's size is not the file's: the download does not count.
    const uint64_t size = PublishPackage();
    // One byte more than the real size: the transfer itself works, but the result is rejected and
    // no file is left at the target.
    PublishList(PackageUrl(), size + 1, "2.0.0");
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerDownloadFailed);
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 0);
    EXPECT_FALSE(fs::exists(target));

    PublishList(PackageUrl(), size, "2.0.0");
    // A cancel is told apart from a failure, and is open to a new try too.
    dialog.cancelPackages = true;
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerDownloadCancelled);
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 0);
    EXPECT_EQ(packagePath, "");

    dialog.cancelPackages = false;
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerDownloaded);
    EXPECT_EQ(packagePath, target.string());
    EXPECT_EQ(presenter.GetLastDownloadedVersion(), 2000000);
    EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), kServerNothingNewer);
    // The missing file, the wrong size and the success each reached the server. The cancel ended
    // in the dialog, and the last call stopped at the list.
    EXPECT_EQ(PackageRequests(), 3u);
}

TEST_F(ServerMediaPresenterTest, WhatTheListOffersDecidesBeforeAnyPackageIsRequested)
{
    struct Case {
        const char* name;
        const char* version;
        bool listed;  // the list has an entry for the model
        int32_t result;
        // Has a default so that just the row about plain HTTP needs to set it.
        bool plainHttp = false;  // the entry names the package with http://
    };
    const Case cases[] = {
        {"minor part of four digits", "1.0001.0", true, kServerVersionInvalid},
        {"no version number", "new", true, kServerVersionInvalid},
        // Nothing was downloaded yet, and 0 is not newer than that.
        {"empty version", "", true, kServerNothingNewer},
        {"no entry for the model", "1.0.0", false, kServerDownloadFailed},
        // Checked only by its size, a package may come only from a
        // verified server.
        {"package over plain HTTP", "1.0.0", true, kServerDownloadFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.requests.clear();
        if (c.listed) {
            const std::string url = PackageUrl();
            // Dropping the first five characters removes "https"; with "http" in front, the rest
            // of the address stays the same.
            PublishList(c.plainHttp ? "http" + url.substr(5) : url, 4096, c.version);
        } else {
            testsupport::WriteFile(Site() / "pxml_tvl.xml", "<update_list/>");
        }
        // A new presenter for each row starts from version 0, so no row depends on the one before
        // it.
        CServerMediaPresenter presenter = MakePresenter(Root().string());
        std::string listPath;
        std::string packagePath = "untouched";
        EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), c.result);
        // The caller's text is written only when a package was downloaded; none of these rows gets
        // that far.
        EXPECT_EQ(packagePath, "untouched");
        // Only the list was fetched.
        ASSERT_EQ(dialog.requests.size(), 1u);
        EXPECT_EQ(dialog.requests[0].url, DownloadServiceUrl(MediaPackageListPath));
    }
    EXPECT_EQ(PackageRequests(), 0u);
}

// DownloadLatestMediaFile fetches the list and compares its entry with the one recorded for the
// product. The recorded state is built up step by step, so the order of the calls matters.
TEST_F(ServerMediaPresenterTest, DownloadLatestMediaFileTellsWhetherTheKeptPackageIsCurrent)
{
    fs::create_directories(dir / "data" / kModel);
    CServerMediaPresenter presenter = MakePresenter(Root().string());
    PublishList(PackageUrl(), 4096, "1.0.0");
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), kServerPackageOther) << "nothing kept yet";

    CConnectIdentifierInfo store;
    // Records the entry as the current one. It reads the list file that the call above left in the
    // download folder, so that call has to come first.
    ASSERT_EQ(store.UpdateAdminXml((DownloadFolder() / "pxml_tvl.xml").string(), kModelName, kModel), 0);
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), kServerPackageCurrent);
    PublishList(PackageUrl(), 4096, "1.0.5");
    // The version rose from 1.0.0 to 1.0.5 but the address is the same: the address decides, not
    // the version.
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), kServerPackageCurrent) << "same address";
    PublishList(server.Url("/tmrq/pkg/TVL-7400-2.am1x", "localhost"), 4096, "1.0.5");
    // Same version as before with another file name, and the kept package no longer counts as
    // current.
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), kServerPackageOther);
    // A comparison that cannot be made asks for the download too.
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, "9B0B"), kServerPackageOther);
    // The first call names a product nothing was recorded for, the second a model the list does
    // not have.
    EXPECT_EQ(presenter.DownloadLatestMediaFile("TVL-9999", kModel), kServerPackageOther);

    fs::remove(Site() / "pxml_tvl.xml");
    // Without a list there is nothing to compare, and this gets its own code instead of asking for
    // a download.
    EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), kServerListUnavailable);
    EXPECT_EQ(PackageRequests(), 0u);
}

// The download folder has to be there before anything is requested. Both methods are tried on each
// bad root, and neither may reach the dialog or the server.
TEST_F(ServerMediaPresenterTest, TheDownloadFolderMustBeHad)
{
    PublishList(PackageUrl(), PublishPackage(), "1.0.0");
    testsupport::WriteFile(dir / "root-with-file" / "download", "a file where the folder goes");
    // The two methods answer differently. For DownLoadMediaFile an empty or overlong root counts
    // as an unavailable list, while a folder that cannot be made counts as a failed download;
    // DownloadLatestMediaFile gives the one code for all four rows.
    struct Case {
        const char* name;
        std::string root;
        int32_t latest;
        int32_t download;
    };
    const Case cases[] = {
        {"no root folder", "", kServerListUnavailable, kServerListUnavailable},
        {"root folder too long", (dir / std::string(260, 'r')).string(), kServerListUnavailable,
         kServerListUnavailable},
        {"root folder missing", (dir / "absent" / "root").string(), kServerListUnavailable, kServerDownloadFailed},
        {"a file in the folder's place", (dir / "root-with-file").string(), kServerListUnavailable,
         kServerDownloadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerMediaPresenter presenter = MakePresenter(c.root);
        EXPECT_EQ(presenter.DownloadLatestMediaFile(kModelName, kModel), c.latest);
        std::string listPath = "untouched";
        std::string packagePath;
        EXPECT_EQ(presenter.DownLoadMediaFile(listPath, packagePath), c.download);
        // On these early failures the caller's list path keeps its old text.
        EXPECT_EQ(listPath, "untouched");
    }
    EXPECT_TRUE(dialog.requests.empty());
    EXPECT_TRUE(server.Requests().empty());
}

// A local package must be a file that can be read, and the target must have room for it. A missing
// file, a folder and an empty path all give the same code, which is kept apart from the one for
// lack of room.
TEST_F(ServerMediaPresenterTest, ALocalPackageMustOpenAndFitThreeTimes)
{
    CServerMediaPresenter presenter = MakePresenter(Root().string());
    const std::string package = Package();
    EXPECT_EQ(presenter.CheckCopyLocalMediaFile(package), 0);
    EXPECT_EQ(MakePresenter("").CheckCopyLocalMediaFile(package), 0) << "the program's folder";
    EXPECT_EQ(presenter.CheckCopyLocalMediaFile((dir / "missing.am1x").string()), kServerFileUnreadable);
    EXPECT_EQ(presenter.CheckCopyLocalMediaFile(dir.Path().string()), kServerFileUnreadable);
    EXPECT_EQ(presenter.CheckCopyLocalMediaFile(""), kServerFileUnreadable);
    // A root on a file system that offers no room.
    EXPECT_EQ(MakePresenter("/proc/self").CheckCopyLocalMediaFile(package), kServerNoRoom);
}

}  // namespace

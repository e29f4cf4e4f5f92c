/*
 * Checks the helpers for files and downloads on real temporary folders. Deleting is judged by what
 * is left on disk and by the messages that an observer collects from the log, in their order. The
 * case that needs a refusal by the system runs in a child process that first gives up its
 * permission overrides. The download tests use a fake dialog that writes the target file itself,
 * so names, replaced files and result codes can be checked without a network.
 */
#include "common/foundation/filesystem.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "common/foundation/app_log.h"
#include "common/foundation/server_download.h"
#include "common/foundation/ui_texts.h"
#include "common/model/keyword_tables.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The messages that WriteAppLog sees while the object lives.
class LoggedMessages {
public:
    // The observer keeps `this`, so the object must stay where it was made. The destructor clears
    // the observer and does not put an earlier one back, so two of these must not be nested.
    LoggedMessages()
    {
        SetAppLogObserverForTesting([this](int, const char*, unsigned, const char*, const char*,
                                           const std::string& message) { messages.push_back(message); });
    }
    ~LoggedMessages() { SetAppLogObserverForTesting(nullptr); }
    std::vector<std::string> messages;
};

TEST(DeleteRecursive, DeletesTheWholeTreeButNothingBehindALink)
{
    testsupport::TempDir dir;
    fs::create_directories(dir / "tree/a/b");
    fs::create_directories(dir / "tree/empty");
    fs::create_directories(dir / "outside");
    // This file is made read-only below. On Linux removing a file needs write permission on its
    // folder and not on the file, so it must go as well.
    testsupport::WriteFile(dir / "tree/top.txt", "x");
    testsupport::WriteFile(dir / "tree/a/b/deep.bin", "y");
    testsupport::WriteFile(dir / "outside/keep.txt", "z");
    ::chmod((dir / "tree/top.txt").c_str(), 0444);
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");

    ASSERT_TRUE(DeleteRecursive((dir / "tree").c_str()));
    // The tree can only be gone if the link inside it was removed as a link, while the file it
    // leads to stays.
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));

    // A link given as the folder itself is not followed either.
    fs::create_directory_symlink(dir / "outside", dir / "link");
    // Created after the first deletion, so it holds only the message of the call below.
    LoggedMessages log;
    EXPECT_FALSE(DeleteRecursive((dir / "link").c_str()));
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
    EXPECT_EQ(log.messages, std::vector<std::string>{"fail FindFirstFile"});
}

TEST(DeleteRecursive, FailuresAreLoggedWithTheStepThatFailed)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file", "");
    LoggedMessages log;
    EXPECT_FALSE(DeleteRecursive(nullptr));
    EXPECT_FALSE(DeleteRecursive((dir / "missing").c_str()));
    EXPECT_FALSE(DeleteRecursive((dir / "file").c_str()));
    // One message for each call, in call order: the null path is refused as a parameter, while a
    // missing path and a plain file both fail at the search step.
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{"fail ParameterError", "fail FindFirstFile", "fail FindFirstFile"}));
}

// Root passes every permission check; without these capabilities it meets
// a read-only folder as any other user does.
bool DropPermissionOverrides()
{
    // Process id 0 means the calling thread. Version 3 spreads the capabilities over several
    // 32-bit words, hence the array.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // The current sets are read first so that everything except the three bits cleared below is
    // written back unchanged.
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // The word is the number divided by 32 and the bit is the remainder: CAP_DAC_OVERRIDE is
        // 1, so bit 1 of word 0 is cleared. Only the effective set changes, which needs no
        // privilege, so this works for an ordinary user too.
        data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Exits 0 when deleting `tree` fails at its read-only folder with the
// steps logged.
[[noreturn]] void DeleteWithoutOverrides(const fs::path& tree)
{
    // Code 2 keeps a failed setup apart from a wrong result, which gives 1. _exit leaves at once,
    // without running destructors or exit handlers in the child.
    if (!DropPermissionOverrides()) ::_exit(2);
    LoggedMessages log;
    const bool deleted = DeleteRecursive(tree.c_str());
    // The refused file is logged first, then the recursion that met it.
    const std::vector<std::string> expected{"fail DeleteFile", "fail DeleteRecursive"};
    // When the exit code is wrong, gtest prints what the child wrote to stderr, so the messages
    // can be read there.
    for (const auto& message : log.messages) std::fprintf(stderr, "logged: %s\n", message.c_str());
    ::_exit(!deleted && log.messages == expected ? 0 : 1);
}

TEST(DeleteRecursive, AnUndeletableFileStopsItAndWhatWentBeforeStaysGone)
{
    testsupport::TempDir dir;
    // The folder loses its write permission below, and this is what protects the file in it.
    fs::create_directories(dir / "tree/locked");
    testsupport::WriteFile(dir / "tree/locked/file", "");
    ::chmod((dir / "tree/locked").c_str(), 0555);
    // In a child process, so that CI, which runs as root, meets the refusal
    // too and the test process keeps its rights.
    EXPECT_EXIT(DeleteWithoutOverrides(dir / "tree"), ::testing::ExitedWithCode(0), "");
    ::chmod((dir / "tree/locked").c_str(), 0755);
    // The child works on the same file system, so the parent can see that the file survived.
    EXPECT_TRUE(fs::exists(dir / "tree/locked/file"));
}

TEST(MediaPackageListUrl, TheFileOverridesTheDefaultOnlyWhenItReadsAsText)
{
    testsupport::TempDir dir;
    const std::string fallback(DefaultMediaPackageListUrl);
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file
        std::string url;
    };
    // One line feed at the end is dropped, but a carriage return makes the whole text unusable. In
    // the last case the literal has 19 characters, a zero byte and "junk", 24 in all, and the URL
    // ends at the zero.
    const Case cases[] = {
        {"no file", std::nullopt, fallback},
        {"empty file", "", fallback},
        {"plain", "https://media.example/list.xml", "https://media.example/list.xml"},
        {"line feed", "https://media.example/list.xml\n", "https://media.example/list.xml"},
        {"blank", " \n", fallback},
        {"CR LF", "https://media.example/list.xml\r\n", fallback},
        {"zero byte", std::string("https://a.example/x\0junk", 24), "https://a.example/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so the file of the case before must go, above all for a case
        // that writes none.
        fs::remove(dir / "tmrq_url.txt");
        if (c.content) testsupport::WriteFile(dir / "tmrq_url.txt", *c.content);
        EXPECT_EQ(GetMediaPackageListUrl(dir.Path().c_str()), c.url);
    }
    EXPECT_EQ(GetMediaPackageListUrl(nullptr), fallback);
    EXPECT_EQ(GetMediaPackageListUrl(""), fallback);
    // 5000 characters are more than the 4096 that Linux allows for a path, so no file can be
    // opened there.
    EXPECT_EQ(GetMediaPackageListUrl(std::string(5000, 'd').c_str()), fallback);
}

TEST(ReadTextFile, RefusesWhatTextModeWouldShorten)
{
    testsupport::TempDir dir;
    std::string text;
    // Both kinds of line end must come back unchanged, including the lone carriage return at the
    // end.
    testsupport::WriteFile(dir / "a", "line\nline\r");
    ASSERT_TRUE(ReadTextFile((dir / "a").string(), text));
    EXPECT_EQ(text, "line\nline\r");
    // Text mode on Windows takes 0x1A as the end of the file and would return only "stop"; the
    // read must fail instead of giving a part.
    testsupport::WriteFile(dir / "b", "stop\x1Ahere");
    EXPECT_FALSE(ReadTextFile((dir / "b").string(), text));
    EXPECT_FALSE(ReadTextFile((dir / "missing").string(), text));
    EXPECT_FALSE(ReadTextFile(dir.Path().string(), text));
}

// Stands in for the download dialog: "downloads" by writing the file.
class FakeDownloadDialog : public IDownloadDialog {
public:
    uint32_t Run(const DownloadDialogRequest& request, bool& cancelled) override
    {
        requests.push_back(request);
        // Looked up before the write below, so it tells whether an older file was already gone
        // when the dialog started.
        existedBefore = fs::exists(request.targetPath);
        cancelled = cancel;
        // The file appears only on success; a cancel or an error leaves the target unwritten.
        if (result == 0 && !cancel) testsupport::WriteFile(request.targetPath, "new");
        return result;
    }
    std::vector<DownloadDialogRequest> requests;
    bool existedBefore = false;
    bool cancel = false;
    uint32_t result = 0;
};

class ServerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto table = UiTextTable::Parse("1174=Download\n1338=Please wait\n");
        ASSERT_TRUE(table);
        SetUiTexts(std::make_shared<const UiTexts>(UiTextTable{}, *table));
        // Only a pointer to the member is handed over, so TearDown must clear it while the fixture
        // still lives.
        SetDownloadDialog(&dialog);
    }
    void TearDown() override
    {
        SetDownloadDialog(nullptr);
        SetUiTexts(nullptr);
    }

    testsupport::TempDir dir;
    FakeDownloadDialog dialog;
};

TEST_F(ServerDownloadTest, TheLocalNameIsAPlainLastElementOfTheUrl)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // The query and the fragment are cut off before the last slash is looked for: otherwise the
    // fifth URL would give "passwd" and not "..", which is refused. %2F is not decoded, so it
    // stays part of the name and separates nothing.
    const Case cases[] = {
        {"https://media.example/tmrq/pxml_tvl.xml", "pxml_tvl.xml"},
        {"https://media.example/p/TVL-7400_model.am1x?sig=abc#top", "TVL-7400_model.am1x"},
        {"https://media.example/p/", ""},
        {"https://media.example/p/..", ""},
        {"https://media.example/p/..?x=/../../etc/passwd", ""},
        {"https://media.example/a%2F..%2Fb", "a%2F..%2Fb"},
        {"name.xml", "name.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadFileNameOfUrl(c.url), c.name) << c.url;
}

TEST_F(ServerDownloadTest, DownloadsIntoTheFolderReplacingAnOlderFile)
{
    testsupport::WriteFile(dir / "pxml_tvl.xml", "old");
    std::string local;
    ASSERT_EQ(DownloadServerFile("https://media.example/tmrq/pxml_tvl.xml", dir.Path().string(), local), 0);
    EXPECT_EQ(local, (dir / "pxml_tvl.xml").string());
    // The old file was removed before the dialog ran and not just overwritten by it.
    EXPECT_FALSE(dialog.existedBefore);
    EXPECT_EQ(testsupport::ReadFile(dir / "pxml_tvl.xml"), "new");
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].caption, "Download");
    EXPECT_EQ(dialog.requests[0].message, "Please wait");
    EXPECT_EQ(dialog.requests[0].secondMessage, "");
    EXPECT_TRUE(dialog.requests[0].showProgress);
    EXPECT_EQ(dialog.requests[0].expectedSize, 0u);

    // The caller gives the local name here, because this URL ends in "p" before its query. The
    // expected size is handed on to the dialog, where the call above gave 0.
    ASSERT_EQ(DownloadServerFileAs("https://media.example/p?id=1", dir.Path().string(), "SC_model.am1x", local,
                                   123456),
              0);
    EXPECT_EQ(local, (dir / "SC_model.am1x").string());
    EXPECT_EQ(dialog.requests[1].expectedSize, 123456u);
}

TEST_F(ServerDownloadTest, UnsafeNamesAndFailedDownloadsGive40AndACancel41)
{
    // A value to recognise: a refused name must leave the caller's path as it was.
    std::string local = "kept";
    EXPECT_EQ(DownloadServerFile("https://media.example/p/..", dir.Path().string(), local), 40);
    EXPECT_EQ(DownloadServerFileAs("https://media.example/x", dir.Path().string(), "../escape.am1x", local, 0), 40);
    EXPECT_EQ(local, "kept");
    // Both names were refused before any dialog was opened.
    EXPECT_TRUE(dialog.requests.empty());

    dialog.cancel = true;
    // A cancel has a code of its own at each level: the inner function returns one constant and
    // the server download turns it into another.
    EXPECT_EQ(DownloadFileWithDialog("https://media.example/x", 0, (dir / "x").string()), kDownloadCancelled);
    EXPECT_EQ(DownloadServerFile("https://media.example/x", dir.Path().string(), local), kDownloadServerFileCancelled);
    dialog.cancel = false;
    dialog.result = 0x8000000C;
    // An error code from the dialog comes back unchanged.
    EXPECT_EQ(DownloadFileWithDialog("https://media.example/x", 0, (dir / "x").string()), 0x8000000Cu);

    SetDownloadDialog(nullptr);
    // With no dialog installed the call fails and does not count as a cancel.
    EXPECT_EQ(DownloadFileWithDialog("https://media.example/x", 0, (dir / "x").string()), kDownloadFailed);
}

}  // namespace

#include "src/admutil/web_manual.h"

#include <gtest/gtest.h>

#include "tests/admutil/admutil_fixture.h"

namespace {

// Records what would have been started.
class FakeLauncher : public platform::ProcessLauncher {
public:
    Result Launch(const std::vector<std::string>& argv, bool wait) override
    {
        launched.push_back(argv);
        waited = wait;
        Result result;
        result.started = start;
        result.error = start ? 0 : ENOENT;
        return result;
    }

    std::vector<std::vector<std::string>> launched;
    bool waited = true;
    bool start = true;
};

// URLs as Python's urllib.parse reads them: scheme, host and path, then
// one "key=value" a line, decoded, in order; one block per URL.
std::vector<std::string> ReadWithPython(const std::vector<std::string>& urls)
{
    const std::string script =
        "import sys, urllib.parse as u\n"
        "for url in sys.argv[1:]:\n"
        "    parts = u.urlsplit(url)\n"
        "    print(parts.scheme, parts.netloc, parts.path)\n"
        "    for k, v in u.parse_qsl(parts.query, keep_blank_values=True, strict_parsing=True):\n"
        "        print(k + '=' + v)\n"
        "    print('\\f')\n";
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), urls.begin(), urls.end());
    const auto result = testsupport::RunCommand(argv);
    std::vector<std::string> blocks(1);
    size_t start = 0;
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = result.output.substr(start, end - start);
        if (line == "\f") blocks.emplace_back();
        else blocks.back() += line + "\n";
    }
    blocks.pop_back();
    return blocks;
}

class WebManualTest : public ::testing::Test {
protected:
    int Start(const char* text, LANGID lang, const char* first = "PRD=Tavolin",
              const char* base = "https://manual.example/help?")
    {
        return admutil::StartWebManual(launcher, base, "&", first, text, "VER=3.0", lang, "TOP=index",
                                       "EXT=html");
    }

    FakeLauncher launcher;
    faketransport::CapturedLog log;
};

TEST_F(WebManualTest, AddressHoldsTheItemsInOrder)
{
    ASSERT_EQ(Start("SEARCH=two words", 1041), 1);
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_FALSE(launcher.waited);
    const auto& argv = launcher.launched.front();
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "xdg-open");
    EXPECT_EQ(argv[1],
              "https://manual.example/help?PRD=Tavolin&SEARCH=two%20words&OSV=W&VER=3.0&LNG=JP&TOP=index&EXT=html");
}

TEST_F(WebManualTest, ValuesArriveWhole)
{
    if (!testsupport::HaveCommand("python3")) GTEST_SKIP() << "python3 missing";
    struct Case {
        const char* text;
        LANGID lang;
        std::string query;
    };
    const Case cases[] = {
        {nullptr, 2057, "PRD=Tavolin\nOSV=W\nVER=3.0\nLNG=EN\nTOP=index\nEXT=html\n"},
        {"Q=nospace", 0x0436, "PRD=Tavolin\nQ=nospace\nOSV=W\nVER=3.0\nLNG=EN\nTOP=index\nEXT=html\n"},
        // Characters that would end the value or the address stay in it.
        {"Q=a&b=c#d", 1036, "PRD=Tavolin\nQ=a&b=c#d\nOSV=W\nVER=3.0\nLNG=FR\nTOP=index\nEXT=html\n"},
        {"Q=100% sûr+", 1028, "PRD=Tavolin\nQ=100% sûr+\nOSV=W\nVER=3.0\nLNG=TC\nTOP=index\nEXT=html\n"},
        {"Q=日本語 テキスト", 1041, "PRD=Tavolin\nQ=日本語 テキスト\nOSV=W\nVER=3.0\nLNG=JP\nTOP=index\nEXT=html\n"},
    };
    std::vector<std::string> urls;
    for (const Case& c : cases) {
        launcher.launched.clear();
        ASSERT_EQ(Start(c.text, c.lang), 1);
        ASSERT_EQ(launcher.launched.size(), 1u);
        urls.push_back(launcher.launched.front()[1]);
    }
    const auto read = ReadWithPython(urls);
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(read[i], "https manual.example /help\n" + cases[i].query);
    }
}

TEST_F(WebManualTest, RefusalsOpenNothing)
{
    EXPECT_EQ(admutil::StartWebManual(launcher, "https://m.example/?", "&", "A=1", nullptr, nullptr, 1033, "C=3",
                                      "D=4"),
              0);
    bool logged = false;
    for (const auto& message : log.Messages())
        logged = logged || message.starts_with("StartWebManual received NULL pointer [");
    EXPECT_TRUE(logged);

    for (const char* base : {"file:///etc/passwd?", "/usr/bin/xterm?", "-help?", "javascript:alert(1)?", "https://"})
        EXPECT_EQ(Start("Q=x", 1033, "A=1", base), 0) << base;
    EXPECT_TRUE(launcher.launched.empty());

    launcher.start = false;
    EXPECT_EQ(Start("Q=x", 1033), 0);
    EXPECT_TRUE(log.Contains("ShellExecute(open) in StartWebManual failed."));
}

TEST(PercentEncodeTest, OnlyUnreservedCharactersStay)
{
    EXPECT_EQ(admutil::PercentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(admutil::PercentEncode(" %&=#+/?\n"), "%20%25%26%3D%23%2B%2F%3F%0A");
    EXPECT_EQ(admutil::PercentEncode("é"), "%C3%A9");
    EXPECT_EQ(admutil::EncodeQueryItem("K=v=w"), "K=v%3Dw");
    EXPECT_EQ(admutil::EncodeQueryItem("a b"), "a%20b");
}

}  // namespace

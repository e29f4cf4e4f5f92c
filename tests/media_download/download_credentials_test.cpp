#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/media_download/download_credentials.h"

namespace {

constexpr uint32_t kOk = CQunhdlLib::kOk;
constexpr uint32_t kAuth = CQunhdlLib::kProxyAuthenticationFailed;
constexpr uint32_t kCancel = CQunhdlLib::kCancelled;
constexpr uint32_t kFail = CQunhdlLib::kFailed;

// A proxy that takes exactly one pair of credentials (or none when `open`),
// and records every try as "user:password" ("-" for none).
class FakeProxy : public IProxyDownloader {
public:
    std::string acceptedUser = "alice";
    std::string acceptedPassword = "s3cret";
    bool open = false;
    uint32_t otherFailure = 0;  // answered instead of success when not 0
    std::vector<std::string> tries;

    uint32_t Download(const std::string&, const std::string&, const std::string& user, const std::string& password,
                      IDownloadProgressOwner*, uint64_t) override
    {
        tries.push_back(user.empty() ? "-" : user + ":" + password);
        // With `open` false an empty user never matches "alice", so a try without credentials is
        // refused like a wrong password.
        const bool accepted = open || (user == acceptedUser && password == acceptedPassword);
        if (!accepted) return kAuth;
        // Reached only once the credentials were accepted, so otherFailure models a download that
        // fails after authentication went through, not a refusal.
        return otherFailure != 0 ? otherFailure : kOk;
    }
};

// The user's answers in order; an empty user closes the prompt.
class ScriptedPrompt : public ICredentialPrompt {
public:
    std::deque<CredentialAnswer> answers;
    int asked = 0;
    std::vector<bool> saveShown;
    std::vector<bool> refusedShown;

    bool Ask(const CredentialPromptRequest& request, CredentialAnswer* answer) override
    {
        // Recorded before the answer is looked at, so a prompt the user closes still counts and
        // still leaves an entry in refusedShown.
        ++asked;
        saveShown.push_back(request.save);
        refusedShown.push_back(request.refused);
        // The empty() test must come first, since front() on an empty deque is undefined. A
        // closing answer is not popped, so further prompts are closed too, and a script that has
        // run out behaves the same way.
        if (answers.empty() || answers.front().user.empty()) return false;
        *answer = answers.front();
        answers.pop_front();
        return true;
    }
};

class MemorySaved : public ISavedCredentials {
public:
    bool available = true;
    bool has = false;
    CredentialAnswer kept;
    int stores = 0;

    bool Lookup(const std::string&, CredentialAnswer* answer) override
    {
        if (!has) return false;
        *answer = kept;
        return true;
    }
    bool Store(const std::string&, const std::string& user, const std::string& password) override
    {
        // Counted before the availability check: stores tells how often saving was attempted, has
        // whether it succeeded.
        ++stores;
        if (!available) return false;
        has = true;
        kept = {user, password, true};
        return true;
    }
};

class CredentialLoopTest : public ::testing::Test {
protected:
    // The holder is shared by the whole process. Resetting on both sides keeps a test from
    // inheriting credentials and from leaving its own to whatever runs next.
    CredentialLoopTest() { Holder().ResetForTesting(); }
    ~CredentialLoopTest() override { Holder().ResetForTesting(); }

    static c_proxy& Holder() { return c_proxy::GetInstance("Tavolin", "Enter the proxy's user name"); }

    uint32_t Download()
    {
        const CredentialPromptTexts texts{"Tavolin", "Enter the proxy's user name"};
        return DownloadWithCredentials("https://example.test/pxml_tvl.xml", "/tmp/none", nullptr, &texts, 0,
                                       {&prompt, &saved, &proxy, {}});
    }

    FakeProxy proxy;
    ScriptedPrompt prompt;
    MemorySaved saved;
};

TEST_F(CredentialLoopTest, TriesStoredThenNoneThenAsksUntilTheProxyTakesTheAnswer)
{
    // Each row is one download from a fresh holder. In the "bob" row the proxy refuses bob:s3cret,
    // then the try without credentials, and only then is the user asked; toldRefused is false
    // there because the user's own answer has not been refused yet.
    struct Case {
        const char* name;
        bool open;                      // the proxy wants no credentials
        bool holderValid;               // credentials that worked earlier in the run
        std::string holderUser;
        std::vector<CredentialAnswer> answers;
        uint32_t result;
        std::vector<std::string> tries;
        std::vector<bool> toldRefused;  // per prompt: says the last answer was refused
        bool validAfter;
    };
    const CredentialAnswer right{"alice", "s3cret", false};
    const CredentialAnswer wrong{"alice", "guess", false};
    const CredentialAnswer closed{"", "", false};
    const Case cases[] = {
        {"no proxy authentication", true, false, "", {}, kOk, {"-"}, {}, false},
        {"stored credentials still good", false, true, "alice", {}, kOk, {"alice:s3cret"}, {}, true},
        {"stored credentials now rejected", false, true, "bob", {right}, kOk,
         {"bob:s3cret", "-", "alice:s3cret"}, {false}, true},
        {"wrong twice then right", false, false, "", {wrong, wrong, right}, kOk,
         {"-", "alice:guess", "alice:guess", "alice:s3cret"}, {false, true, true}, true},
        {"prompt closed", false, false, "", {closed}, kCancel, {"-"}, {false}, false},
        {"closed after a wrong answer", false, false, "", {wrong, closed}, kCancel, {"-", "alice:guess"},
         {false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holder().ResetForTesting();
        // Replacing the whole object also clears the tries of the previous row.
        proxy = FakeProxy{};
        proxy.open = c.open;
        prompt = ScriptedPrompt{};
        prompt.answers.assign(c.answers.begin(), c.answers.end());
        // The password is always the accepted one, so holderUser alone decides: "alice" gets
        // through, "bob" is refused.
        if (c.holderValid) {
            Holder().user = c.holderUser;
            Holder().password = "s3cret";
            Holder().valid = true;
        }
        EXPECT_EQ(Download(), c.result);
        EXPECT_EQ(proxy.tries, c.tries);
        EXPECT_EQ(prompt.refusedShown, c.toldRefused);
        EXPECT_EQ(Holder().valid, c.validAfter);
        if (c.result == kCancel) {
            // A closed prompt keeps nothing.
            EXPECT_TRUE(Holder().user.empty());
            EXPECT_TRUE(Holder().password.empty());
        }
        // Holds across all rows without resetting saved, because no answer in the table has its
        // save flag set.
        EXPECT_EQ(saved.stores, 0);
    }
}

TEST_F(CredentialLoopTest, CredentialsThatWorkedServeTheNextDownloadWithoutAQuestion)
{
    prompt.answers = {{"alice", "s3cret", false}};
    ASSERT_EQ(Download(), kOk);
    // Leaves only the second download's tries to compare. The script is used up by now, so another
    // question would be closed and would raise asked to 2.
    proxy.tries.clear();
    EXPECT_EQ(Download(), kOk);
    EXPECT_EQ(proxy.tries, std::vector<std::string>{"alice:s3cret"});
    EXPECT_EQ(prompt.asked, 1);
}

TEST_F(CredentialLoopTest, SavedCredentialsAnswerTheFirstPassOnlyAndAreKeptOnlyAfterSuccess)
{
    // Saved from an earlier run and still good: no question at all.
    saved.has = true;
    saved.kept = {"alice", "s3cret", true};
    EXPECT_EQ(Download(), kOk);
    EXPECT_EQ(prompt.asked, 0);

    // Saved ones the proxy now refuses: from the second pass the user is asked.
    Holder().ResetForTesting();
    proxy.tries.clear();
    saved.kept = {"alice", "old", true};
    // The holder was reset, so the order starts with no credentials, then the saved pair, then the
    // user. Clearing stores makes the count below cover this download alone.
    saved.stores = 0;
    prompt.answers = {{"alice", "s3cret", true}};
    EXPECT_EQ(Download(), kOk);
    EXPECT_EQ(proxy.tries, (std::vector<std::string>{"-", "alice:old", "alice:s3cret"}));
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(saved.stores, 1);
    EXPECT_EQ(saved.kept.password, "s3cret");

    // "Save" ticked but the download failed for another reason: nothing kept.
    Holder().ResetForTesting();
    saved = MemorySaved{};
    prompt = ScriptedPrompt{};
    prompt.answers = {{"alice", "s3cret", true}};
    proxy = FakeProxy{};
    // The proxy accepts alice:s3cret but the download still fails, so neither the store nor the
    // holder may keep the pair.
    proxy.otherFailure = kFail;
    EXPECT_EQ(Download(), kFail);
    EXPECT_EQ(saved.stores, 0);
    EXPECT_FALSE(saved.has);
    EXPECT_FALSE(Holder().valid);

    // Without a secret service the credentials still serve the run.
    Holder().ResetForTesting();
    saved = MemorySaved{};
    // Store now fails and has stays false, and the prompt has a single answer, so the second
    // download can succeed only through the holder.
    saved.available = false;
    prompt = ScriptedPrompt{};
    prompt.answers = {{"alice", "s3cret", true}};
    proxy = FakeProxy{};
    EXPECT_EQ(Download(), kOk);
    EXPECT_TRUE(Holder().valid);
    proxy.tries.clear();
    EXPECT_EQ(Download(), kOk);
    EXPECT_EQ(proxy.tries, std::vector<std::string>{"alice:s3cret"});
}

TEST_F(CredentialLoopTest, ACancelBetweenTriesEndsTheLoopWithoutAnotherTry)
{
    bool cancel = false;
    // Answers with the right credentials on purpose: if the flag were not checked after the
    // prompt, a second try would succeed and the result would be kOk instead of kCancel.
    class CancellingPrompt : public ICredentialPrompt {
    public:
        explicit CancellingPrompt(bool& flag) : flag_(flag) {}
        bool Ask(const CredentialPromptRequest&, CredentialAnswer* answer) override
        {
            flag_ = true;  // the Cancel button, pressed while the question was up
            *answer = {"alice", "s3cret", false};
            return true;
        }

    private:
        bool& flag_;
    } cancelling(cancel);
    const CredentialPromptTexts texts{"Tavolin", "m"};
    EXPECT_EQ(DownloadWithCredentials("u", "d", nullptr, &texts, 0,
                                      {&cancelling, &saved, &proxy, [&] { return cancel; }}),
              kCancel);
    EXPECT_EQ(proxy.tries, std::vector<std::string>{"-"});
    EXPECT_TRUE(Holder().user.empty());
    // Null prompt texts give a plain failure, distinct from a cancel.
    EXPECT_EQ(DownloadWithCredentials("u", "d", nullptr, nullptr), kFail);
}

TEST(DownloadPercentTest, TruncatesAndKeepsTheBarStillWithoutATotal)
{
    struct Case {
        uint32_t received, total;
        int percent;
    };
    // A zero total gives -1, 999 of 1000 gives 99 rather than 100, and 2000 of 1000 is capped at
    // 100. The last row needs arithmetic wider than 32 bits: 4294967295 * 100 would wrap to
    // 4294967196, and dividing by the total would give 0.
    const Case cases[] = {{0, 0, -1}, {5000, 0, -1}, {0, 1000, 0},     {999, 1000, 99},
                          {1000, 1000, 100}, {1, 3, 33}, {2000, 1000, 100}, {4294967295u, 4294967295u, 100}};
    for (const Case& c : cases) EXPECT_EQ(DownloadPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

}  // namespace

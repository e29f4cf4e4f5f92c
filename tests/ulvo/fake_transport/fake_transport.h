#pragma once

// Control side of the scripted fake transport (see README.md beside this
// file). The fake libqunbclmorlet.so keeps one State; a test opens the same
// library with FakeTransport, which keeps it loaded for the test's lifetime
// so the state survives the command core's own load and unload per run.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "platform/module_loader.h"

namespace faketransport {

// One element of a scripted answer or of a recorded command.
struct Node {
    std::string name;
    std::optional<std::string> value;  // nullopt: a null value pointer
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;
    bool flag = false;

    Node() = default;
    Node(std::string name_, std::optional<std::string> value_) : name(std::move(name_)), value(std::move(value_)) {}
    Node& Attribute(std::string key, std::string text)
    {
        attributes.emplace_back(std::move(key), std::move(text));
        return *this;
    }
    Node& Child(Node child)
    {
        children.push_back(std::move(child));
        return *this;
    }
    std::string Value() const { return value.value_or(""); }
};

struct Document {
    std::string service;
    std::string operation;
    std::vector<Node> elements;
    std::string appData;  // bytes; empty: no application data
    bool nullAttributeArrays = false;  // hand out elements without attribute arrays
};

// A callback that the fake makes during an exchange, before it answers.
struct CallbackCall {
    int kind = QMORLET_CALLBACK_STATUS;
    std::optional<Document> document;  // nullopt: a null document
    uint32_t progress = 0;             // stored in *context1 before a progress call
};

struct Answer {
    int code = QMORLET_OK;
    std::vector<Document> documents;
    bool clearResponseExpected = false;
    std::vector<CallbackCall> callbacks;
};

// ---- building answers ----

// A node value (in an answer) that the fake replaces by the
// "ulvo:job_description" of the latest command that carried a non-empty
// one: the description a sequence drew for its job, which a test cannot
// know in advance.
inline constexpr const char* kLatestJobDescription = "{latest ulvo:job_description}";

inline Node Element(std::string name, std::string value)
{
    return Node(std::move(name), std::move(value));
}

// A response document: "ulvo:response" with `result` (unless empty), then
// the further elements.
inline Document Reply(const std::string& result, std::vector<Node> more = {})
{
    Document document;
    if (!result.empty()) document.elements.push_back(Element("ulvo:response", result));
    for (Node& node : more) document.elements.push_back(std::move(node));
    return document;
}

inline Answer Respond(Document document)
{
    Answer answer;
    answer.documents.push_back(std::move(document));
    return answer;
}

inline Answer Ok(std::vector<Node> more = {})
{
    return Respond(Reply("OK", std::move(more)));
}

inline Answer Ng(const std::optional<std::string>& detail)
{
    std::vector<Node> more;
    if (detail) more.push_back(Element("ulvo:response_detail", *detail));
    return Respond(Reply("NG", std::move(more)));
}

inline Answer Code(int code)
{
    Answer answer;
    answer.code = code;
    return answer;
}

// Answers commands that match; the first matching rule with uses left wins.
struct Rule {
    std::string operation;  // empty: any
    std::string service;    // empty: any
    int attempt = -1;       // the option word's attempt number; -1: any
    int uses = 1;           // -1: unlimited
    Answer answer;
};

// What the fake received in one SendCommand.
struct Command {
    TransportConnectData connect{};
    TransportRetryPair retry{};
    bool hadRetry = false;
    uint64_t option = 0;
    std::string service;
    std::string operation;
    std::vector<Node> params;
    std::string appData;
    std::string appDataPath;
    uint32_t memSize = 0;
    std::vector<std::pair<std::string, std::string>> namespaces;
    std::vector<int> callbackKinds;    // kinds of the options the caller passed
    std::vector<int> callbackResults;  // what the callbacks the fake made answered
    uint8_t responseExpectedIn = 0;
    void* session = nullptr;
    int code = 0;                      // what the fake answered

    uint32_t Attempt() const { return static_cast<uint32_t>(option & QMORLET_OPTION_ATTEMPT_MASK); }
    // Value of the first top-level parameter of that name.
    std::optional<std::string> Param(const std::string& name) const
    {
        for (const Node& node : params) {
            if (node.name == name) return node.Value();
        }
        return std::nullopt;
    }
    std::vector<std::string> ParamNames() const
    {
        std::vector<std::string> names;
        for (const Node& node : params) names.push_back(node.name);
        return names;
    }
};

struct SessionRecord {
    void* session = nullptr;
    TransportConnectData connect{};
    uint32_t connectionWord = 0;
    std::string service;
    std::string operation;
    bool terminated = false;
};

struct State {
    std::mutex mutex;
    std::vector<Rule> rules;
    Answer defaultAnswer = Ok();    // for commands no rule matches
    bool failInitialize = false;    // Initialize gives null
    std::vector<Command> commands;
    std::vector<SessionRecord> sessions;
    int liveResponseArrays = 0;     // handed out and not freed yet
    int freedResponseArrays = 0;
    int badFrees = 0;               // frees of arrays the fake did not hand out
    std::vector<std::string> events;  // "Initialize", "SendCommand <op>", "free", "Terminate"
    std::string latestJobDescription;  // what kLatestJobDescription stands for

    void Reset()
    {
        rules.clear();
        defaultAnswer = Ok();
        failInitialize = false;
        commands.clear();
        sessions.clear();
        liveResponseArrays = 0;
        freedResponseArrays = 0;
        badFrees = 0;
        events.clear();
        latestJobDescription.clear();
    }
};

// The test's handle on the fake: loads it (from the program's folder unless
// told otherwise) and keeps it loaded; Reset on construction.
class FakeTransport {
public:
    explicit FakeTransport(const std::filesystem::path& library = {})
        : library_(library.empty() ? platform::ProgramFolder() / "libqunbclmorlet.so" : library)
    {
        auto* get = library_.Function<State*()>("FakeTransport_State");
        if (get == nullptr) throw std::runtime_error("not the fake transport: " + library_.Error());
        state_ = get();
        Reset();
    }
    FakeTransport(const FakeTransport&) = delete;
    FakeTransport& operator=(const FakeTransport&) = delete;

    State& state() { return *state_; }

    void Reset()
    {
        std::lock_guard lock(state_->mutex);
        state_->Reset();
    }
    // Adds a rule for commands of that operation name ("" any).
    void On(const std::string& operation, Answer answer, int uses = 1, int attempt = -1,
            const std::string& service = "")
    {
        std::lock_guard lock(state_->mutex);
        Rule rule;
        rule.operation = operation;
        rule.service = service;
        rule.attempt = attempt;
        rule.uses = uses;
        rule.answer = std::move(answer);
        state_->rules.push_back(std::move(rule));
    }
    void SetDefault(Answer answer)
    {
        std::lock_guard lock(state_->mutex);
        state_->defaultAnswer = std::move(answer);
    }
    std::vector<Command> Commands()
    {
        std::lock_guard lock(state_->mutex);
        return state_->commands;
    }
    std::vector<std::string> Operations()
    {
        std::lock_guard lock(state_->mutex);
        std::vector<std::string> names;
        for (const Command& command : state_->commands) names.push_back(command.operation);
        return names;
    }
    std::vector<SessionRecord> Sessions()
    {
        std::lock_guard lock(state_->mutex);
        return state_->sessions;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }

private:
    platform::DynamicLibrary library_;
    State* state_ = nullptr;
};

}  // namespace faketransport

// The scripted fake transport: the five transport functions over the State
// that tests fill through fake_transport.h.

#include "tests/ulvo/fake_transport/fake_transport.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/export.h"

namespace faketransport {
namespace {

// Built on the first call, which C++ makes safe between threads. The exported functions and the
// test share this one object, so its fields are used under its mutex.
State& TheState()
{
    static State state;
    return state;
}

// Response arrays handed out and not freed yet; guarded by the state's
// mutex.
std::set<const void*>& LiveArrays()
{
    static std::set<const void*> arrays;
    return arrays;
}

// Copies the terminating zero too. The result comes from malloc, and FreeNodes releases it with
// free.
char* Duplicate(const std::string& text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Declared ahead because BuildNodes and FillNode call each other, going one level down the tree
// each round.
void FillNode(const Node& node, transport_node_t& out, bool nullAttributes);

// An empty list gives null, which ends the recursion at the leaves. The array carries no length,
// so the caller must store the count beside it for FreeNodes. calloc leaves whatever FillNode does
// not set as null or 0.
transport_node_t* BuildNodes(const std::vector<Node>& nodes, bool nullAttributes)
{
    if (nodes.empty()) return nullptr;
    auto* array = static_cast<transport_node_t*>(std::calloc(nodes.size(), sizeof(transport_node_t)));
    for (size_t i = 0; i < nodes.size(); ++i) FillNode(nodes[i], array[i], nullAttributes);
    return array;
}

void FillNode(const Node& node, transport_node_t& out, bool nullAttributes)
{
    out.name = Duplicate(node.name);
    // A missing value stays a null pointer, distinct from an empty string, so tests can script
    // both cases.
    out.value = node.value ? Duplicate(*node.value) : nullptr;
    out.flag = node.flag ? 1 : 0;
    out.children = BuildNodes(node.children, nullAttributes);
    out.childCount = static_cast<uint32_t>(node.children.size());
    if (!nullAttributes) {
        // Every element carries an attributes array, empty or not.
        size_t count = node.attributes.size();
        // Asks for at least one element because calloc of zero may return null, which would look
        // like the case without attribute arrays. The count still says 0.
        out.attributes = static_cast<transport_node_t*>(std::calloc(count == 0 ? 1 : count, sizeof(transport_node_t)));
        for (size_t i = 0; i < count; ++i) {
            out.attributes[i].name = Duplicate(node.attributes[i].first);
            out.attributes[i].value = Duplicate(node.attributes[i].second);
        }
        out.attributeCount = static_cast<uint32_t>(count);
    }
}

// Undoes BuildNodes and must get the same count. Attributes only have a name and a value to
// release, since FillNode gives them nothing deeper; free accepts the null values.
void FreeNodes(transport_node_t* nodes, uint32_t count)
{
    if (nodes == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        std::free(nodes[i].name);
        std::free(nodes[i].value);
        FreeNodes(nodes[i].children, nodes[i].childCount);
        if (nodes[i].attributes != nullptr) {
            for (uint32_t j = 0; j < nodes[i].attributeCount; ++j) {
                std::free(nodes[i].attributes[j].name);
                std::free(nodes[i].attributes[j].value);
            }
            std::free(nodes[i].attributes);
        }
    }
    std::free(nodes);
}

cmdspec_t* BuildDocuments(const std::vector<Document>& documents)
{
    if (documents.empty()) return nullptr;
    auto* array = static_cast<cmdspec_t*>(std::calloc(documents.size(), sizeof(cmdspec_t)));
    for (size_t i = 0; i < documents.size(); ++i) {
        const Document& document = documents[i];
        // The names go into fixed-size arrays inside the structure; snprintf cuts a longer one
        // short and still terminates it.
        std::snprintf(array[i].service, sizeof array[i].service, "%s", document.service.c_str());
        std::snprintf(array[i].operation, sizeof array[i].operation, "%s", document.operation.c_str());
        array[i].params = BuildNodes(document.elements, document.nullAttributeArrays);
        array[i].paramCount = static_cast<uint32_t>(document.elements.size());
        // Without application data the pointer stays null and the size 0, as calloc left them.
        if (!document.appData.empty()) {
            array[i].appData = std::malloc(document.appData.size());
            std::memcpy(array[i].appData, document.appData.data(), document.appData.size());
            array[i].appDataSize = static_cast<uint32_t>(document.appData.size());
        }
    }
    return array;
}

// Releases what BuildDocuments made, the array itself last. A null array is fine only with a count
// of 0.
void FreeDocuments(cmdspec_t* documents, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        FreeNodes(documents[i].params, documents[i].paramCount);
        std::free(documents[i].appData);
    }
    std::free(documents);
}

// Copies the whole tree, so the recorded command stays readable after the caller has released its
// own. A null name becomes an empty string, but a null value stays nullopt.
Node RecordNode(const transport_node_t& node)
{
    Node out(node.name != nullptr ? node.name : "", node.value != nullptr ? std::optional<std::string>(node.value)
                                                                          : std::nullopt);
    out.flag = node.flag != 0;
    if (node.attributes != nullptr) {
        for (uint32_t i = 0; i < node.attributeCount; ++i) {
            const transport_node_t& attribute = node.attributes[i];
            out.attributes.emplace_back(attribute.name != nullptr ? attribute.name : "",
                                        attribute.value != nullptr ? attribute.value : "");
        }
    }
    if (node.children != nullptr) {
        for (uint32_t i = 0; i < node.childCount; ++i) out.children.push_back(RecordNode(node.children[i]));
    }
    return out;
}

// Replaces a value only when it equals the placeholder as a whole, at any depth; attribute values
// are left alone.
void SubstituteDescription(std::vector<Node>& nodes, const std::string& description)
{
    for (Node& node : nodes) {
        if (node.value && *node.value == kLatestJobDescription) node.value = description;
        SubstituteDescription(node.children, description);
    }
}

// A rule whose uses have run down to 0 is spent, while -1 never gets there. Empty names and a
// negative attempt match everything: a rule with attempt 2 takes only commands whose masked option
// bits equal 2, one with -1 takes them all.
bool Matches(const Rule& rule, const Command& command)
{
    if (rule.uses == 0) return false;
    if (!rule.operation.empty() && rule.operation != command.operation) return false;
    if (!rule.service.empty() && rule.service != command.service) return false;
    if (rule.attempt >= 0 && static_cast<uint32_t>(rule.attempt) != command.Attempt()) return false;
    return true;
}

// Serves both element text and double-quoted attribute values. Each input character is looked at
// once, so the ampersand of an inserted entity is not escaped again.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// Writes the attributes, then the value, then the children. An element with neither value nor
// children still gets separate start and end tags.
void AppendXml(std::string& out, const transport_node_t& node)
{
    std::string name = node.name != nullptr ? node.name : "";
    out += "<" + name;
    if (node.attributes != nullptr) {
        for (uint32_t i = 0; i < node.attributeCount; ++i) {
            out += " ";
            out += node.attributes[i].name != nullptr ? node.attributes[i].name : "";
            out += "=\"";
            AppendEscaped(out, node.attributes[i].value != nullptr ? node.attributes[i].value : "");
            out += "\"";
        }
    }
    out += ">";
    if (node.value != nullptr) AppendEscaped(out, node.value);
    if (node.children != nullptr) {
        for (uint32_t i = 0; i < node.childCount; ++i) AppendXml(out, node.children[i]);
    }
    out += "</" + name + ">";
}

}  // namespace
}  // namespace faketransport

using namespace faketransport;

// FakeTransport looks this up by name to reach the State of the loaded library. The pointer is
// good only while the library stays loaded.
TVL_C_EXPORT State* FakeTransport_State()
{
    return &TheState();
}

TVL_C_EXPORT void* Initialize(const TransportConnectData* connect, uint32_t connectionWord, const char* service,
                              const char* operation)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    // Logged before the failure check, so a refused call shows up among the events but leaves no
    // session record.
    state.events.push_back("Initialize");
    if (state.failInitialize) return nullptr;
    SessionRecord record;
    // The single byte is never read; its address serves as a handle that differs from those of all
    // other open sessions.
    record.session = std::malloc(1);
    if (connect != nullptr) record.connect = *connect;
    record.connectionWord = connectionWord;
    record.service = service != nullptr ? service : "";
    record.operation = operation != nullptr ? operation : "";
    state.sessions.push_back(record);
    return record.session;
}

TVL_C_EXPORT int Terminate(void* session)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.events.push_back("Terminate");
    for (SessionRecord& record : state.sessions) {
        // malloc may hand out the address of an ended session again, so records already terminated
        // are skipped. This also makes a second Terminate of the same handle return the session
        // error instead of freeing it twice. The record itself stays for the test to inspect.
        if (record.session == session && !record.terminated) {
            record.terminated = true;
            std::free(session);
            return QMORLET_OK;
        }
    }
    return QMORLET_E_SESSION;
}

TVL_C_EXPORT int SendCommand(const TransportConnectData* connect, const TransportRetryPair* retry,
                             const uint64_t* option, const cmdspec_t* spec, const TransportNamespace* namespaces,
                             uint32_t namespaceCount, cmdspec_t** responses, uint32_t* responseCount,
                             uint8_t* responseExpected, void* session, const TransportCallbackOption* callbacks,
                             uint32_t callbackCount)
{
    State& state = TheState();
    // Cleared first, so every failing path leaves the caller with null and 0.
    if (responses != nullptr) *responses = nullptr;
    if (responseCount != nullptr) *responseCount = 0;

    Command command;
    if (connect != nullptr) command.connect = *connect;
    if (retry != nullptr) {
        command.retry = *retry;
        command.hadRetry = true;
    }
    if (option != nullptr) command.option = *option;
    if (spec != nullptr) {
        command.service = spec->service;
        command.operation = spec->operation;
        if (spec->params != nullptr) {
            for (uint32_t i = 0; i < spec->paramCount; ++i) command.params.push_back(RecordNode(spec->params[i]));
        }
        if (spec->appData != nullptr) command.appData.assign(static_cast<const char*>(spec->appData), spec->appDataSize);
        command.appDataPath = spec->appDataPath;
        command.memSize = spec->memSize;
    }
    for (uint32_t i = 0; namespaces != nullptr && i < namespaceCount; ++i) {
        command.namespaces.emplace_back(namespaces[i].prefix != nullptr ? namespaces[i].prefix : "",
                                        namespaces[i].uri != nullptr ? namespaces[i].uri : "");
    }
    for (uint32_t i = 0; callbacks != nullptr && i < callbackCount; ++i) command.callbackKinds.push_back(callbacks[i].kind);
    command.responseExpectedIn = responseExpected != nullptr ? *responseExpected : 0;
    command.session = session;

    Answer answer;
    {
        // Held just long enough to choose the answer and copy it out; the callbacks then work on
        // that copy, whatever happens to the rules meanwhile.
        std::lock_guard lock(state.mutex);
        state.events.push_back("SendCommand " + command.operation);
        // Remembered before the answer is chosen, so the reply to this very command can already
        // carry its description. A missing or empty one keeps the earlier value.
        if (std::optional<std::string> description = command.Param("ulvo:job_description");
            description && !description->empty())
            state.latestJobDescription = *description;
        bool found = false;
        for (Rule& rule : state.rules) {
            if (Matches(rule, command)) {
                // Counts down limited rules only. With uses 2, the rule answers two commands (2,
                // 1, 0), and the third falls to a later matching rule or the default.
                if (rule.uses > 0) --rule.uses;
                answer = rule.answer;
                found = true;
                break;
            }
        }
        if (!found) answer = state.defaultAnswer;
        // Works on the copy, so the rule keeps its placeholder and can give a different
        // description the next time it is used.
        for (Document& document : answer.documents) SubstituteDescription(document.elements, state.latestJobDescription);
    }

    // The callbacks run without the lock, as a transport calls them from
    // inside its exchange.
    int code = answer.code;
    // Every scripted call goes to each passed option of the same kind; if there is none, nothing
    // is called and no result is recorded.
    for (const CallbackCall& call : answer.callbacks) {
        for (uint32_t i = 0; callbacks != nullptr && i < callbackCount; ++i) {
            const TransportCallbackOption& option = callbacks[i];
            if (option.kind != call.kind || option.callback == nullptr) continue;
            // For this kind context1 must point to a uint32_t, which the callback can read as the
            // current progress.
            if (call.kind == QMORLET_CALLBACK_PROGRESS && option.context1 != nullptr)
                *static_cast<uint32_t*>(option.context1) = call.progress;
            cmdspec_t* document = call.document ? BuildDocuments({*call.document}) : nullptr;
            int result = option.callback(document, option.context1, option.context2);
            // The document lives only for the duration of the call, so a callback must copy
            // whatever it wants to keep.
            if (document != nullptr) FreeDocuments(document, 1);
            command.callbackResults.push_back(result);
            // A start report's non-zero answer accepts the answer; any other
            // kind's stops the exchange.
            if (result != 0 && code == QMORLET_OK && call.kind != QMORLET_CALLBACK_START_STATUS)
                code = QMORLET_E_CANCELLED;
        }
    }

    // Happens whatever the code is, so a failed or cancelled exchange can clear the flag as well.
    if (answer.clearResponseExpected && responseExpected != nullptr) *responseExpected = 0;
    command.code = code;
    std::lock_guard lock(state.mutex);
    // Documents are handed out only on final success. If a progress callback answers 1 to an
    // otherwise good exchange, the code becomes the cancelled one and the caller gets no array.
    if (code == QMORLET_OK && !answer.documents.empty() && responses != nullptr && responseCount != nullptr) {
        *responses = BuildDocuments(answer.documents);
        *responseCount = static_cast<uint32_t>(answer.documents.size());
        // Noting the address lets freeCommandResponse tell this array from a foreign or already
        // freed pointer.
        LiveArrays().insert(*responses);
        ++state.liveResponseArrays;
    }
    // Stored last, complete with its code and callback results. The event was logged before the
    // callbacks, so a callback that looks at the state finds the event but not yet the command.
    state.commands.push_back(std::move(command));
    return code;
}

TVL_C_EXPORT void freeCommandResponse(cmdspec_t* responses, uint32_t count)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.events.push_back("free");
    // A null array is logged as an event but is not counted as a bad free.
    if (responses == nullptr) return;
    // An unknown pointer is only counted and never reaches free, so a test can report the mistake
    // instead of crashing on it. For a known one, count must be the number handed out with it,
    // because FreeDocuments relies on it.
    if (LiveArrays().erase(responses) == 0) {
        ++state.badFrees;
        return;
    }
    --state.liveResponseArrays;
    ++state.freedResponseArrays;
    FreeDocuments(responses, count);
}

TVL_C_EXPORT int CreateXMLfromCmdSpec(const cmdspec_t* document, char* buffer, uint32_t bufferSize,
                                      uint32_t* outSize, const TransportNamespace* namespaces,
                                      uint32_t namespaceCount)
{
    if (document == nullptr || outSize == nullptr) return QMORLET_E_PARAMETER;
    std::string xml = "<cmd";
    // Declared on the root element, so the prefixes hold for all the elements inside it.
    for (uint32_t i = 0; namespaces != nullptr && i < namespaceCount; ++i) {
        xml += " xmlns:";
        xml += namespaces[i].prefix != nullptr ? namespaces[i].prefix : "";
        xml += "=\"";
        AppendEscaped(xml, namespaces[i].uri != nullptr ? namespaces[i].uri : "");
        xml += "\"";
    }
    xml += ">";
    for (uint32_t i = 0; document->params != nullptr && i < document->paramCount; ++i)
        AppendXml(xml, document->params[i]);
    xml += "</cmd>";
    *outSize = static_cast<uint32_t>(xml.size());
    // A null buffer asks for the size only, so a caller can measure, allocate and call again.
    if (buffer == nullptr) return QMORLET_OK;
    // The size is already stored, so a caller whose buffer is too small learns what it needs. With
    // no parameters or namespaces the text takes 11 bytes: a buffer of 10 fails, one of 11 is
    // enough. No terminating zero is written or counted.
    if (bufferSize < xml.size()) return QMORLET_E_PARAMETER;
    std::memcpy(buffer, xml.data(), xml.size());
    return QMORLET_OK;
}

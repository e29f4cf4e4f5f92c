/*
 * Loads the transport library at run time and drives it through the function pointers it exports,
 * so that tests call the same entry points as a real caller. A command is collected as text and
 * nodes and flattened into a spec just before sending. A session opens a handle, sends such
 * commands through it and owns the answers until the next send, an explicit release or its own
 * end. The remaining helpers search answers by element name, turn the printer's wire log folder
 * into an ordered list of operations, and start a simulated printer with matching transport
 * settings.
 */
#pragma once

// The real transport library loaded by the tests, commands built from plain
// values, and answers read back as plain values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "platform/module_loader.h"
#include "src/shared/comlib_log.h"
#include "src/shared/maker_namespace.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"

namespace transporttest {

struct LoadedTransport {
    // Must stay the first member: members are initialized in declaration order, and every pointer
    // below is looked up through this object.
    platform::DynamicLibrary library{testsupport::BinaryFolder() / "libqunbclmorlet.so"};
    PFN_Initialize initialize = reinterpret_cast<PFN_Initialize>(library.Symbol("Initialize"));
    PFN_SendCommand sendCommand = reinterpret_cast<PFN_SendCommand>(library.Symbol("SendCommand"));
    PFN_freeCommandResponse freeResponse = reinterpret_cast<PFN_freeCommandResponse>(library.Symbol("freeCommandResponse"));
    PFN_CreateXMLfromCmdSpec createXml = reinterpret_cast<PFN_CreateXMLfromCmdSpec>(library.Symbol("CreateXMLfromCmdSpec"));
    PFN_Terminate terminate = reinterpret_cast<PFN_Terminate>(library.Symbol("Terminate"));
};

// A command spec with the storage of its nodes.
class Command {
public:
    Command(const std::string& service, const std::string& operation)
    {
        std::snprintf(spec_.service, sizeof spec_.service, "%s", service.c_str());
        std::snprintf(spec_.operation, sizeof spec_.operation, "%s", operation.c_str());
    }
    Command(const Command&) = delete;

    // The node holds pointers into texts_, so the caller's strings may go as soon as this returns.
    // Calls can be chained, and nodes reach the transport in the order they were added.
    Command& Param(const std::string& name, const std::string& value)
    {
        nodes_.push_back(transport_node_t{Keep(name), Keep(value), 0, nullptr, 0, nullptr, 0});
        return *this;
    }
    // An element with one attribute.
    Command& ParamWithAttribute(const std::string& name, const std::string& attribute, const std::string& value)
    {
        attributes_.push_back(transport_node_t{Keep(attribute), Keep(value), 0, nullptr, 0, nullptr, 0});
        // The address of the attribute stays good because push_back on a deque does not move the
        // elements already there. With a vector, a later attribute could leave this pointer
        // dangling.
        nodes_.push_back(transport_node_t{Keep(name), Keep(""), 0, nullptr, 0, &attributes_.back(), 1});
        return *this;
    }
    Command& Data(const std::string& bytes)
    {
        data_ = bytes;
        return *this;
    }
    Command& DataFile(const std::filesystem::path& path, uint32_t memSize)
    {
        std::snprintf(spec_.appDataPath, sizeof spec_.appDataPath, "%s", path.c_str());
        spec_.memSize = memSize;
        return *this;
    }
    // Copies the nodes into one contiguous array, since the spec takes a pointer and a count while
    // a deque is stored in pieces. The result points into this object, so it must not outlive the
    // command, and anything added afterwards shows up only after another call.
    const cmdspec_t* Spec()
    {
        flat_.assign(nodes_.begin(), nodes_.end());
        spec_.params = flat_.empty() ? nullptr : flat_.data();
        spec_.paramCount = static_cast<uint32_t>(flat_.size());
        spec_.appData = data_.empty() ? nullptr : data_.data();
        spec_.appDataSize = static_cast<uint32_t>(data_.size());
        return &spec_;
    }

private:
    // Returns a pointer that lasts as long as the command. The deque matters here: a vector that
    // grows would move its strings, and a short string keeps its characters inside the object
    // itself.
    char* Keep(const std::string& text)
    {
        texts_.push_back(text);
        return texts_.back().data();
    }

    cmdspec_t spec_{};
    std::deque<std::string> texts_;
    std::deque<transport_node_t> nodes_;
    std::deque<transport_node_t> attributes_;
    std::vector<transport_node_t> flat_;
    std::string data_;
};

// The text of the first element of that name anywhere in the document.
inline const char* FindValue(const transport_node_t* nodes, uint32_t count, const std::string& name)
{
    // Depth first: a node is compared before its children, and its whole subtree is searched
    // before its next sibling. Attributes are not looked at. A null result from a subtree lets the
    // search go on.
    for (uint32_t i = 0; i < count; ++i) {
        if (nodes[i].name != nullptr && name == nodes[i].name) return nodes[i].value;
        if (const char* inner = FindValue(nodes[i].children, nodes[i].childCount, name)) return inner;
    }
    return nullptr;
}

inline std::string ValueOf(const cmdspec_t& document, const std::string& name)
{
    const char* value = FindValue(document.params, document.paramCount, name);
    return value != nullptr ? value : "(absent)";
}

inline std::string DataOf(const cmdspec_t& document)
{
    // Built from pointer and size, so zero bytes inside the data are kept.
    return document.appData != nullptr ? std::string(static_cast<const char*>(document.appData), document.appDataSize)
                                       : std::string();
}

inline TransportConnectData ConnectDataOf(const PrinterConnectInfo& connect)
{
    TransportConnectData data{};
    data.portType = static_cast<int32_t>(connect.portTypeWord & PORT_TYPE_MASK);
    std::snprintf(data.address, sizeof data.address, "%s", connect.address);
    return data;
}

inline std::string VendorUri()
{
    return core::MakerNamespaceUri(core::kVendorCommandPath);
}

// One session of the loaded transport, with the vendor namespace that the
// command core declares on every command.
class Session {
public:
    // Keeps a reference to the transport, which must outlive the session, but its own copy of the
    // connect data, whose address goes to the library on each send.
    Session(LoadedTransport& transport, const TransportConnectData& connect)
        : transport_(transport), connect_(connect), uri_(VendorUri())
    {
        handle_ = transport_.initialize(&connect_, static_cast<uint32_t>(connect_.portType), "print", "GetStatus");
    }
    ~Session()
    {
        // Answers are freed before the handle that produced them is terminated.
        Release();
        if (handle_ != nullptr) transport_.terminate(handle_);
    }
    Session(const Session&) = delete;

    void* Handle() const { return handle_; }

    int Send(Command& command, const std::vector<TransportCallbackOption>& callbacks = {})
    {
        // Frees the answers of the previous send, so references taken from Answer() or Responses()
        // end here.
        Release();
        const TransportNamespace namespaces[1] = {{"vxn", uri_.c_str()}};
        uint8_t expected = 1;
        uint64_t option = 0;
        TransportRetryPair retry{0, 0};
        return transport_.sendCommand(&connect_, &retry, &option, command.Spec(), namespaces, 1, &responses_,
                                      &count_, &expected, handle_, callbacks.empty() ? nullptr : callbacks.data(),
                                      static_cast<uint32_t>(callbacks.size()));
    }
    // Valid only after a send that returned at least one answer; the index is not checked.
    const cmdspec_t& Answer() const { return responses_[0]; }
    uint32_t AnswerCount() const { return count_; }
    cmdspec_t* Responses() const { return responses_; }
    void Release()
    {
        // Resetting pointer and count makes a second call harmless, which the destructor relies on
        // after an explicit release.
        if (responses_ != nullptr) transport_.freeResponse(responses_, count_);
        responses_ = nullptr;
        count_ = 0;
    }

private:
    LoadedTransport& transport_;
    TransportConnectData connect_;
    std::string uri_;
    void* handle_ = nullptr;
    cmdspec_t* responses_ = nullptr;
    uint32_t count_ = 0;
};

// Names of the documents that the printer logged, in order ("GetStatus-request").
inline std::vector<std::string> WireLogNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    // A directory iterator gives no particular order, so the order comes from the start of the
    // file names, which must still be there when sorting.
    std::sort(names.begin(), names.end());
    // Cuts 7 characters in front and 4 behind, so a name needs at least 11. A name of 28
    // characters keeps 17, the length of "GetStatus-request".
    for (std::string& name : names) name = name.substr(7, name.size() - 7 - 4);
    return names;
}

// The operations the printer was asked for, in order.
inline std::vector<std::string> RequestedOperations(const std::filesystem::path& folder)
{
    const std::string suffix = "-request";
    std::vector<std::string> operations;
    for (const std::string& name : WireLogNames(folder))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            operations.push_back(name.substr(0, name.size() - suffix.size()));
    return operations;
}

// Starts a printer and points this process's transport at it.
inline ::testing::AssertionResult StartPrinter(const testsupport::SimOptions& options,
                                               std::unique_ptr<testsupport::SimProcess>& printer,
                                               std::unique_ptr<testsupport::TransportSettingsScope>& settings)
{
    // The port is known only once the printer has started, so the settings come second. On failure
    // the printer object stays set and the settings are left untouched.
    printer = std::make_unique<testsupport::SimProcess>(options);
    if (!printer->Started()) return ::testing::AssertionFailure() << printer->StartError();
    settings = std::make_unique<testsupport::TransportSettingsScope>(printer->Port());
    return ::testing::AssertionSuccess();
}

// Keeps the command core's log records of a test in a private file.
class PrivateComlibLog {
public:
    PrivateComlibLog() : env_(comlib::kLoggingVariable, "e," + (dir_.Path() / "comlib.log").string()) {}

private:
    // Declared before env_, whose value is built from this folder's path; env_ is also destroyed
    // first.
    testsupport::TempDir dir_;
    testsupport::ScopedEnv env_;
};

}  // namespace transporttest

#pragma once

// One transport session: the printer it was opened for, its link, and the
// exchange of one command (request, status reports, answer, application
// data in both directions, callbacks). Every wait is bounded by a setting.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/transport/printer_link.h"
#include "outside/transport/qunbclmorlet.h"
#include "outside/transport/response_set.h"
#include "outside/transport/transport_settings.h"
#include "outside/transport/wire_document.h"

namespace transport {

class Session {
public:
    Session(const TransportConnectData& connect, TransportSettings settings);

    // The whole of SendCommand for this session; a transport code.
    int SendCommand(const TransportConnectData* connect, const cmdspec_t* spec, const TransportNamespace* namespaces,
                    uint32_t namespaceCount, cmdspec_t** responses, uint32_t* responseCount,
                    const TransportCallbackOption* callbacks, uint32_t callbackCount);
    void Close();

private:
    struct Callbacks;
    struct Outgoing;
    struct Answer;

    bool SamePrinter(const TransportConnectData& connect) const;
    int EnsureLink();
    int Exchange(const Outgoing& outgoing, const Callbacks& callbacks, Answer& answer);
    int SendRequest(const Outgoing& outgoing, uint64_t exchange, const Callbacks& callbacks);
    int SendData(const Outgoing& outgoing, const Callbacks& callbacks);
    // The progress callbacks told that `sent` bytes of data are out.
    int ReportSent(uint64_t sent, const Callbacks& callbacks);
    int ReceiveAnswer(uint64_t exchange, const std::vector<ulvowire::Binding>& bindings, const Callbacks& callbacks,
                      Answer& answer);
    int WaitForMessage(const Callbacks& callbacks);
    int ReadData(Answer& answer);
    // After a failure in the middle of an exchange the link holds an
    // unknown rest of it.
    void Abandon();

    std::mutex mutex_;
    TransportConnectData connect_;
    TransportSettings settings_;
    PrinterLink link_;
};

// Sessions handed out by Initialize; a handle that is not in the registry
// (null, terminated, never issued) is never touched.
void* RegisterSession(std::unique_ptr<Session> session);
std::shared_ptr<Session> FindSession(void* handle);
std::shared_ptr<Session> UnregisterSession(void* handle);

}  // namespace transport

// The five functions of the transport library. Nothing is thrown across
// them: running out of memory becomes QMORLET_E_NOMEMORY, anything else
// unexpected QMORLET_E_FAILED.
#include <libxml/parser.h>

#include <cstring>
#include <new>

#include "outside/transport/qunbclmorlet.h"
#include "outside/transport/response_set.h"
#include "outside/transport/transport_session.h"
#include "outside/transport/wire_document.h"
#include "platform/export.h"

namespace {

// The parser's global tables are set up while the loader holds its lock, so
// that two threads loading the library never race to do it.
__attribute__((constructor)) void InitializeParser()
{
    xmlInitParser();
}

template <class Body>
int Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QMORLET_E_NOMEMORY;
    } catch (...) {
        return QMORLET_E_FAILED;
    }
}

}  // namespace

TVL_C_EXPORT void* Initialize(const TransportConnectData* connect, uint32_t, const char*, const char*)
{
    if (connect == nullptr) return nullptr;
    try {
        // The link is opened by the first command, so that a printer that
        // cannot be reached surfaces as that command's code.
        return transport::RegisterSession(
            std::make_unique<transport::Session>(*connect, transport::ReadTransportSettings()));
    } catch (...) {
        return nullptr;
    }
}

TVL_C_EXPORT int SendCommand(const TransportConnectData* connect, const TransportRetryPair*, const uint64_t*,
                             const cmdspec_t* spec, const TransportNamespace* namespaces, uint32_t namespaceCount,
                             cmdspec_t** responses, uint32_t* responseCount, uint8_t*, void* session,
                             const TransportCallbackOption* callbacks, uint32_t callbackCount)
{
    if (responses != nullptr) *responses = nullptr;
    if (responseCount != nullptr) *responseCount = 0;
    return Guarded([&]() -> int {
        std::shared_ptr<transport::Session> held = transport::FindSession(session);
        if (!held) return QMORLET_E_SESSION;
        return held->SendCommand(connect, spec, namespaces, namespaceCount, responses, responseCount, callbacks,
                                 callbackCount);
    });
}

TVL_C_EXPORT void freeCommandResponse(cmdspec_t* responses, uint32_t)
{
    if (responses != nullptr) transport::Release(responses);
}

TVL_C_EXPORT int CreateXMLfromCmdSpec(const cmdspec_t* document, char* buffer, uint32_t bufferSize,
                                      uint32_t* outSize, const TransportNamespace* namespaces,
                                      uint32_t namespaceCount)
{
    if (document == nullptr || outSize == nullptr) return QMORLET_E_PARAMETER;
    return Guarded([&]() -> int {
        ulvowire::Document converted;
        if (int code = transport::ToDocument(*document, ulvowire::kAnswerRoot, namespaces, namespaceCount, converted);
            code != QMORLET_OK)
            return code;
        // A document that came from a printer declares the namespaces its
        // names were read in.
        for (ulvowire::Binding& binding : transport::BindingsOf(document)) converted.bindings.push_back(binding);
        // The same header is written out for one job's read-back and again
        // for the next job's check of it.
        static ulvowire::KeepingWriter writer;
        std::string text;
        if (writer.Write(converted, text) != ulvowire::WriteResult::kOk) return QMORLET_E_PARAMETER;
        if (text.size() > UINT32_MAX) return QMORLET_E_NOMEMORY;
        *outSize = static_cast<uint32_t>(text.size());
        if (buffer == nullptr) return QMORLET_OK;
        if (bufferSize < text.size()) return QMORLET_E_PARAMETER;
        std::memcpy(buffer, text.data(), text.size());
        return QMORLET_OK;
    });
}

TVL_C_EXPORT int Terminate(void* session)
{
    std::shared_ptr<transport::Session> held = transport::UnregisterSession(session);
    if (!held) return QMORLET_E_SESSION;
    held->Close();
    return QMORLET_OK;
}

#pragma once

// A download that answers a proxy's demand for credentials: the credentials
// that worked earlier in this process, then none, then the user's answers
// until the proxy takes them or the user gives up. Credentials live in
// memory (c_proxy) for the rest of the process; they are written nowhere but
// the desktop's secret service, and only after they worked and the user
// asked for it.
//
// The prompt, the saved credentials and the downloader are interfaces, so
// the loop runs over stand-ins in tests; the program's are the download
// window's credential question, the secret service and CQunhdlLib.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/media_download/qunhdl_lib.h"

// The texts the prompt shows.
struct CredentialPromptTexts {
    std::string caption;
    std::string message;
};

// The process-wide holder of the proxy's credentials.
class c_proxy {
public:
    // The texts are kept from the first call of the process only.
    static c_proxy& GetInstance(const std::string& caption, const std::string& message);
    virtual ~c_proxy();
    c_proxy(const c_proxy&) = delete;
    c_proxy& operator=(const c_proxy&) = delete;

    std::string user;
    std::string password;
    std::string caption;
    std::string message;
    bool valid = false;  // the stored credentials succeeded once
    bool save = false;   // the prompt's "save" box

    // Empties the credentials (the texts stay).
    void Forget();
    // Tests start each case from an empty holder.
    void ResetForTesting();

private:
    c_proxy() = default;
};

// One question to the user.
struct CredentialPromptRequest {
    std::string caption;
    std::string message;
    std::string target;  // what the credentials are for ("Tavolin")
    bool save = false;   // the "save" box as it starts
    // The proxy refused the credentials of the question before: the prompt
    // says so, or the user sees the same question again with no reason.
    bool refused = false;
};

struct CredentialAnswer {
    std::string user;
    std::string password;
    bool save = false;
};

// The user's side: the credential window.
class ICredentialPrompt {
public:
    virtual ~ICredentialPrompt() = default;
    // False when the user closed the window or it could not be shown.
    // Called on the download's worker thread: the window marshals itself to
    // its own thread.
    virtual bool Ask(const CredentialPromptRequest& request, CredentialAnswer* answer) = 0;
};

// Credentials that the user saved in an earlier run.
class ISavedCredentials {
public:
    virtual ~ISavedCredentials() = default;
    virtual bool Lookup(const std::string& target, CredentialAnswer* answer) = 0;
    // False when nothing could be kept (no secret service): the credentials
    // then stay in memory only.
    virtual bool Store(const std::string& target, const std::string& user, const std::string& password) = 0;
};

// The desktop's secret service (platform/secret_store.h).
class SecretServiceCredentials : public ISavedCredentials {
public:
    bool Lookup(const std::string& target, CredentialAnswer* answer) override;
    bool Store(const std::string& target, const std::string& user, const std::string& password) override;
};

// One download as CQunhdlLib runs it.
class IProxyDownloader {
public:
    virtual ~IProxyDownloader() = default;
    virtual uint32_t Download(const std::string& url, const std::string& destination, const std::string& user,
                              const std::string& password, IDownloadProgressOwner* owner,
                              uint64_t expectedSize) = 0;
};

class QunhdlProxyDownloader : public IProxyDownloader {
public:
    uint32_t Download(const std::string& url, const std::string& destination, const std::string& user,
                      const std::string& password, IDownloadProgressOwner* owner, uint64_t expectedSize) override;
};

// What the credential loop works with; a null downloader or store takes the
// program's (CQunhdlLib, the secret service); without a prompt every
// question counts as closed.
struct CredentialServices {
    ICredentialPrompt* prompt = nullptr;
    ISavedCredentials* saved = nullptr;
    IProxyDownloader* downloader = nullptr;
    // Asked before each further try: true once the user cancelled, so that a
    // cancel between two tries is not lost.
    std::function<bool()> cancelled;
};

inline constexpr const char* kCredentialTarget = "Tavolin";

// The download with the credential loop. Result codes of CQunhdlLib;
// kFailed when `texts` is missing.
uint32_t DownloadWithCredentials(const std::string& url, const std::string& destination,
                                 IDownloadProgressOwner* owner, const CredentialPromptTexts* texts,
                                 uint64_t expectedSize = 0, const CredentialServices& services = {});
uint32_t DownloadPromptingForCredentials(const std::string& url, const std::string& destination,
                                         IDownloadProgressOwner* owner, const CredentialPromptTexts& texts,
                                         uint64_t expectedSize, const CredentialServices& services);

// The bar position for `received` of `total`: received ÷ total × 100 cut
// to an integer and kept within 0..100; -1 for total 0 (the bar stays).
int DownloadPercent(uint32_t received, uint32_t total);

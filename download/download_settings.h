#pragma once

// The optional settings of a downloader instance. Each record exists once
// its setter was called and stays until the instance goes away; transfers
// read them while they run, so they change only between transfers.

#include <cstdint>
#include <memory>

namespace qunhdl {

// The caller's two texts, kept by pointer: the caller keeps them alive
// until the transfer has ended.
struct Credential {
    const char* user = nullptr;
    const char* password = nullptr;
};

struct ConnectSetting {
    uint32_t retryCount = 0;
    uint32_t retryIntervalMs = 0;
    int32_t connectTimeoutMs = 0;
};

struct SecureProtocol {
    uint32_t flags = 0;
};

struct DownloadSettings {
    std::unique_ptr<Credential> credential;
    std::unique_ptr<ConnectSetting> connect;
    std::unique_ptr<SecureProtocol> secure;
};

}  // namespace qunhdl

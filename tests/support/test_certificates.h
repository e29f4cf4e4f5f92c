#pragma once

// Certificates made once per test process with openssl: a test CA, a server
// certificate for "localhost" (and no IP address) signed by it, and a second
// CA that signed nothing here.

#include <filesystem>

namespace testsupport {

struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path otherCaFile;
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
    static const TestCertificates& get();
};

}  // namespace testsupport

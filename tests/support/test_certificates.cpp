#include "tests/support/test_certificates.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testsupport {

namespace {

void Openssl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = RunCommand(argv);
    if (result.exitCode != 0) throw std::runtime_error("openssl failed: " + arguments.front());
}

void MakeCa(const std::filesystem::path& folder, const std::string& name)
{
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string(), "-days", "2", "-subj",
             "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
}

}  // namespace

const TestCertificates& TestCertificates::get()
{
    static TempDir dir;
    static const TestCertificates certificates = [] {
        const auto& folder = dir.Path();
        MakeCa(folder, "test-ca");
        MakeCa(folder, "other-ca");
        Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 (folder / "server.key").string(), "-out", (folder / "server.csr").string(), "-subj", "/CN=localhost"});
        WriteFile(folder / "server.ext",
                  "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        Openssl({"x509", "-req", "-in", (folder / "server.csr").string(), "-CA", (folder / "test-ca.pem").string(),
                 "-CAkey", (folder / "test-ca.key").string(), "-CAcreateserial", "-out",
                 (folder / "server.pem").string(), "-days", "2", "-extfile", (folder / "server.ext").string()});
        return TestCertificates{folder / "test-ca.pem", folder / "other-ca.pem", folder / "server.pem",
                                folder / "server.key"};
    }();
    return certificates;
}

}  // namespace testsupport

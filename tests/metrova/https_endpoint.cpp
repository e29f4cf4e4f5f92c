#include "tests/metrova/https_endpoint.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace metrovatest {

namespace {

// The endpoint is on loopback: no proxy from the environment may stand
// between. Set before any test thread runs.
const bool kNoProxy = [] {
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    return true;
}();

void Openssl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = testsupport::RunCommand(argv);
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
    static testsupport::TempDir dir;
    static const TestCertificates certificates = [] {
        const auto& folder = dir.Path();
        MakeCa(folder, "test-ca");
        MakeCa(folder, "other-ca");
        Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 (folder / "server.key").string(), "-out", (folder / "server.csr").string(), "-subj", "/CN=localhost"});
        testsupport::WriteFile(folder / "server.ext",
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

HttpsEndpoint::HttpsEndpoint(Tls tls)
{
    (void)kNoProxy;
    const auto& certificates = TestCertificates::get();
    const std::string script = (testsupport::SourceFolder() / "tests" / "metrova" / "collect_endpoint.py").string();
    std::vector<std::string> argv{"python3",
                                  script,
                                  "--cert",
                                  certificates.serverCert.string(),
                                  "--key",
                                  certificates.serverKey.string(),
                                  "--record",
                                  (dir_ / "requests.jsonl").string(),
                                  "--tls",
                                  tls == Tls::Only12 ? "1.2" : tls == Tls::Only13 ? "1.3" : "any"};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    int error = ::posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start the endpoint");
    }
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("endpoint gave no port");
}

HttpsEndpoint::~HttpsEndpoint()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::vector<nlohmann::json> HttpsEndpoint::requests() const
{
    std::vector<nlohmann::json> result;
    std::ifstream in(dir_ / "requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) result.push_back(nlohmann::json::parse(line));
    }
    return result;
}

}  // namespace metrovatest

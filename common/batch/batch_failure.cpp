#include "common/batch/batch_failure.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "outside/transport/qunbclmorlet.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string PrinterAt(const BatchRunOutcome& outcome)
{
    const std::string host = outcome.address.find(':') != std::string::npos ? "[" + outcome.address + "]"
                                                                              : outcome.address;
    return "the printer at " + host + ":" + std::to_string(outcome.port);
}

std::string LinkFailureText(const BatchRunOutcome& outcome, int code)
{
    const std::string printer = PrinterAt(outcome);
    switch (code) {
    case QMORLET_E_CONNECT: return "no connection to " + printer + ": connection refused or host unreachable";
    case QMORLET_E_TIMEOUT:
        return "no answer from " + printer + " within " + std::to_string(outcome.answerSeconds) + " s";
    case QMORLET_E_IO: return "the connection to " + printer + " broke off";
    case QMORLET_E_BUSY: return printer + " is in use by someone else (it answered \"busy\")";
    case QMORLET_E_RESPONSE: return printer + " gave an answer that is no printer's answer";
    case QMORLET_E_DATA_TIMEOUT:
        return printer + " stopped taking or giving data for " + std::to_string(outcome.dataSeconds) + " s";
    default: return "the link to " + printer + " failed (transport code " + std::to_string(code) + ")";
    }
}

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

bool IsAddressLiteral(const std::string& address)
{
    in6_addr buffer{};
    return ::inet_pton(address.find(':') != std::string::npos ? AF_INET6 : AF_INET, address.c_str(), &buffer) == 1;
}

std::vector<std::string> BatchFailureLines(const BatchRunOutcome& outcome)
{
    std::vector<std::string> lines;
    const std::string head = outcome.operation + ": ";
    if (outcome.cancelSignal != 0) {
        lines.push_back(head + "cancelled by " + SignalName(outcome.cancelSignal) +
                        "; the result log says how far it got");
        if (!outcome.logProblem.empty()) lines.push_back(head + outcome.logProblem);
        return lines;
    }
    if (outcome.exitCode == 0) return lines;

    bool causeFound = false;
    if (!IsAddressLiteral(outcome.address)) {
        // The connection fails at once for a name: that it is a name is the
        // cause, not the refused connection that follows.
        lines.push_back(head + "printer name " + Quoted(outcome.address) +
                        " not resolved: -i takes an IPv4 or IPv6 address");
        causeFound = true;
    } else {
        if (outcome.boundSeconds != 0) {
            lines.push_back(head + "the printer did not let the operation finish within its bound of " +
                            std::to_string(outcome.boundSeconds) + " s (OperationTimeoutMs)");
            causeFound = true;
        }
        for (int code : outcome.linkFailures) {
            lines.push_back(head + LinkFailureText(outcome, code));
            causeFound = true;
        }
    }
    for (const std::string& problem : outcome.fileProblems) {
        lines.push_back(head + problem);
        causeFound = true;
    }
    if (!outcome.logProblem.empty()) {
        lines.push_back(head + outcome.logProblem);
        causeFound = true;
    }
    if (!causeFound) {
        lines.push_back(head + "failed (exit code " + std::to_string(outcome.exitCode) + ")" +
                        (outcome.detail.empty() ? std::string() : ": " + outcome.detail));
    }
    return lines;
}

std::string UnreadableFileProblem(const std::string& what, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read " + what + " " + Quoted(path) + ": " + ErrorText(errno);
    char byte = 0;
    const ssize_t read = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    if (read < 0) return "cannot read " + what + " " + Quoted(path) + ": " + ErrorText(error);
    return {};
}

std::string UnwritableFileProblem(const std::string& what, const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) return "cannot write " + what + " " + Quoted(path) + ": it is a folder";
    if (fs::exists(status)) {
        if (::access(path.c_str(), W_OK) != 0)
            return "cannot write " + what + " " + Quoted(path) + ": " + ErrorText(errno);
        return {};
    }
    const fs::path parent = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + what + " " + Quoted(path) + ": " + ErrorText(errno);
    return {};
}

uintmax_t ResultLogSize(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

bool FindSummaryDetail(const std::string& path, uintmax_t offset, const std::string& header,
                       const std::string& failureWord, const std::string& successWord, std::string* detail)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) return false;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // Another run may append to the same log: the block is the one this
    // run's command line heads.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i] != header) continue;
        const std::string& summary = lines[i + 1];
        for (const std::string& word : {failureWord, successWord}) {
            const std::string column = "," + word + ",";
            if (const size_t at = summary.find(column); at != std::string::npos) {
                *detail = summary.substr(at + column.size());
                return true;
            }
        }
        *detail = {};
        return true;
    }
    return false;
}

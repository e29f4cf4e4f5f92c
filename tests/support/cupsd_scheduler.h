#pragma once

// A CUPS scheduler (cupsd) started by a test on 127.0.0.1 at a free port
// with its own configuration, spool and state folders, never the machine's.
// Clients reach it through CUPS_SERVER (Server()); the tools run by Run()
// get it and a private HOME, so nothing lands in the user's lpoptions.
// Queues are made by lpadmin: from a generic PPD, raw, or driverless.
//
//   CupsdScheduler cups;
//   if (!CupsdScheduler::Program()) GTEST_SKIP() << "cupsd is not installed";
//   ASSERT_TRUE(cups.Started()) << cups.StartError();
//   ASSERT_TRUE(cups.AddQueue("Q", "Oxlen SC-T5100 Model Driver", "ipp://10.0.0.5/ipp/print"));

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace testsupport {

class CupsdScheduler {
public:
    CupsdScheduler();
    ~CupsdScheduler();
    CupsdScheduler(const CupsdScheduler&) = delete;
    CupsdScheduler& operator=(const CupsdScheduler&) = delete;

    static std::optional<std::string> Program();

    bool Started() const { return started_; }
    const std::string& StartError() const { return error_; }
    // "127.0.0.1:<port>", for CUPS_SERVER.
    std::string Server() const;
    int Port() const { return port_; }
    const std::filesystem::path& Home() const { return home_; }

    // Runs a CUPS tool (lpadmin, lpoptions, lpstat) against this scheduler.
    CommandResult Run(const std::vector<std::string>& argv) const;
    // A queue whose driver (make-and-model) is `makeAndModel`; the driver
    // option "MediaList" has the choices "Old" (default) and "New".
    bool AddQueue(const std::string& name, const std::string& makeAndModel, const std::string& deviceUri) const;
    // A queue that passes the data on untouched, without a driver.
    bool AddRawQueue(const std::string& name, const std::string& deviceUri) const;
    // A driverless queue, made as CUPS makes one for an IPP printer on the
    // network: from what the printer says of itself. The printer is a queue
    // of this scheduler ("<name>-printer", a generic PPD queue), so that it
    // stays on loopback.
    bool AddDriverlessQueue(const std::string& name) const;

private:
    TempDir folder_;
    std::filesystem::path home_;
    ChildProcess process_;
    int port_ = 0;
    bool started_ = false;
    std::string error_;
};

}  // namespace testsupport

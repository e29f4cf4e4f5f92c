#pragma once

// A test of one service library against a running printer simulator: the
// transport settings point at the simulator's port, and the library's waits
// go to a manual clock through its clock-setting export.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "src/shared/printer_connect_info.h"
#include "tests/support/sim_process.h"
#include "tests/ulvo/service_library.h"

namespace faketransport {

class SimLibraryTest : public ::testing::Test {
protected:
    // `clockSetter` names the library's export taking a platform::Clock*.
    SimLibraryTest(const char* libraryFile, const char* clockSetter, bool pty)
        : printer_(Link(pty)), library_(libraryFile), clockSetter_(clockSetter)
    {
    }

    static testsupport::SimOptions Link(bool pty)
    {
        testsupport::SimOptions options;
        options.pty = pty;
        return options;
    }

    void SetUp() override
    {
        ASSERT_TRUE(printer_.Started()) << printer_.StartError();
        settings_ = std::make_unique<testsupport::TransportSettingsScope>(printer_.Port());
        connect_ = printer_.Connect();
        Fn<void(platform::Clock*)>(clockSetter_.c_str())(&clock_);
    }
    void TearDown() override { Fn<void(platform::Clock*)>(clockSetter_.c_str())(nullptr); }

    template <class F>
    F* Fn(const char* name)
    {
        return library_.Fn<F>(name);
    }

    testsupport::SimProcess printer_;
    std::unique_ptr<testsupport::TransportSettingsScope> settings_;
    PrinterConnectInfo connect_{};
    platform::ManualClock clock_;
    ServiceLibrary library_;

private:
    std::string clockSetter_;
};

}  // namespace faketransport

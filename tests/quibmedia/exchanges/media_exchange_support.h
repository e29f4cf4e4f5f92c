#pragma once

// The media library loaded as the program loads it, against the scripted
// fake transport, with the library's clock replaced so that completion
// polls and retry pauses take no time.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/service_library.h"

namespace mediatest {

using faketransport::Answer;
using faketransport::Command;
using faketransport::Document;
using faketransport::Element;
using faketransport::Node;

inline Node Item(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes,
                 std::vector<Node> children)
{
    Node node(name, "");
    for (auto& [key, value] : attributes) node.Attribute(key, value);
    for (Node& child : children) node.Child(std::move(child));
    return node;
}

// A media status answer that reports the job just run as ended with
// `status`; it names the job by description only.
inline Answer Completed(const std::string& status)
{
    return faketransport::Ok({Item("ulvo:jobcompletion_info", {},
                                   {Element("ulvo:job_description", faketransport::kLatestJobDescription),
                                    Element("ulvo:jobcompletion_status", status)})});
}

// An answer that carries data and announces its size.
inline Answer WithData(const std::string& data)
{
    Document document = faketransport::Reply("OK", {Element("ulvo:datasize", std::to_string(data.size()))});
    document.appData = data;
    return faketransport::Respond(document);
}

class MediaExchangeTest : public ::testing::Test {
protected:
    MediaExchangeTest()
    {
        library_.Fn<decltype(MediaSetClockForTesting)>("MediaSetClockForTesting")(&clock_);
        connect_.portTypeWord = PORT_TYPE_IPV4;
        std::strcpy(connect_.address, "192.0.2.10");
    }
    ~MediaExchangeTest() override { library_.Fn<decltype(MediaSetClockForTesting)>("MediaSetClockForTesting")(nullptr); }

    template <class F>
    F* Fn(const char* name)
    {
        return library_.Fn<F>(name);
    }

    std::vector<Command> Sent(const std::string& operation) { return faketransport::SentOf(fake_, operation); }
    std::filesystem::path File(const std::string& name, const std::string& bytes)
    {
        testsupport::WriteFile(dir_.Path() / name, bytes);
        return dir_.Path() / name;
    }

    faketransport::FakeTransport fake_;
    faketransport::CapturedLog log_;
    platform::ManualClock clock_;
    faketransport::ServiceLibrary library_{"libqunbclMedia.so"};
    testsupport::TempDir dir_;
    PrinterConnectInfo connect_{};
};

#define MEDIA(name) Fn<decltype(::name)>(#name)

}  // namespace mediatest

#pragma once

// A service library loaded from the output folder as the program loads it,
// with its exports looked up by name.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_transport/fake_transport.h"

namespace faketransport {

class ServiceLibrary {
public:
    explicit ServiceLibrary(const std::string& fileName)
    {
        if (!library_.Load(testsupport::BinaryFolder() / fileName)) throw std::runtime_error(library_.Error());
    }

    // Throws when the library lacks the function.
    template <class F>
    F* Fn(const char* name)
    {
        auto* function = library_.Function<F>(name);
        if (function == nullptr) throw std::runtime_error(library_.Error());
        return function;
    }

private:
    platform::DynamicLibrary library_;
};

// The commands of one operation name that the fake received.
inline std::vector<Command> SentOf(FakeTransport& fake, const std::string& operation)
{
    std::vector<Command> found;
    for (const Command& command : fake.Commands()) {
        if (command.operation == operation) found.push_back(command);
    }
    return found;
}

}  // namespace faketransport

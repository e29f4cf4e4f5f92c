#pragma once

#include <string>

#include "metrova/metrova4i.h"

namespace Metrova {

// The SDK's own builder for the maps it keeps (the manager's user
// properties, a tracker's common parameters): every setter is open to it.
class SDKParameterBuilder : public HitBuilders::ParameterBuilder {
public:
    SDKParameterBuilder();
    ~SDKParameterBuilder() override;

    using DictionaryBuilder::set;
};

// Value texts as the builders store them.
std::string QuotedValue(std::string_view text);
std::string NumberValue(long long value);
// Fixed notation with six decimals, always with a "." whatever the locale.
std::string DoubleValue(double value);
std::string BooleanValue(bool value);

}  // namespace Metrova

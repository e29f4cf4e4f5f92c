#include "drvutl/command_line_analyzer.h"

namespace drvutl {

std::string CommandLineAnalyzer::GetPrinterName()
{
    std::string value;
    return FindOption("-p", &value) == kOptionFound ? value : std::string();
}

int CommandLineAnalyzer::FindOption(const std::string& option, std::string* value)
{
    if (value == nullptr) return kOptionNoValuePlace;
    int result = kOptionMissing;
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i] != option) continue;
        if (i + 1 < arguments_.size()) {
            *value = arguments_[i + 1];
            return kOptionFound;
        }
        result = kOptionLast;
    }
    return result;
}

}  // namespace drvutl

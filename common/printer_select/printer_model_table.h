#pragma once

// The printer models the program knows, by USB product id (four upper-case
// hexadecimal digits). A model sold under two product ids has two rows.

#include <span>
#include <string_view>

struct PrinterModelRow {
    std::string_view usbProductId;
    std::string_view modelName;
};

std::span<const PrinterModelRow> PrinterModelTable();

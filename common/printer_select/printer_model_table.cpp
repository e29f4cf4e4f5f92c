/*
 * Holds the fixed table that ties USB product ids to model names and lends it out as a read-only
 * view. Row order matters for models with several ids: "Oxlen WQ-6400" stands under 9B01 and 9B03,
 * and the first match gives 9B01.
 */
#include "common/printer_select/printer_model_table.h"

#include <array>

namespace {

// In the order the product ids were given; the first row of a model names
// its product id where only one is wanted.
constexpr std::array<PrinterModelRow, 41> kRows = {{
    {"9B01", "Oxlen WQ-6400"}, {"9B02", "Oxlen WQ-4400"},  {"9B03", "Oxlen WQ-6400"}, {"9B04", "Oxlen WQ-4400L"},
    {"9B05", "Oxlen WQ-7600"}, {"9B06", "Oxlen WQ-9600"},  {"9B07", "Oxlen WQ-5600"}, {"9B08", "Oxlen WT-3200"},
    {"9B09", "Oxlen WT-5200"}, {"9B0A", "Oxlen WT-7200"},  {"9B0B", "Oxlen WS-6100"}, {"9B0C", "Oxlen WS-8100"},
    {"9B0D", "Oxlen WS-8100D"}, {"9B0E", "Oxlen WS-4100"}, {"9B0F", "Oxlen WR-3000"}, {"9B10", "Oxlen WR-5000"},
    {"9B11", "Oxlen WR-5000L"}, {"9B12", "Oxlen WF-1000"}, {"9B13", "Oxlen WF-2000"}, {"9B14", "Oxlen WF-3000"},
    {"9B15", "Oxlen WQ-2400"}, {"9B16", "Oxlen WQ-3400"},  {"9B17", "Oxlen WQ-3400D"}, {"9B18", "Oxlen WT-3300"},
    {"9B19", "Oxlen WT-5300"}, {"9B1A", "Oxlen WT-7300"},  {"9B1B", "Oxlen WT-3300D"}, {"9B1C", "Oxlen WS-6200"},
    {"9B1D", "Oxlen WS-8200"}, {"9B1E", "Oxlen WS-4200"},  {"9B1F", "Oxlen WQ-6500"}, {"9B20", "Oxlen WQ-8500"},
    {"9B21", "Oxlen WQ-4500"}, {"9B22", "Oxlen WR-5100"},  {"9B23", "Oxlen WR-5100L"}, {"9B24", "Oxlen WF-2100"},
    {"9B25", "Oxlen WF-3100"}, {"9B26", "Oxlen WT-3400"},  {"9B27", "Oxlen WT-5400"}, {"9B28", "Oxlen WT-7400"},
    {"9B29", "Oxlen WQ-9600"},
}};

}  // namespace

std::span<const PrinterModelRow> PrinterModelTable()
{
    // The span and the texts in its rows refer to static storage, so callers may keep them. The
    // array size is fixed at 41; a new row needs that number raised too.
    return kRows;
}

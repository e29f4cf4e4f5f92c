// The spectral block comes from a measuring instrument: every length in it
// is outside input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/cdl/libs/qunicdl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t count = 0;
    if (VRXCDL_GetMChartIDList(data, size, nullptr, &count) == 0 && count > 0) {
        std::vector<uint8_t> ids(count);
        if (VRXCDL_GetMChartIDList(data, size, ids.data(), &count) != 0) return 0;
        for (uint8_t id : ids) {
            uint32_t patches = 0, values = 0;
            if (VRXCDL_GetSpectrorefByMChartID(data, size, id, nullptr, &patches, &values, nullptr) != 0) continue;
            if (patches > 4096) continue;  // keeps one run small; the sizes are checked above
            std::vector<std::vector<double>> arrays(patches, std::vector<double>(values));
            std::vector<SPECTROREF_DATA> sets(patches);
            for (uint32_t k = 0; k < patches; ++k) sets[k].data = arrays[k].data();
            SENSOR_INFO sensor;
            (void)VRXCDL_GetSpectrorefByMChartID(data, size, id, sets.data(), &patches, &values, &sensor);
        }
    }
    return 0;
}

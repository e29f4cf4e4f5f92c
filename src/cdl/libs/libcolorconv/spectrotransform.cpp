#include "src/cdl/libs/libcolorconv/spectrotransform.h"

#include <cmath>
#include <new>
#include <vector>

#include "src/cdl/libs/libcgats/c_cgats.h"
#include "src/cdl/libs/libcolorconv/cie_tables.h"
#include "src/cdl/libs/liblock/tracelog.h"

namespace cdl {

namespace {

double lab_f(double t)
{
    return t > 0.008856 ? std::pow(t, 0.3333333333333333) : 7.78 * t + 0.13793103448275862;
}

}  // namespace

void convert_xyz_to_lab(const double xyz[3], const double white[3], double lab[3])
{
    double ratio[3];
    for (int i = 0; i < 3; ++i) ratio[i] = xyz[i] / white[i] < 0 ? 0 : xyz[i] / white[i];
    const double yr = ratio[1];
    lab[0] = yr > 0.008856 ? 116.0 * std::pow(yr, 0.3333333333333333) - 16.0 : 903.29 * yr;
    lab[1] = 500.0 * (lab_f(ratio[0]) - lab_f(yr));
    lab[2] = 200.0 * (lab_f(yr) - lab_f(ratio[2]));
}

uint32_t spectr_trans(uint32_t light, const SPECTROREF_DATA& spectro, const double (*cmf)[4], spectr_mode mode,
                      double out[3])
{
    const int32_t n = spectrcount_per_line(spectro.start, spectro.end, spectro.step);
    std::vector<double> dlight, dcmf_x, dcmf_y, dcmf_z;
    try {
        dlight.resize(n);
        dcmf_x.resize(n);
        dcmf_y.resize(n);
        dcmf_z.resize(n);
    } catch (const std::bad_alloc&) {
        CDL_TRACE(trace_error, "Couldn't allocate memory.[dlight]");
        return VRXCDL_CONV_NO_MEMORY;
    }

    // Value i belongs to the wavelength start + i * step: its row of the
    // 5 nm tables is found from that wavelength, so any step that is a
    // multiple of 10 nm meets the right illuminant and observer values.
    for (int32_t i = 0; i < n; ++i) {
        const int wavelength = spectro.start + i * spectro.step;
        const int row = (wavelength - cie_first_nm) / cie_pitch_nm;
        dlight[i] = illuminant_table[row][light];  // set_lightdata
        dcmf_x[i] = cmf[row][1];                   // set_cmfdata
        dcmf_y[i] = cmf[row][2];
        dcmf_z[i] = cmf[row][3];
    }

    // The white comes from the same samples, so it follows the range.
    double sx = 0, sy = 0, sz = 0, x = 0, y = 0, z = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double r = spectro.data[i];
        sx += dlight[i] * dcmf_x[i];
        sy += dlight[i] * dcmf_y[i];
        sz += dlight[i] * dcmf_z[i];
        x += dlight[i] * r * dcmf_x[i];
        y += dlight[i] * r * dcmf_y[i];
        z += dlight[i] * r * dcmf_z[i];
    }
    const double k = 100.0 / sy;
    const double white[3] = {100.0 * sx / sy, 100.0, 100.0 * sz / sy};
    const double xyz[3] = {k * x, k * y, k * z};
    double lab[3];
    convert_xyz_to_lab(xyz, white, lab);
    const double* result = mode == spectr_mode::lab ? lab : xyz;
    for (int i = 0; i < 3; ++i) out[i] = result[i];
    return VRXCDL_CONV_OK;
}

}  // namespace cdl

// CGATS measurement files come from other programs and instruments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "src/cdl/libs/qunicdl.h"
#include "tests/fuzz/fuzz_scratch.h"

// The reader takes a path, so each input is first written to a scratch file. The two names are
// made once and reused by later runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzscratch::File("in.txt");
    static const std::string text = fuzzscratch::File("out.txt");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    void* cgats = VRXCDL_CreateCGATSInstance();
    // Only a file that was read without error goes on to the query and the text output.
    if (VRXCDL_ReadCGATS(cgats, path.c_str(), 63) == 0) {
        uint32_t count = 0;
        uint16_t perSet = 0;
        (void)VRXCDL_GetSpectroRef(cgats, nullptr, &count, &perSet);
        (void)VRXCDL_WriteText(cgats, text.c_str(), 0);
        std::remove(text.c_str());
    }
    // Reached whether or not the file could be read, so no instance is left behind between runs.
    VRXCDL_DeleteCGATSInstance(cgats);
    return 0;
}

// The media files a package or a printer brings: HMI (basic and extended
// record), HMN (both records) and the POP header, read through the XML
// binding as the media library reads them. Any bytes must give a result,
// and whatever a read fills must be released whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/quibmedia/hmi_basic_record.h"
#include "src/quibmedia/hmi_parser.h"
#include "src/quibmedia/hmi_sweeper.h"
#include "src/quibmedia/hmn_parser.h"
#include "src/quibmedia/pop_header_parser.h"
#include "src/xmlpxd/CXmlpxdWrapper.h"
#include "src/xmlpxd/binding_services.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

CXmlpxdWrapper* Xml()
{
    static CXmlpxdWrapper* xml = [] {
        xmlbinding::SetXmlLibraryForTesting(std::filesystem::path(TVL_XML_LIBRARY));
        auto* wrapper = new CXmlpxdWrapper();
        if (!wrapper->Initialize()) std::abort();
        return wrapper;
    }();
    return xml;
}

template <class Parser>
Parser Bound()
{
    Parser parser;
    parser.SetXmlpxd(Xml());
    return parser;
}

template <class Record>
Record* Zeroed()
{
    return static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

void ReadAll(const char* path)
{
    if (HMI_DATA* hmi = hmibasic::NewRecord()) {
        Bound<CHmiParser>().GetDataFromFile(path, hmi);
        hmibasic::Release(hmi);
    }
    if (auto* ex = Zeroed<HMI_DATA_EX>()) {
        Bound<CHmiParser>().GetDataFromFileEx(path, ex);
        CHmiSweeper().SweepHmiDataEx(ex);
        std::free(ex);
    }
    if (auto* hmn = Zeroed<HMN_DATA>()) {
        Bound<CHmnParser>().GetDataFromFile(path, hmn);
        hmn::FreeHmnData(hmn);
    }
    if (auto* hmn2 = Zeroed<HMN_DATA2>()) {
        Bound<CHmnParser>().GetDataFromFile2(path, hmn2);
        hmn::FreeHmnData2(hmn2);
    }
    if (auto* pop = Zeroed<POP_HEADER_DATA>()) {
        Bound<CPopHeaderParser>().Read(path, pop);
        popheader::FreePopHeaderData(pop);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    static const std::string path = fuzzscratch::File("in.xml");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    ReadAll(path.c_str());
    return 0;
}

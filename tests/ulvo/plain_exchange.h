#pragma once

// One bare command through a transport binding: an empty spec, no options.

#include "src/morlet/morlet_mng.h"

namespace faketransport {

struct Exchanged {
    int code = 0;
    cmdspec_t* documents = nullptr;
    uint32_t count = 0;
};

inline Exchanged PlainExchange(CMorletMng& morlet)
{
    TransportConnectData data{};
    cmdspec_t spec{};
    Exchanged result;
    result.code = morlet.SendCommand(&data, nullptr, 0, 0, 0, &spec, nullptr, 0, nullptr, &result.documents,
                                     &result.count, nullptr, 0);
    return result;
}

}  // namespace faketransport

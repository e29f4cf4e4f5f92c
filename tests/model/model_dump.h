#pragma once

#include <string>

#include "common/model/hmi_data.h"
#include "common/model/media_data_store.h"
#include "common/model/mini_pop.h"
#include "common/model/pop_header.h"

// Every member of a record, written out as text, so that two records can be
// compared member by member and a difference shows where it is.
namespace modeltest {

std::string Dump(const CPopHeader& header);
std::string Dump(const CHmiInfoBase& item);
std::string Dump(const CMiniPOP& miniPop);
std::string Dump(const CMediaDataStore& store);

}  // namespace modeltest

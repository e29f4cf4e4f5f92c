/*
 * Constructors take over the given path; the LUT file list starts empty.
 */
#include "common/model/lut_data.h"

#include <utility>

CLutData::CLutData(std::string path) : path_(std::move(path)) {}
CLutData::~CLutData() = default;

CIccData::CIccData(std::string path) : path_(std::move(path)) {}
CIccData::~CIccData() = default;

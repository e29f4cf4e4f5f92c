#pragma once

// Writes the demo media set of a description through the media library
// (libqunbclMedia.so, bound at run time as the program binds it): per model
// a simulator state folder whose media database holds the model's media,
// and the maker's media package.
//
//   <out>/<model>/                 the printer's state folder (start
//                                  tvl-printer-sim --state on a copy)
//   <out>/<model>/media/           pop_header.xml, mit_map.xml,
//                                  minipop/<key>.tar, calibration_info.xml
//   <out>/packages/<package file>  the maker's package (".am1x", type 3)
//   <out>/measurements/            chart-source.txt, chart-destination.txt:
//                                  the colour chart as an instrument
//                                  measured it, for the colour-matching
//                                  wizard (CGATS text with Lab data)
//
// Each run replaces what an earlier run wrote there.

#include <filesystem>
#include <string>

#include "sim/demo_media_description.h"

namespace demomedia {

struct WriterInput {
    std::filesystem::path templates;     // HMI and HMN templates
    std::filesystem::path defaultState;  // the simulator's default state folder
    std::filesystem::path libraryFolder; // where libqunbclMedia.so lies
    std::filesystem::path out;
};

// The type text of a media's MiniPOP archive on that model.
std::string MediaArchiveType(const Model& model);
// The type text of the model's maker's package.
std::string PackageType(const Model& model);
// The 16-bit sum of all bytes, as a POP header records it per media.
uint32_t MediaChecksum(const std::string& archiveBytes);

// false with `error` set when a file cannot be made; what was written stays.
bool WriteDemoMediaSet(const Description& description, const WriterInput& input, std::string& error);

}  // namespace demomedia

#pragma once

// The USB product id of the printer model a media package is made for, read
// from a private copy of the package so that the user's file is never
// touched. The simple add-media flow offers only printers of that id.

#include <cstdint>
#include <string>

// 0 with `productId` (four upper-case hexadecimal digits); 8 when the disk
// cannot hold the copy; 11 when the file is no usable package; 54 for any
// other failure. The work folder is gone when it returns.
int GetUsbProductID(const std::string& packagePath, std::string* productId);

// The rows of the formats table, one file each; jobs/FileFormats.cpp puts them in order.
#pragma once

#include "jobs/FileFormats.h"

namespace jobs::formats {

const DumpFormat& rawFormat();
const DumpFormat& mctFormat();
const DumpFormat& emlFormat();
const DumpFormat& proxmarkJsonFormat();
const DumpFormat& flipperFormat();

} // namespace jobs::formats

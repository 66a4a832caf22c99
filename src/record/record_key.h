// The record key of a fixed-width record (RecordKey, kRecordKeyTables): defined with the other
// pieces that the kernels share, in kernels/generic/scalar.h, and reached through record.h.
#pragma once

#include "record/record.h"

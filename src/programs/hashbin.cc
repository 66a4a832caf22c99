// hashbin6, hashbin10, hashbin20: put records of RecordWidth numbers into buckets 1..N. The build
// makes one program from this file for each record width.
#include "record/record_widths.h"
#include "tool/tool_main.h"

constexpr std::size_t RecordWidth = HASHBIN_RECORD_WIDTH;
static_assert(hashbin::IsRecordWidth(RecordWidth), "a program's width must be in the list");

int main(int argc, char** argv) { return hashbin::ToolMain(RecordWidth, argc, argv); }

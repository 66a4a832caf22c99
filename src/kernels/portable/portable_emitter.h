// The output lines made one record at a time, for the block parsers without an emitter of their
// own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/block_parser.h"
#include "record/record.h"
#include "record/record_key.h"

namespace hashbin {

template <std::size_t Width>
struct PortableEmitter {
  static char* Emit(const std::uint8_t* numbers, std::size_t lines, char* out,
                    const LineTexts& texts) {
    for (std::size_t i = 0; i < lines; ++i) {
      const std::uint8_t* record = numbers + i * Width;
      out = AppendOutputLine(out, record, Width, RecordKey<Width>(record), texts.bucket_count,
                             texts.bucket_texts);
    }
    return out;
  }
};

}  // namespace hashbin

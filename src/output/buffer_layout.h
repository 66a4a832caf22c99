// The one allocation of a run: the input buffer, the output's queue blocks and text block, and
// the text of every bucket, each placed once from the record width, the buffer size, the thread
// mode and N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/block_parser.h"
#include "output/block_writer.h"
#include "output/line_writer.h"
#include "record/record.h"

namespace hashbin {

struct BufferLayout {
  std::size_t width = 0;
  std::uint16_t bucket_count = 0;    // N: buckets 0 to N have a text
  std::size_t line_room = 0;         // the most one output line and its slack take
  std::size_t in_capacity = 0;       // the input buffer, at the start
  std::size_t text_capacity = 0;     // the block of text a write takes, at least a line's room
  std::size_t queue_blocks = 0;      // BlockWriter::kBlocks with a writer thread, else 1
  std::size_t queue_block_size = 0;  // each queue block, after the input buffer
  std::size_t text_offset = 0;       // the text block, after the queue blocks
  std::size_t bucket_texts_offset = 0;
  std::size_t size = 0;  // the whole allocation

  // `buffer_size` is the size asked for each of the input and output buffers; 0 gives the least
  // that works.
  static constexpr BufferLayout For(std::size_t width, std::size_t buffer_size, bool writer_thread,
                                    std::uint16_t bucket_count) {
    BufferLayout layout;
    layout.width = width;
    layout.bucket_count = bucket_count;
    layout.line_room = MaxRecordLine(width) + kRecordLineSlack;
    layout.in_capacity = buffer_size != 0 ? buffer_size : 1;
    layout.text_capacity = buffer_size > layout.line_room ? buffer_size : layout.line_room;
    layout.queue_blocks = writer_thread ? BlockWriter::kBlocks : 1;
    // A line's text and its header fit in the capacity's excess; records leave the numbers of the
    // spare records the emitter reads after them.
    layout.queue_block_size = layout.text_capacity + kSegmentHeaderSize + kEmitSpareRecords * width;
    layout.text_offset = layout.in_capacity + layout.queue_blocks * layout.queue_block_size;
    layout.bucket_texts_offset = layout.text_offset + layout.text_capacity;
    layout.size =
        layout.bucket_texts_offset + (static_cast<std::size_t>(bucket_count) + 1) * kBucketTextSize;
    return layout;
  }

  constexpr std::size_t queue_offset() const { return in_capacity; }
};

}  // namespace hashbin

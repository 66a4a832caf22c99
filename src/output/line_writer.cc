// Queued lines made into text and written a block at a time.
#include "output/line_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/error_codes.h"
#include "record/crc32.h"
#include "record/record.h"

namespace hashbin {

int WriteBlock(Platform& platform, FileHandle file, const char* data, std::size_t size,
               std::size_t& written) {
  written = 0;
  while (written < size) {
    const IoResult result = platform.Write(file, data + written, size - written);
    written += result.bytes;
    if (result.error != 0) return result.error;
    if (result.bytes == 0) return kWriteFault;
  }
  return 0;
}

LineWriter::LineWriter(Platform& platform, FileHandle file, char* text, std::size_t capacity,
                       std::size_t line_room, const RecordLines& records,
                       std::optional<std::uint64_t> owned_from)
    : platform_(platform),
      file_(file),
      text_(text),
      capacity_(capacity),
      line_room_(line_room),
      records_(records),
      whole_end_(owned_from) {}

int LineWriter::Take(const char* block, std::size_t length) {
  const char* p = block;
  const char* const end = block + length;
  while (p < end && failure_ == 0) {
    SegmentHeader header;
    std::memcpy(&header, p, kSegmentHeaderSize);
    p += kSegmentHeaderSize;
    if (header.kind == SegmentKind::kText) {
      TakeText(p, header.size);
      p += header.size;
    } else {
      TakeRecords(reinterpret_cast<const std::uint8_t*>(p), header.size);
      p += header.size * records_.width;
    }
  }
  return failure_;
}

int LineWriter::Flush() {
  if (failure_ == 0) {
    std::size_t written = 0;
    failure_ = WriteBlock(platform_, file_, text_, length_, written);
    if (failure_ != 0) {
      CutBackToWholeLines(written);
    } else if (whole_end_) {
      *whole_end_ += length_;
    }
    length_ = 0;
  }
  return failure_;
}

void LineWriter::CutBackToWholeLines(std::size_t written) {
  if (!whole_end_) return;
  // The block holds whole lines, each ended by LF.
  std::size_t whole = written;
  while (whole > 0 && text_[whole - 1] != '\n') --whole;
  if (whole == written) return;
  // The failed write is what the run reports, whether or not the cut succeeds.
  platform_.Truncate(file_, *whole_end_ + whole);
}

bool LineWriter::MakeRoomForALine() {
  if (capacity_ - length_ < line_room_) Flush();
  return failure_ == 0;
}

void LineWriter::TakeText(const char* text, std::size_t size) {
  if (!MakeRoomForALine()) return;
  std::memcpy(text_ + length_, text, size);
  length_ += size;
}

void LineWriter::TakeRecords(const std::uint8_t* numbers, std::size_t count) {
  const std::size_t width = records_.width;
  while (count > 0) {
    if (!MakeRoomForALine()) return;
    // Each line of a batch starts with a line's room left, as the rule asks, when the batch's
    // lines and the emitter's slack fit in what is left.
    const std::size_t room = capacity_ - length_;
    std::size_t lines = room < kEmitSlack ? 0 : std::min(count, (room - kEmitSlack) / line_room_);
    char* const out = text_ + length_;
    char* end;
    if (lines != 0) {
      end = records_.emit(numbers, lines, out, records_.texts);
    } else {
      // The last lines of a block: the emitter's stores would pass its end.
      lines = 1;
      end = AppendOutputLine(out, numbers, width,
                             CalcCRC32(numbers, static_cast<std::int32_t>(width)),
                             records_.texts.bucket_count, records_.texts.bucket_texts);
    }
    length_ = static_cast<std::size_t>(end - text_);
    numbers += lines * width;
    count -= lines;
  }
}

}  // namespace hashbin

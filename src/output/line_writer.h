// The making of the output's text from queued lines, and its writing in blocks: the same blocks
// whichever thread makes the lines, and whenever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernels/block_parser.h"
#include "platform/platform.h"

namespace hashbin {

// A queued block is a run of segments, each a header and its payload: a line's text, or the
// numbers of records whose lines are still to be made, Width bytes each.
enum class SegmentKind : std::uint32_t { kText, kRecords };
struct SegmentHeader {
  SegmentKind kind;
  std::uint32_t size;  // the text's bytes, or the records
};
inline constexpr std::size_t kSegmentHeaderSize = sizeof(SegmentHeader);

// How the lines of queued records are made.
struct RecordLines {
  EmitLinesFn emit = nullptr;  // null when no records are queued, only text
  std::size_t width = 0;
  LineTexts texts{};
};

// Writes `size` bytes, repeating short writes; returns 0 or the code of the failed write. What the
// system accepted before a failure stays written; `written` says how much that is.
int WriteBlock(Platform& platform, FileHandle file, const char* data, std::size_t size,
               std::size_t& written);

class LineWriter {
 public:
  // `text` holds `capacity` bytes, at least `line_room` (the most a line and its slack take).
  // `owned_from` is where the writes begin when the file's end is the run's own (see
  // Platform::OwnedFrom): a write failure that leaves part of a line there cuts it off.
  LineWriter(Platform& platform, FileHandle file, char* text, std::size_t capacity,
             std::size_t line_room, const RecordLines& records,
             std::optional<std::uint64_t> owned_from);

  // Adds the lines of a queued block's segments. The text goes to the system a block at a time:
  // whenever the next line might not fit, which is where a writer of each line straight into the
  // block would have written it. Returns the code of a write that failed, here or before; after
  // a failure nothing more is taken, so the file holds what the system accepted, cut back to its
  // last whole line where the file's end is the run's own.
  int Take(const char* block, std::size_t length);

  // Writes the text not yet written; returns the failure as Take does.
  int Flush();

  int failure() const { return failure_; }

 private:
  void TakeText(const char* text, std::size_t size);
  void TakeRecords(const std::uint8_t* numbers, std::size_t count);
  // Writes the block when a line might not fit in what is left of it; false after a failure.
  bool MakeRoomForALine();
  // After a failed write that the system took `written` bytes of: a file must not end inside a
  // line, where whoever reads it would take the part for a whole line.
  void CutBackToWholeLines(std::size_t written);

  Platform& platform_;
  FileHandle file_;
  char* text_;
  std::size_t capacity_;
  std::size_t line_room_;
  RecordLines records_;
  std::size_t length_ = 0;
  int failure_ = 0;
  // The file's size at the end of the whole blocks written, while its end is the run's own.
  std::optional<std::uint64_t> whole_end_;
};

}  // namespace hashbin

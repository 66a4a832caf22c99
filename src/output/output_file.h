// The buffered output: lines are queued, as text or as the records they are to be made of, and
// reach the system in blocks, at a terminal's line ends, on request and at the close;
// a writer thread may make and write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "output/block_writer.h"
#include "output/buffer_layout.h"
#include "output/line_writer.h"
#include "platform/platform.h"
#include "tool/io_state.h"

namespace hashbin {

class OutputFile {
 public:
  // `memory` is the run's allocation of `layout`. With `by_thread`, full queue blocks are handed
  // to a writer thread, unless none can be started or the layout has one block only.
  // `owned_from` is where the writes begin when the file's end is the run's own: a failed write
  // never leaves part of a line there.
  OutputFile(Platform& platform, FileHandle file, IoState& io, const BufferLayout& layout,
             char* memory, bool by_thread, const RecordLines& records, bool write_each_line,
             std::optional<std::uint64_t> owned_from);

  // Room for a line of at most `size` bytes (at most the capacity). Fill it, then hand the end
  // of what was written to Commit.
  char* Reserve(std::size_t size) {
    if (queue_size_ - length_ < kSegmentHeaderSize + size) HandOver();
    open_records_ = nullptr;
    return queue_ + length_ + kSegmentHeaderSize;
  }
  void Commit(char* end) {
    char* const segment = queue_ + length_;
    const auto size = static_cast<std::size_t>(end - segment) - kSegmentHeaderSize;
    WriteHeader(segment, {SegmentKind::kText, static_cast<std::uint32_t>(size)});
    length_ += kSegmentHeaderSize + size;
  }

  // Room for the numbers of up to `wanted` records whose lines are yet to be made, and at least
  // one. Fill some of it, then say how many records to CommitRecords.
  struct RecordRoom {
    std::uint8_t* numbers;
    std::size_t records;
  };
  RecordRoom ReserveRecords(std::size_t wanted);
  void CommitRecords(std::size_t records);

  bool writes_each_line() const { return write_each_line_; }

  // Called after each line's CR LF.
  void EndLine() {
    if (write_each_line_) WriteOut();
  }

  // Every line queued so far is written, or a write has failed; on a failure nothing more is
  // written, and a write failure not yet pending becomes pending.
  void WriteOut();

  // Writes out the lines and closes the file; when a write fails the file stays open.
  void Close();

  // A write has failed: what the system accepted before it is all that the file will hold.
  bool failed() const { return failure_ != 0; }

  // The code of a write that failed before the close, once every line queued is made and each
  // block that filled is written or has failed; 0 when none did. Such a failure is what a run of
  // one thread writing each block as it filled would have met first.
  int WriteFailure();

 private:
  static void WriteHeader(char* segment, SegmentHeader header);

  // Hands the queue block to the writer thread, or to the line writer when there is none. A
  // failed write becomes pending, here or at the first hand-over after the thread met it; the
  // lines not written are dropped and the file counts as failed from then on.
  void HandOver();
  void Fail(int error);
  std::size_t RecordsFitting() const;

  Platform& platform_;
  FileHandle file_;
  IoState& io_;
  LineWriter lines_;
  std::size_t width_;
  char* queue_;
  std::size_t queue_size_;
  std::size_t length_ = 0;
  char* open_records_ = nullptr;  // the records segment that more records may join
  bool write_each_line_;
  bool closing_ = false;
  int failure_ = 0;                    // the first failed write's code, as far as this thread knows
  std::optional<BlockWriter> writer_;  // last: its thread uses the members above
};

}  // namespace hashbin

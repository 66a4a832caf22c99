// The buffered output: text is gathered in a buffer and reaches the system in blocks, at a
// character device's line ends, on request and at the close; blocks may go by a writer thread.
#pragma once

#include <cstddef>
#include <optional>

#include "block_writer.h"
#include "io_state.h"
#include "platform.h"

namespace hashbin {

class OutputFile {
 public:
  // `buffer` holds `blocks` blocks of `capacity` bytes. With more than one, full blocks are
  // handed to a writer thread (BlockWriter::kBlocks are needed), unless none can be started.
  OutputFile(Platform& platform, FileHandle file, IoState& io, char* buffer, std::size_t capacity,
             std::size_t blocks, bool write_each_line);

  // Room for `size` more bytes (at most the capacity), handing over what the buffer holds first
  // when it has too little. Fill it, then hand the end of what was written to Commit.
  char* Reserve(std::size_t size) {
    if (capacity_ - length_ < size) HandOver();
    return buffer_ + length_;
  }
  void Commit(char* end) { length_ = static_cast<std::size_t>(end - buffer_); }

  // Where the next byte goes, and the end of the buffer, for writers that fill it in one go.
  char* position() const { return buffer_ + length_; }
  char* end() const { return buffer_ + capacity_; }
  bool writes_each_line() const { return write_each_line_; }

  // Called after each line's CR LF.
  void EndLine() {
    if (write_each_line_) WriteOut();
  }

  // Hands the buffer to the writer thread, or writes it out when there is none. A failed write
  // becomes pending, here or at the first hand-over after the thread met it; the unwritten bytes
  // are dropped and the file counts as failed from then on.
  void HandOver();

  // Every byte made so far is written, or a write has failed; on a failure nothing more is
  // written, and a write failure not yet pending becomes pending.
  void WriteOut();

  // Writes out the buffer and closes the file; when a write fails the file stays open.
  void Close();

  // A write has failed: what the system accepted before it is all that the file will hold.
  bool failed() const { return failure_ != 0; }

  // The code of a write that failed before the close, once every block handed over is written or
  // has failed; 0 when none did. Such a failure is what a run of one thread would have met first.
  int WriteFailure();

 private:
  void WriteBuffer();

  Platform& platform_;
  FileHandle file_;
  IoState& io_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool write_each_line_;
  bool closing_ = false;
  int failure_ = 0;  // the first failed write's code
  std::optional<BlockWriter> writer_;
};

}  // namespace hashbin

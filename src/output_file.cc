// Writing out the output buffer, by this thread or the writer thread.
#include "output_file.h"

#include <system_error>

namespace hashbin {

OutputFile::OutputFile(Platform& platform, FileHandle file, IoState& io, char* buffer,
                       std::size_t capacity, std::size_t blocks, bool write_each_line)
    : platform_(platform),
      file_(file),
      io_(io),
      buffer_(buffer),
      capacity_(capacity),
      write_each_line_(write_each_line) {
  if (blocks < BlockWriter::kBlocks || write_each_line) return;
  try {
    writer_.emplace(platform, file, buffer, capacity);
  } catch (const std::system_error&) {
    // Without a second thread the blocks are written by this one, as slower runs do.
  }
}

void OutputFile::WriteBuffer() {
  if (const int error = WriteBlock(platform_, file_, buffer_, length_)) {
    io_.pending = error;
    if (failure_ == 0) failure_ = error;
  }
  length_ = 0;
}

void OutputFile::HandOver() {
  if (!writer_) return WriteBuffer();
  if (failure_ == 0) failure_ = writer_->failure();
  if (failure_ != 0) {
    io_.pending = failure_;
    length_ = 0;
    return;
  }
  buffer_ = writer_->HandOver(length_);
  length_ = 0;
}

int OutputFile::WriteFailure() {
  if (writer_ && failure_ == 0) failure_ = writer_->Drain();
  return closing_ ? 0 : failure_;
}

void OutputFile::WriteOut() {
  if (const int failure = WriteFailure()) {
    io_.pending = failure;
    length_ = 0;
    return;
  }
  // The thread is idle now: this one can write the rest in its place.
  WriteBuffer();
}

void OutputFile::Close() {
  if (const int failure = WriteFailure()) {
    io_.pending = failure;
    return;
  }
  writer_.reset();
  // A failure from here on is the close's own.
  closing_ = true;
  WriteBuffer();
  if (failure_ != 0) return;
  if (const int error = platform_.Close(file_)) io_.pending = error;
}

}  // namespace hashbin

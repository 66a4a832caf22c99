// Queueing the output's lines and handing them to the line writer, on this thread or another.
#include "output/output_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace hashbin {

OutputFile::OutputFile(Platform& platform, FileHandle file, IoState& io, const BufferLayout& layout,
                       char* memory, bool by_thread, const RecordLines& records,
                       bool write_each_line, std::optional<std::uint64_t> owned_from)
    : platform_(platform),
      file_(file),
      io_(io),
      lines_(platform, file, memory + layout.text_offset, layout.text_capacity, layout.line_room,
             records, owned_from),
      width_(records.width),
      queue_(memory + layout.queue_offset()),
      queue_size_(layout.queue_block_size),
      write_each_line_(write_each_line) {
  if (!by_thread || layout.queue_blocks < BlockWriter::kBlocks || write_each_line) return;
  try {
    writer_.emplace(platform, lines_, queue_, queue_size_);
  } catch (const std::system_error&) {
    // Without a second thread the lines are made and written by this one, as slower runs do.
  }
}

void OutputFile::WriteHeader(char* segment, SegmentHeader header) {
  std::memcpy(segment, &header, kSegmentHeaderSize);
}

std::size_t OutputFile::RecordsFitting() const {
  const std::size_t header = open_records_ != nullptr ? 0 : kSegmentHeaderSize;
  const std::size_t spare = kEmitSpareRecords * width_;
  const std::size_t free = queue_size_ - length_;
  return free < header + spare ? 0 : (free - header - spare) / width_;
}

OutputFile::RecordRoom OutputFile::ReserveRecords(std::size_t wanted) {
  if (RecordsFitting() == 0) HandOver();
  const std::size_t fitting = RecordsFitting();
  if (open_records_ == nullptr) {
    open_records_ = queue_ + length_;
    WriteHeader(open_records_, {SegmentKind::kRecords, 0});
    length_ += kSegmentHeaderSize;
  }
  return {reinterpret_cast<std::uint8_t*>(queue_ + length_), std::min(wanted, fitting)};
}

void OutputFile::CommitRecords(std::size_t records) {
  SegmentHeader header;
  std::memcpy(&header, open_records_, kSegmentHeaderSize);
  header.size += static_cast<std::uint32_t>(records);
  WriteHeader(open_records_, header);
  length_ += records * width_;
  // The emitter reads the numbers of the spare records after the last: their values do not
  // matter, but they must be made.
  std::memset(queue_ + length_, 0, kEmitSpareRecords * width_);
}

void OutputFile::Fail(int error) {
  io_.pending = error;
  if (failure_ == 0) failure_ = error;
}

void OutputFile::HandOver() {
  open_records_ = nullptr;
  const std::size_t length = length_;
  length_ = 0;
  if (!writer_) {
    if (const int error = lines_.Take(queue_, length)) Fail(error);
    return;
  }
  if (failure_ == 0) failure_ = writer_->failure();
  if (failure_ != 0) return Fail(failure_);
  queue_ = writer_->HandOver(length);
}

int OutputFile::WriteFailure() {
  if (failure_ == 0) {
    // Every block that the lines queued so far filled is written now, as a run writing each
    // line straight into its block would have written it by now.
    open_records_ = nullptr;
    if (writer_) {
      queue_ = writer_->HandOver(length_);
      failure_ = writer_->Drain();
    } else {
      failure_ = lines_.Take(queue_, length_);
    }
    length_ = 0;
  }
  return closing_ ? 0 : failure_;
}

void OutputFile::WriteOut() {
  if (const int failure = WriteFailure()) return Fail(failure);
  // The thread is idle now: this one can write the rest in its place.
  if (const int error = lines_.Flush()) Fail(error);
}

void OutputFile::Close() {
  if (const int failure = WriteFailure()) return Fail(failure);
  writer_.reset();
  // A failure from here on is the close's own.
  closing_ = true;
  if (const int error = lines_.Flush()) return Fail(error);
  if (const int error = platform_.Close(file_)) io_.pending = error;
}

}  // namespace hashbin

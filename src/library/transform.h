// Input text that arrives in pieces, read by the tools' reader and made into the tools' output
// lines as soon as each line is certain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernels/block_parser.h"
#include "tool/io_state.h"

namespace hashbin {

class Transform {
 public:
  // Takes `size` bytes of output; false stops the transform.
  using Sink = bool (*)(void* context, const char* data, std::size_t size);

  enum class State { kOpen, kSucceeded, kFailed, kSinkFailed };

  // `width` 1..255, `n` 0..65535. `parser` null: the fastest block parser of this CPU. Throws
  // std::bad_alloc.
  Transform(std::size_t width, std::uint16_t n, Sink sink, void* context,
            const BlockParser* parser = nullptr);

  // Reads what `data` completes; keeps the rest for the next piece. Throws std::bad_alloc when
  // the rest cannot be kept, and the transform is then unchanged.
  State Push(const std::uint8_t* data, std::size_t size);
  // Reads to the end.
  State Finish();

  State state() const { return state_; }
  int failure_code() const { return failure_code_; }
  std::uint64_t failure_line_offset() const { return failure_line_offset_; }
  std::uint64_t input_bytes() const { return taken_; }
  std::uint64_t lines() const { return lines_; }

 private:
  // Reads the records the held bytes hold in full; with `final`, also the last one.
  void Read(bool final);
  void ReadSimpleLines();
  // One record by the full steps, from where the last piece left it; false when its end is not
  // held yet (only without `final`).
  bool ReadRecord(bool final);
  void Fail(int code);
  char* Room(std::size_t size);
  void FlushOutput();
  // Keeps the bytes from the current record on, for the next piece.
  void Keep();

  std::size_t width_;
  std::uint16_t n_;
  Sink sink_;
  void* context_;
  ParseLinesFn parse_ = nullptr;  // null for a width without block parsers
  ParseLinesFn portable_parse_ = nullptr;
  EmitLinesFn emit_ = nullptr;
  std::unique_ptr<char[]> bucket_texts_;
  LineTexts texts_{};

  // The bytes being read: the caller's piece, or the input kept from earlier pieces with the
  // piece added. base_[0] is input byte `base_offset_`; `pos_` is where the current record starts
  // and `resume_` where its reading goes on.
  const std::uint8_t* base_ = nullptr;
  std::size_t limit_ = 0;
  std::uint64_t base_offset_ = 0;
  std::size_t pos_ = 0;
  std::size_t resume_ = 0;
  std::vector<std::uint8_t> held_;  // the input not yet read through, between pieces
  std::uint64_t taken_ = 0;

  // The current record, read so far: its numbers, whether they are all in and the rest of its
  // line is being skipped, and the pending error of the reader.
  std::array<std::uint8_t, 255> numbers_{};
  std::size_t numbers_read_ = 0;
  bool skipping_line_ = false;
  IoState io_;
  std::uint64_t bad_line_offset_ = 0;
  bool first_record_ = true;

  // The records the block parsers take, with the spare records the emitters may read.
  std::unique_ptr<std::uint8_t[]> batch_numbers_;
  std::unique_ptr<char[]> out_;
  std::size_t out_size_ = 0;
  std::size_t out_capacity_ = 0;

  State state_ = State::kOpen;
  int failure_code_ = 0;
  std::uint64_t failure_line_offset_ = 0;
  std::uint64_t lines_ = 0;
};

}  // namespace hashbin

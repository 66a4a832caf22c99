// The buffered input: one character at a time with one of look-ahead, refilled one system read
// at a time, with the Ctrl-Z end mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "tool/io_state.h"

namespace hashbin {

constexpr int kEndOfInput = -1;
constexpr std::uint8_t kEndMark = 26;  // Ctrl-Z: the input ends at this byte, which stays unread

class InputFile {
 public:
  // `before_wait` runs before a read that would have to wait for more data, so that whatever the
  // run holds can reach its reader first. Only inputs that can make a read wait ask for it. When
  // it answers false (its write failed) nothing more is read: the input looks ended, as after a
  // failed read, and the run ends at its next check.
  InputFile(Platform& platform, FileHandle file, IoState& io, char* buffer, std::size_t capacity,
            bool may_wait, std::function<bool()> before_wait);

  // Reads the `size` bytes at `bytes`, from `pos` on, and no file: the input ends where they do.
  // The bytes must stay in place while they are read; View moves to other bytes, keeping the
  // reader's state, so that a caller holding input that arrives in pieces can read on.
  InputFile(IoState& io, const std::uint8_t* bytes, std::size_t size, std::size_t pos = 0);
  void View(const std::uint8_t* bytes, std::size_t size, std::size_t pos) {
    buffer_ = const_cast<std::uint8_t*>(bytes);  // a view is never refilled, so never written
    capacity_ = size;
    end_ = size;
    pos_ = pos;
  }

  // The next byte without consuming it, or kEndOfInput at the physical end, at an end mark and
  // after a failed read. A failed read is not final: the next Peek asks the system again.
  int Peek() {
    if (pos_ < end_) return buffer_[pos_] == kEndMark ? kEndOfInput : buffer_[pos_];
    return Refill();
  }
  void Advance() { ++pos_; }

  // The bytes already buffered, for readers that scan ahead; ConsumeTo moves past them.
  const std::uint8_t* cursor() const { return buffer_ + pos_; }
  const std::uint8_t* limit() const { return buffer_ + end_; }
  void ConsumeTo(const std::uint8_t* p) { pos_ = static_cast<std::size_t>(p - buffer_); }

  void SetError(int code) { io_.pending = code; }

  // The last refill failed: the end that Peek gave was no end of the data.
  bool read_failed() const { return read_failed_; }

  // The reader's mark for a token that a failed read cut short, until a blank follows it.
  bool token_cut() const { return token_cut_; }
  void set_token_cut(bool cut) { token_cut_ = cut; }

  // Closes the file; a failure becomes the pending error.
  void Close();

 private:
  int Refill();

  Platform* platform_;  // null for bytes in memory
  FileHandle file_;
  IoState& io_;
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_physical_end_ = false;
  bool read_failed_ = false;
  bool halted_ = false;  // a write before a wait failed: no read is started any more
  bool token_cut_ = false;
  bool may_wait_;
  std::function<bool()> before_wait_;
};

}  // namespace hashbin

// Refilling the input buffer.
#include "reader/input_file.h"

#include <utility>

namespace hashbin {

// The buffer is borrowed, not owned, and holds `capacity` bytes; every refill reads into it from
// offset 0.
InputFile::InputFile(Platform& platform, FileHandle file, IoState& io, char* buffer,
                     std::size_t capacity, bool may_wait, std::function<bool()> before_wait)
    : platform_(&platform),
      file_(file),
      io_(io),
      buffer_(reinterpret_cast<std::uint8_t*>(buffer)),
      capacity_(capacity),
      may_wait_(may_wait),
      before_wait_(std::move(before_wait)) {}

// Starting at the physical end means Refill never calls the null platform, and Close does nothing
// for a view.
InputFile::InputFile(IoState& io, const std::uint8_t* bytes, std::size_t size, std::size_t pos)
    : platform_(nullptr),
      file_{},
      io_(io),
      buffer_(nullptr),
      capacity_(0),
      at_physical_end_(true),
      may_wait_(false) {
  View(bytes, size, pos);
}

int InputFile::Refill() {
  if (at_physical_end_) return kEndOfInput;
  pos_ = 0;
  end_ = 0;
  // The callback runs only when a poll shows no data is ready. A false answer sets halted_, which
  // is never cleared, so no later refill reads again.
  if (!halted_ && may_wait_ && before_wait_ && platform_->ReadWouldWait(file_)) {
    halted_ = !before_wait_();
  }
  // A halt is reported like a failed read, so the reader treats the end as a cut token rather than
  // a real end.
  if (halted_) {
    read_failed_ = true;
    return kEndOfInput;
  }
  const IoResult result = platform_->Read(file_, reinterpret_cast<char*>(buffer_), capacity_);
  read_failed_ = result.error != 0;
  if (result.error != 0) {
    io_.pending = result.error;
    return kEndOfInput;
  }
  // Zero bytes means the physical end, which stays set; no later refill reads again.
  if (result.bytes == 0) {
    at_physical_end_ = true;
    return kEndOfInput;
  }
  end_ = result.bytes;
  // The result goes through Peek so that an end mark at the first byte still reads as the end.
  return Peek();
}

void InputFile::Close() {
  if (platform_ == nullptr) return;
  if (const int error = platform_->Close(file_)) io_.pending = error;
}

}  // namespace hashbin

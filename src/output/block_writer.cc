// The writer thread and its ring of blocks.
#include "output/block_writer.h"

namespace hashbin {

BlockWriter::BlockWriter(Platform& platform, LineWriter& lines, char* blocks, std::size_t capacity)
    : lines_(lines),
      blocks_(blocks),
      capacity_(capacity),
      thread_(platform.StartThread([this] { Run(); })) {}

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_over_.notify_one();
  thread_.join();
}

char* BlockWriter::HandOver(std::size_t length) {
  std::unique_lock lock(mutex_);
  lengths_[(head_ + queued_) % kBlocks] = length;
  ++queued_;
  handed_over_.notify_one();
  done_.wait(lock, [this] { return queued_ < kBlocks; });
  return blocks_ + (head_ + queued_) % kBlocks * capacity_;
}

int BlockWriter::Drain() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return queued_ == 0; });
  return failure_;
}

int BlockWriter::failure() {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void BlockWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_over_.wait(lock, [this] { return queued_ != 0 || stopping_; });
    if (queued_ == 0) return;
    const char* const block = blocks_ + head_ * capacity_;
    const std::size_t length = lengths_[head_];
    if (failure_ == 0) {
      // The block, and the line writer, are the thread's alone while a block is queued: the lock
      // is not needed to take it.
      lock.unlock();
      const int error = lines_.Take(block, length);
      lock.lock();
      failure_ = error;
    }
    head_ = (head_ + 1) % kBlocks;
    --queued_;
    done_.notify_one();
  }
}

}  // namespace hashbin

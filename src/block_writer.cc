// The writer thread and its ring of blocks.
#include "block_writer.h"

#include "io_state.h"

namespace hashbin {

// Writes until all `size` bytes are out, in as many calls as the platform needs; returns the
// platform's error, kWriteFault on a call that writes nothing (which would otherwise loop
// forever), or 0.
int WriteBlock(Platform& platform, FileHandle file, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const IoResult result = platform.Write(file, data + done, size - done);
    if (result.error != 0) return result.error;
    if (result.bytes == 0) return kWriteFault;
    done += result.bytes;
  }
  return 0;
}

BlockWriter::BlockWriter(Platform& platform, FileHandle file, char* blocks, std::size_t capacity)
    : platform_(platform),
      file_(file),
      blocks_(blocks),
      capacity_(capacity),
      thread_(platform.StartThread([this] { Run(); })) {}

// Run drains every queued block before it sees `stopping_`, so the join waits for all writes.
BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_over_.notify_one();
  thread_.join();
}

// Queues the filled block at slot (head_ + queued_) % kBlocks, waits for a free slot and returns
// the next block to fill. For example, with kBlocks 4, head_ 1 and queued_ 2: the length goes to
// slot 3, and block 0 comes back.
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
    // After a failure, blocks are still dequeued unwritten, so HandOver and Drain never wait
    // forever.
    if (failure_ == 0) {
      // The block is the thread's alone while it is queued: the lock is not needed to write it.
      lock.unlock();
      const int error = WriteBlock(platform_, file_, block, length);
      lock.lock();
      // Only a zero `failure_` is overwritten, so the first error stays.
      failure_ = error;
    }
    head_ = (head_ + 1) % kBlocks;
    --queued_;
    done_.notify_one();
  }
}

}  // namespace hashbin

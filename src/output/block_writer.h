// Queued output blocks taken by a second thread, which makes their lines and writes them, so that
// the making of the text and the system's copying of it overlap the reading and parsing.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "output/line_writer.h"
#include "platform/platform.h"

namespace hashbin {

class BlockWriter {
 public:
  // Four blocks: one being filled while up to three wait for or are in the system's write.
  static constexpr std::size_t kBlocks = 4;

  // `blocks` holds kBlocks blocks of `capacity` bytes each; the first is the caller's to fill.
  // The thread gives each block handed over to `lines`, which the caller must not touch unless
  // the thread is idle (after Drain). Throws std::system_error when no thread can be started.
  BlockWriter(Platform& platform, LineWriter& lines, char* blocks, std::size_t capacity);
  // Takes every block handed over (or drops it after a failure), then ends the thread.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Hands over the first `length` bytes of the block being filled and returns the next block to
  // fill, waiting until one is free. After a failure the blocks handed over are dropped untaken,
  // so that the file holds exactly what the system accepted before it.
  char* HandOver(std::size_t length);

  // Waits until every block handed over is taken or dropped, and returns the code of the write
  // that failed, or 0. The thread is idle then, until the next hand-over.
  int Drain();

  // The code of the write that failed so far, or 0; does not wait.
  int failure();

 private:
  void Run();

  LineWriter& lines_;
  char* blocks_;
  std::size_t capacity_;

  std::mutex mutex_;
  std::condition_variable handed_over_;  // a block was queued, or the thread is to end
  std::condition_variable done_;         // a block was taken or dropped
  // Guarded by mutex_: the queue is the `queued_` blocks from `head_` on, in the ring of kBlocks;
  // the one after them is being filled.
  std::array<std::size_t, kBlocks> lengths_{};
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  int failure_ = 0;
  bool stopping_ = false;

  std::thread thread_;  // last: it starts once everything it uses is made
};

}  // namespace hashbin

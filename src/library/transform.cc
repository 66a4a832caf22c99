// The transform: the tools' reader run over the input held so far, stopping before a record whose
// line has not ended yet, and going on from there with the next piece.
#include "library/transform.h"

#include <algorithm>
#include <cstring>

#include "kernels/kernel_choice.h"
#include "reader/input_file.h"
#include "reader/number_reader.h"
#include "record/crc32.h"
#include "record/record.h"
#include "record/record_widths.h"

namespace hashbin {
namespace {

// The lines the block parsers take at once, as in the tool.
constexpr std::size_t kBatch = 256;
constexpr std::size_t kMinOutput = 64 * 1024;

}  // namespace

Transform::Transform(std::size_t width, std::uint16_t n, Sink sink, void* context,
                     const BlockParser* parser)
    : width_(width), n_(n), sink_(sink), context_(context) {
  // A bucket is 1..N, and 1 for N = 0 too.
  const std::size_t buckets = std::max<std::size_t>(n, 1) + 1;
  bucket_texts_ = std::make_unique<char[]>(buckets * kBucketTextSize);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    MakeBucketText(&bucket_texts_[bucket * kBucketTextSize], static_cast<std::uint16_t>(bucket));
  }
  texts_ = {n, bucket_texts_.get()};
  out_capacity_ = std::max(kMinOutput, MaxRecordLine(width) + kRecordLineSlack);
  if (IsRecordWidth(width)) {
    // The tools' choice for this CPU and width; a library reads no environment variable.
    if (parser == nullptr) parser = ChooseBlockParser(width, {}).parser;
    const BlockParser& chosen = parser != nullptr ? *parser : kPortableBlockParser;
    const std::size_t index = RecordWidthIndex(width);
    parse_ = chosen.parse[index];
    emit_ = chosen.emit[index];
    portable_parse_ = kPortableBlockParser.parse[index];
    batch_numbers_ = std::make_unique<std::uint8_t[]>((kBatch + kEmitSpareRecords) * width);
    out_capacity_ = std::max(out_capacity_, kBatch * MaxRecordLine(width) + kEmitSlack);
  }
  out_ = std::make_unique<char[]>(out_capacity_);
}

Transform::State Transform::Push(const std::uint8_t* data, std::size_t size) {
  if (state_ != State::kOpen || size == 0) return state_;
  if (held_.empty()) {
    // Nothing is left over: the piece is read where it is, and only its unread end is kept.
    base_ = data;
    limit_ = size;
    pos_ = resume_ = 0;
  } else {
    held_.insert(held_.end(), data, data + size);
    base_ = held_.data();
    limit_ = held_.size();
  }
  taken_ += size;
  Read(false);
  Keep();
  FlushOutput();
  return state_;
}

Transform::State Transform::Finish() {
  if (state_ != State::kOpen) return state_;
  base_ = held_.data();
  limit_ = held_.size();
  Read(true);
  FlushOutput();
  held_.clear();
  return state_;
}

void Transform::Keep() {
  if (state_ != State::kOpen) {
    held_.clear();
    return;
  }
  if (base_ == held_.data()) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos_));
  } else {
    // Copied before anything changes, so that a failure to keep them leaves the transform as it
    // was.
    std::vector<std::uint8_t> rest(base_ + pos_, base_ + limit_);
    held_.swap(rest);
  }
  base_offset_ += pos_;
  resume_ -= pos_;
  pos_ = 0;
  base_ = held_.data();
  limit_ = held_.size();
}

void Transform::Read(bool final) {
  while (state_ == State::kOpen) {
    if (numbers_read_ == 0 && !skipping_line_) {
      // The tool's end test, which comes after every record but not before the first.
      if (pos_ == limit_) {
        if (!final) return;
        if (!first_record_) {
          state_ = State::kSucceeded;
          return;
        }
      } else if (!first_record_ && base_[pos_] == kEndMark) {
        state_ = State::kSucceeded;
        return;
      }
      if (parse_ != nullptr) {
        ReadSimpleLines();
        if (state_ != State::kOpen) return;
      }
    }
    if (!ReadRecord(final)) return;
  }
}

void Transform::ReadSimpleLines() {
  const std::uint8_t* in = base_ + pos_;
  const std::uint8_t* const in_end = base_ + limit_;
  for (;;) {
    ParsedLines parsed = parse_(in, in_end, batch_numbers_.get(), kBatch);
    if (parsed.lines == 0 && parse_ != portable_parse_) {
      parsed = portable_parse_(in, in_end, batch_numbers_.get(), 1);
    }
    if (parsed.lines == 0) break;
    char* const out = Room(parsed.lines * MaxRecordLine(width_) + kEmitSlack);
    out_size_ = static_cast<std::size_t>(emit_(batch_numbers_.get(), parsed.lines, out, texts_) -
                                         out_.get());
    lines_ += parsed.lines;
    first_record_ = false;
    in = parsed.next;
    if (state_ != State::kOpen) break;
  }
  pos_ = resume_ = static_cast<std::size_t>(in - base_);
}

bool Transform::ReadRecord(bool final) {
  InputFile in(io_, base_, limit_, resume_);
  const auto at = [&in, this] { return static_cast<std::size_t>(in.cursor() - base_); };
  if (!skipping_line_) {
    for (; numbers_read_ < width_; ++numbers_read_) {
      const std::size_t before = at();
      const int pending_before = io_.pending;
      const std::int32_t value = ReadNumber(in);
      if (!final && at() == limit_) {
        // The number may go on in the next piece: it is read again then. The blanks before it
        // need no second reading.
        io_.pending = pending_before;
        std::size_t blanks = before;
        while (blanks < limit_ && IsBlank(base_[blanks]) && base_[blanks] != kEndMark) ++blanks;
        resume_ = blanks == limit_ ? limit_ : before;
        return false;
      }
      if (pending_before == 0 && io_.pending != 0) {
        // The line of the bad token starts after the last LF before it; the record starts a
        // line.
        std::size_t line = at();
        while (line > pos_ && base_[line - 1] != '\n') --line;
        bad_line_offset_ = base_offset_ + line;
      }
      numbers_[numbers_read_] = static_cast<std::uint8_t>(value);
    }
    skipping_line_ = true;
    resume_ = at();
  }
  const std::size_t before = at();
  NextLine(in);
  const std::size_t after = at();
  if (!final && after == limit_ && !(after > before && base_[after - 1] == '\n')) {
    // The line goes on in the next piece; skipping it needs nothing of what is skipped.
    resume_ = limit_;
    return false;
  }
  numbers_read_ = 0;
  skipping_line_ = false;
  pos_ = resume_ = after;
  if (io_.pending != 0) {
    Fail(io_.pending);
    return false;
  }
  const std::uint32_t key = CalcCRC32(numbers_.data(), static_cast<std::int32_t>(width_));
  char* const out = Room(MaxRecordLine(width_) + kRecordLineSlack);
  out_size_ = static_cast<std::size_t>(
      AppendOutputLine(out, numbers_.data(), width_, key, n_, bucket_texts_.get()) - out_.get());
  ++lines_;
  first_record_ = false;
  return state_ == State::kOpen;
}

void Transform::Fail(int code) {
  state_ = State::kFailed;
  failure_code_ = code;
  failure_line_offset_ = bad_line_offset_;
}

char* Transform::Room(std::size_t size) {
  if (out_capacity_ - out_size_ < size) FlushOutput();
  return out_.get() + out_size_;
}

void Transform::FlushOutput() {
  if (out_size_ != 0 && state_ != State::kSinkFailed) {
    if (!sink_(context_, out_.get(), out_size_)) state_ = State::kSinkFailed;
  }
  out_size_ = 0;
}

}  // namespace hashbin

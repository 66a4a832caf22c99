// The C interface of the library over the tools' own record, reader and kernel code.
#include "hashbin.h"

#include <cstring>
#include <new>

#include "library/batch.h"
#include "library/transform.h"
#include "record/crc32.h"
#include "record/record.h"
#include "tool/failure_report.h"
#include "tool/io_state.h"

namespace {

constexpr std::size_t kMaxWidth = 255;
// N reaches the library as uint32_t and is cast to uint16_t only after this check, so 65535 is the
// largest N the cast keeps whole.
constexpr std::uint32_t kMaxN = 65535;

// A width of 0 is refused, as is any above 255, which also keeps the int32 cast in KeyOf exact.
bool ValidWidth(std::size_t width) { return width >= 1 && width <= kMaxWidth; }

std::uint32_t KeyOf(const std::uint8_t* numbers, std::size_t width) {
  return hashbin::CalcCRC32(numbers, static_cast<std::int32_t>(width));
}

}  // namespace

// Members are built in declaration order, so sink and context are set before `transform` is built
// with Deliver and this handle as its context; all output of the Transform reaches the caller's
// sink through Deliver.
struct hashbin_transform {
  hashbin_transform(std::size_t width, std::uint16_t n, hashbin_sink sink_fn, void* sink_context)
      : sink(sink_fn), context(sink_context), transform(width, n, &Deliver, this) {}

  // The caller's sink reports success with 0; any other value makes Deliver return false, which
  // the Transform's flush turns into kSinkFailed.
  static bool Deliver(void* self, const char* data, std::size_t size) {
    auto* const t = static_cast<hashbin_transform*>(self);
    return t->sink(t->context, data, size) == 0;
  }

  // An open transform and a succeeded one both report OK; a value outside the four states gives
  // HASHBIN_ERROR_STATE.
  int Status(hashbin::Transform::State state) const {
    switch (state) {
      case hashbin::Transform::State::kOpen:
      case hashbin::Transform::State::kSucceeded:
        return HASHBIN_OK;
      case hashbin::Transform::State::kFailed:
        return HASHBIN_ERROR_INPUT;
      case hashbin::Transform::State::kSinkFailed:
        return HASHBIN_ERROR_SINK;
    }
    return HASHBIN_ERROR_STATE;
  }

  hashbin_sink sink;
  void* context;
  hashbin::Transform transform;
  mutable hashbin::ReportText message;  // the failure's text, made when asked for
  bool finished = false;
  bool broken = false;  // memory ran out halfway through a piece: nothing more can be trusted
};

extern "C" {

const char* hashbin_version(void) { return HASHBIN_LIBRARY_VERSION; }

const char* hashbin_status_text(int status) {
  switch (status) {
    case HASHBIN_OK:
      return "success";
    case HASHBIN_ERROR_ARGUMENT:
      return "invalid argument: a null pointer, a width outside 1..255 or an N above 65535";
    case HASHBIN_ERROR_NO_MEMORY:
      return "out of memory";
    case HASHBIN_ERROR_SPACE:
      return "output buffer too small";
    case HASHBIN_ERROR_INPUT:
      return "the input is not what the tools read";
    case HASHBIN_ERROR_SINK:
      return "the output sink failed";
    case HASHBIN_ERROR_STATE:
      return "the transform takes no more input";
    default:
      return "unknown status";
  }
}

int hashbin_key(const uint8_t* numbers, size_t width, uint32_t* key) {
  if (numbers == nullptr || key == nullptr || !ValidWidth(width)) return HASHBIN_ERROR_ARGUMENT;
  *key = KeyOf(numbers, width);
  return HASHBIN_OK;
}

// No numbers are read here, so there is no width to check; N = 0 is accepted and handed to
// BucketOf as it is.
int hashbin_bucket_of_key(uint32_t key, uint32_t n, uint16_t* bucket) {
  if (bucket == nullptr || n > kMaxN) return HASHBIN_ERROR_ARGUMENT;
  *bucket = hashbin::BucketOf(key, static_cast<std::uint16_t>(n));
  return HASHBIN_OK;
}

int hashbin_bucket(const uint8_t* numbers, size_t width, uint32_t n, uint16_t* bucket) {
  if (numbers == nullptr || bucket == nullptr || !ValidWidth(width) || n > kMaxN) {
    return HASHBIN_ERROR_ARGUMENT;
  }
  *bucket = hashbin::BucketOf(KeyOf(numbers, width), static_cast<std::uint16_t>(n));
  return HASHBIN_OK;
}

int hashbin_line(const uint8_t* numbers, size_t width, uint32_t n, char* out, size_t out_size,
                 size_t* length) {
  if (numbers == nullptr || length == nullptr || !ValidWidth(width) || n > kMaxN) {
    return HASHBIN_ERROR_ARGUMENT;
  }
  // The line writer stores a few bytes past the line's end, so it writes here first.
  char line[hashbin::MaxRecordLine(kMaxWidth) + hashbin::kRecordLineSlack + 8];
  const char* const end = hashbin::AppendRecordLine(
      line, numbers, width,
      hashbin::BucketOf(KeyOf(numbers, width), static_cast<std::uint16_t>(n)));
  *length = static_cast<std::size_t>(end - line);
  // *length is set before this test, so a null `out` or too small `out_size` still reports the
  // line's length: a 40-byte line with out_size 32 returns HASHBIN_ERROR_SPACE with *length 40.
  if (out == nullptr || out_size < *length) return HASHBIN_ERROR_SPACE;
  std::memcpy(out, line, *length);
  return HASHBIN_OK;
}

int hashbin_keys(const uint8_t* records, size_t count, size_t width, uint32_t* keys) {
  if (!ValidWidth(width)) return HASHBIN_ERROR_ARGUMENT;
  // Width is checked before count, so a bad width fails even with no records; with count 0 the
  // pointers may be null and nothing is written.
  if (count == 0) return HASHBIN_OK;
  if (records == nullptr || keys == nullptr) return HASHBIN_ERROR_ARGUMENT;
  // The kernel is chosen once per process and shared by every batch call.
  hashbin::BatchKeys(hashbin::FastestBatchKernel(), records, count, width, keys);
  return HASHBIN_OK;
}

int hashbin_buckets(const uint8_t* records, size_t count, size_t width, uint32_t n,
                    uint16_t* buckets) {
  if (!ValidWidth(width) || n > kMaxN) return HASHBIN_ERROR_ARGUMENT;
  if (count == 0) return HASHBIN_OK;
  if (records == nullptr || buckets == nullptr) return HASHBIN_ERROR_ARGUMENT;
  hashbin::BatchBuckets(hashbin::FastestBatchKernel(), records, count, width,
                        static_cast<std::uint16_t>(n), buckets);
  return HASHBIN_OK;
}

const char* hashbin_kernel(void) { return hashbin::FastestBatchKernel().name.data(); }

int hashbin_transform_create(size_t width, uint32_t n, hashbin_sink sink, void* context,
                             hashbin_transform** transform) {
  // *transform is cleared before the other checks, so a failing create leaves it null; an
  // allocation failure becomes HASHBIN_ERROR_NO_MEMORY.
  if (transform == nullptr) return HASHBIN_ERROR_ARGUMENT;
  *transform = nullptr;
  if (sink == nullptr || !ValidWidth(width) || n > kMaxN) return HASHBIN_ERROR_ARGUMENT;
  try {
    *transform = new hashbin_transform(width, static_cast<std::uint16_t>(n), sink, context);
  } catch (const std::bad_alloc&) {
    return HASHBIN_ERROR_NO_MEMORY;
  }
  return HASHBIN_OK;
}

int hashbin_transform_push(hashbin_transform* transform, const void* data, size_t size) {
  // A null `data` is accepted with size 0, which Push answers with the current state.
  if (transform == nullptr || (data == nullptr && size != 0)) return HASHBIN_ERROR_ARGUMENT;
  if (transform->finished || transform->broken) return HASHBIN_ERROR_STATE;
  try {
    return transform->Status(
        transform->transform.Push(static_cast<const std::uint8_t*>(data), size));
  } catch (const std::bad_alloc&) {
    // Once marked broken, the handle answers every later push and finish with HASHBIN_ERROR_STATE.
    transform->broken = true;
    return HASHBIN_ERROR_NO_MEMORY;
  }
}

int hashbin_transform_finish(hashbin_transform* transform) {
  if (transform == nullptr) return HASHBIN_ERROR_ARGUMENT;
  if (transform->finished || transform->broken) return HASHBIN_ERROR_STATE;
  // finished is set before Finish runs, so a second finish, or a push after it, returns
  // HASHBIN_ERROR_STATE whatever Finish returned.
  transform->finished = true;
  return transform->Status(transform->transform.Finish());
}

int hashbin_transform_failure(const hashbin_transform* transform, int* code, const char** message,
                              uint32_t* location, uint64_t* line_offset) {
  if (transform == nullptr) return HASHBIN_ERROR_ARGUMENT;
  // Only failed input has a failure to report; an open, succeeded or sink-failed transform gives
  // HASHBIN_ERROR_STATE.
  if (transform->transform.state() != hashbin::Transform::State::kFailed) {
    return HASHBIN_ERROR_STATE;
  }
  const int failure = transform->transform.failure_code();
  if (code != nullptr) *code = failure;
  // The text is rebuilt from the code on each call into the handle's own buffer, which is why that
  // field is mutable; any out-pointer may be null to skip it.
  if (message != nullptr) {
    transform->message.size = 0;
    hashbin::AppendIoErrorText(transform->message, failure);
    transform->message.Append({"", 1});  // a C string
    *message = transform->message.data;
  }
  // Every input failure is reported at the record-reading site.
  if (location != nullptr)
    *location = static_cast<std::uint32_t>(hashbin::FailureSite::kReadRecord);
  if (line_offset != nullptr) *line_offset = transform->transform.failure_line_offset();
  return HASHBIN_OK;
}

int hashbin_transform_progress(const hashbin_transform* transform, uint64_t* input_bytes,
                               uint64_t* lines) {
  // Progress can be read in any state, including after a failure or finish.
  if (transform == nullptr) return HASHBIN_ERROR_ARGUMENT;
  if (input_bytes != nullptr) *input_bytes = transform->transform.input_bytes();
  if (lines != nullptr) *lines = transform->transform.lines();
  return HASHBIN_OK;
}

// A null handle is a no-op, as delete allows.
void hashbin_transform_destroy(hashbin_transform* transform) { delete transform; }

}  // extern "C"

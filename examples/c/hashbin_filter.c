/* A filter over libhashbin: reads records from standard input and writes the lines that the tool
 * of the same width writes, then one record's key and bucket to standard error.
 * usage: hashbin_filter WIDTH N < input > output */
#include <hashbin.h>
#include <stdio.h>
#include <stdlib.h>

static int write_out(void* context, const char* data, size_t size) {
  return fwrite(data, 1, size, (FILE*)context) == size ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s WIDTH N < input > output\n", argv[0]);
    return 2;
  }
  const size_t width = (size_t)strtoul(argv[1], NULL, 10);
  const uint32_t n = (uint32_t)strtoul(argv[2], NULL, 10);

  hashbin_transform* transform = NULL;
  int status = hashbin_transform_create(width, n, write_out, stdout, &transform);
  if (status != HASHBIN_OK) {
    fprintf(stderr, "%s\n", hashbin_status_text(status));
    return 2;
  }
  char piece[65536];
  size_t got;
  while (status == HASHBIN_OK && (got = fread(piece, 1, sizeof piece, stdin)) > 0) {
    status = hashbin_transform_push(transform, piece, got);
  }
  if (status == HASHBIN_OK) status = hashbin_transform_finish(transform);
  if (status == HASHBIN_ERROR_INPUT) {
    int code;
    const char* message;
    uint64_t offset;
    hashbin_transform_failure(transform, &code, &message, NULL, &offset);
    fprintf(stderr, "%s (%d) in the line at byte %llu\n", message, code,
            (unsigned long long)offset);
  } else if (status != HASHBIN_OK) {
    fprintf(stderr, "%s\n", hashbin_status_text(status));
  }
  hashbin_transform_destroy(transform);

  const uint8_t record[6] = {1, 2, 3, 4, 5, 6};
  uint32_t key;
  uint16_t bucket;
  hashbin_key(record, 6, &key);
  hashbin_bucket(record, 6, 40000, &bucket);
  fprintf(stderr, "libhashbin %s: key %08X, bucket %u of 40000\n", hashbin_version(), (unsigned)key,
          (unsigned)bucket);
  return status == HASHBIN_OK ? 0 : 1;
}

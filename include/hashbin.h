/* libhashbin: the record keys, buckets and output lines of the hashbin tools, as a C library. */
#ifndef HASHBIN_H
#define HASHBIN_H

#include <stddef.h>
#include <stdint.h>

/* HASHBIN_API marks the library's interface; everything else in it is hidden. A program that links
 * the static library on Windows defines HASHBIN_STATIC before including this header. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(HASHBIN_STATIC)
#define HASHBIN_API
#elif defined(HASHBIN_BUILDING_LIBRARY)
#define HASHBIN_API __declspec(dllexport)
#else
#define HASHBIN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define HASHBIN_API __attribute__((visibility("default")))
#else
#define HASHBIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the interface; the major one is in the shared library's name (libhashbin.so.1). */
#define HASHBIN_VERSION_MAJOR 1
#define HASHBIN_VERSION_MINOR 0
#define HASHBIN_VERSION_PATCH 0

/* The status every call that can fail returns. Nothing in the library aborts, exits or prints. */
#define HASHBIN_OK 0
/* A null pointer where data is needed, a width outside 1..255 or an N above 65535. */
#define HASHBIN_ERROR_ARGUMENT (-1)
/* Memory could not be obtained (creating a transform, or holding input it has not yet used). */
#define HASHBIN_ERROR_NO_MEMORY (-2)
/* The output buffer of hashbin_line is too small; the length needed is stored all the same. */
#define HASHBIN_ERROR_SPACE (-3)
/* The input failed the tools' reader: hashbin_transform_failure says how and where. */
#define HASHBIN_ERROR_INPUT (-4)
/* The transform's sink returned non-zero; the transform takes no more input. */
#define HASHBIN_ERROR_SINK (-5)
/* The transform has finished or failed and takes no more input. */
#define HASHBIN_ERROR_STATE (-6)

/* The longest output line of a record of `width` numbers, CR LF included: the numbers as
 * two-character texts with blanks between them, " / ", up to five digits and CR LF. */
#define HASHBIN_LINE_MAX(width) (3 * (size_t)(width) + 9)

/* The library's version as "MAJOR.MINOR.PATCH"; a static string. */
HASHBIN_API const char* hashbin_version(void);

/* A short reason for a status, such as "argument out of range"; a static string. */
HASHBIN_API const char* hashbin_status_text(int status);

/* ---- One record: `width` numbers (1..255), one byte each, as the tools store them (the low 8
 * bits of the number read). ---- */

/* The record key: never 0. */
HASHBIN_API int hashbin_key(const uint8_t* numbers, size_t width, uint32_t* key);

/* The bucket of a record key for `n` buckets: 1..n for n from 1 to 65535. The tools take n from 2
 * on; n = 0 and n = 1 both give bucket 1 for every key. */
HASHBIN_API int hashbin_bucket_of_key(uint32_t key, uint32_t n, uint16_t* bucket);

/* The bucket of a record for `n` buckets (0..65535, as hashbin_bucket_of_key). */
HASHBIN_API int hashbin_bucket(const uint8_t* numbers, size_t width, uint32_t n, uint16_t* bucket);

/* The record's output line, exactly as the tools write it: "01 02 03 04 05 06 / 33" CR LF. A
 * number of 100 or more shows as "??". Writes the line, which holds no NUL, to `out` and its
 * length to `*length`; `out_size` of HASHBIN_LINE_MAX(width) is always enough. */
HASHBIN_API int hashbin_line(const uint8_t* numbers, size_t width, uint32_t n, char* out,
                             size_t out_size, size_t* length);

/* ---- Many records: `count` records of `width` numbers laid back to back. Computed by the
 * fastest code this CPU runs; the same values as the one-record calls. count = 0 does nothing
 * (and the pointers may then be null). ---- */

HASHBIN_API int hashbin_keys(const uint8_t* records, size_t count, size_t width, uint32_t* keys);

HASHBIN_API int hashbin_buckets(const uint8_t* records, size_t count, size_t width, uint32_t n,
                                uint16_t* buckets);

/* The name of the code the many-records calls use on this CPU ("avx512", "avx2", "portable"). */
HASHBIN_API const char* hashbin_kernel(void);

/* ---- Text in, the tools' lines out. ----
 * A transform reads input text as the tools read their input file and gives exactly the bytes that
 * the tool of its width writes to its output file, to a sink, in order. Input may come in pieces of
 * any size, split anywhere. A transform is used by one thread at a time; distinct transforms are
 * independent. */

typedef struct hashbin_transform hashbin_transform;

/* Takes `size` bytes of output (never 0). A non-zero return stops the transform, whose calls then
 * return HASHBIN_ERROR_SINK. */
typedef int (*hashbin_sink)(void* context, const char* data, size_t size);

/* Creates a transform for records of `width` numbers (1..255) and `n` buckets (0..65535). */
HASHBIN_API int hashbin_transform_create(size_t width, uint32_t n, hashbin_sink sink, void* context,
                                         hashbin_transform** transform);

/* Takes the next piece of input. Output goes to the sink as soon as the lines are certain: a
 * record is written once the end of its line has come. Returns HASHBIN_ERROR_INPUT when a record
 * failed the reader; the lines before it have then all gone to the sink. Input after an end mark
 * (the byte 0x1A), which ends the input as it does for the tools, is taken and ignored. */
HASHBIN_API int hashbin_transform_push(hashbin_transform* transform, const void* data, size_t size);

/* Ends the input: the rest is read as the tools read the end of a file. Returns HASHBIN_OK when
 * the tool would have ended with success, HASHBIN_ERROR_INPUT when it would have failed. */
HASHBIN_API int hashbin_transform_finish(hashbin_transform* transform);

/* What failed, once a push or the finish returned HASHBIN_ERROR_INPUT: the tool's failure code
 * (106 for a token that is not a number), its message ("Invalid numeric input"), the location
 * its report shows (1: while reading a record) and the byte offset in the input of the line that
 * holds the first bad token. Any pointer may be null. Returns HASHBIN_ERROR_STATE when nothing
 * failed. */
HASHBIN_API int hashbin_transform_failure(const hashbin_transform* transform, int* code,
                                          const char** message, uint32_t* location,
                                          uint64_t* line_offset);

/* The count of input bytes taken and of output lines made so far. */
HASHBIN_API int hashbin_transform_progress(const hashbin_transform* transform,
                                           uint64_t* input_bytes, uint64_t* lines);

/* Frees the transform; null is allowed. */
HASHBIN_API void hashbin_transform_destroy(hashbin_transform* transform);

#ifdef __cplusplus
}
#endif

#endif /* HASHBIN_H */

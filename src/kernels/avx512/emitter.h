// The AVX-512 emitter: the output lines of 16 records at a time, their keys as GF(2) affine
// products (GFNI), their buckets in 32-bit lanes, and each line's text by one permutation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/avx512/intrinsics.h"
#include "kernels/block_parser.h"
#include "record/crc32.h"

// Only the AVX-512 kernel includes this, built with its target flags (AVX-512 BW, VBMI, VBMI2 and
// GFNI): all of it, the shared scalar code included, lives in the kernel's namespace, so that the
// linker never takes its code for another file's.
namespace hashbin::avx512 {

#include "kernels/generic/scalar.h"

// The tables read at run time are plain arrays: indexing a std::array calls an inline function of
// the standard library, of which an unoptimised build would keep a copy built with this file's
// flags that the linker could take for the whole program. They are made as std::arrays and copied.
template <typename T, std::size_t Rows, std::size_t Columns>
struct alignas(64) PlainTable {
  T row[Rows][Columns];
};

template <typename T, std::size_t Rows, std::size_t Columns>
constexpr PlainTable<T, Rows, Columns> Plain(const std::array<std::array<T, Columns>, Rows>& rows) {
  PlainTable<T, Rows, Columns> table{};
  for (std::size_t r = 0; r < Rows; ++r) {
    for (std::size_t c = 0; c < Columns; ++c) table.row[r][c] = rows[r][c];
  }
  return table;
}

// Records are keyed in groups of 16, the last group filled up with the spare records that the
// contract lets the emitter read.
constexpr std::size_t kKeyGroup = 16;

// ---- The keys ----
//
// The CRC register after a record is start XOR, for each position i, T_i(byte i), where T_i
// (kRecordKeyTables) is linear over GF(2): each of its four key bytes k is an 8x8 bit matrix
// M(i, k) times the byte. gf2p8affineqb multiplies every byte of a 64-bit lane by that lane's
// matrix, so the numbers are moved (transposed) so that a lane holds one position's byte for 8
// records; the products are then XORed over the positions.
//
// The 16 records of a group form two halves of 8 (h = 0, 1). A "chunk" vector covers 4 positions
// 4c..4c+3: lane l holds half l / 4 at position 4c + l % 4, its byte j the number of record
// 8 * (l / 4) + j. Lanes past the width hold any number, and get the zero matrix.

template <std::size_t Width>
constexpr std::size_t kKeyChunks = (Width + 3) / 4;

// Where a chunk's numbers are loaded from, relative to the group's first number: two 64-byte
// loads per half (`a` and `b`), from which one permutation picks the chunk's 32 bytes of that
// half. Narrow records: the whole group lies in two loads; middle ones: each half in two; wide
// ones: records 0..3 of the half in `a`, 4..7 in `b`, from the chunk's first position on.
struct KeySources {
  std::size_t a;
  std::size_t b;
};

template <std::size_t Width>
constexpr KeySources KeySourcesOf(std::size_t half, std::size_t chunk) {
  if constexpr (kKeyGroup * Width <= 128) {
    return {0, kKeyGroup * Width - 64};
  } else if constexpr (8 * Width <= 128) {
    return {8 * half * Width, 8 * half * Width + 8 * Width - 64};
  } else {
    return {8 * half * Width + 4 * chunk, 8 * half * Width + 4 * Width + 4 * chunk};
  }
}

// The index of each byte of a chunk in its half's two loads (0..63 the first, 64..127 the
// second); 255 where the sources do not hold the byte, which the checks below refuse.
template <std::size_t Width>
constexpr std::array<std::uint8_t, 64> MakeChunkIndex(std::size_t chunk) {
  std::array<std::uint8_t, 64> index{};
  for (std::size_t lane = 0; lane < 8; ++lane) {
    const std::size_t half = lane / 4;
    const std::size_t position = 4 * chunk + lane % 4;
    const KeySources from = KeySourcesOf<Width>(half, chunk);
    for (std::size_t j = 0; j < 8; ++j) {
      // A lane past the width takes its record's first number, which its zero matrix ignores.
      const std::size_t at = (8 * half + j) * Width + (position < Width ? position : 0);
      std::uint8_t& slot = index[lane * 8 + j];
      if (at >= from.a && at < from.a + 64) {
        slot = static_cast<std::uint8_t>(at - from.a);
      } else if (at >= from.b && at < from.b + 64) {
        slot = static_cast<std::uint8_t>(64 + at - from.b);
      } else {
        slot = 255;
      }
    }
  }
  return index;
}

template <std::size_t Width>
constexpr std::array<std::array<std::uint8_t, 64>, kKeyChunks<Width>> MakeChunkIndexes() {
  std::array<std::array<std::uint8_t, 64>, kKeyChunks<Width>> indexes{};
  for (std::size_t c = 0; c < kKeyChunks<Width>; ++c) indexes[c] = MakeChunkIndex<Width>(c);
  return indexes;
}

template <std::size_t Width>
constexpr bool KeySourcesFit() {
  for (std::size_t c = 0; c < kKeyChunks<Width>; ++c) {
    for (const std::uint8_t slot : MakeChunkIndex<Width>(c)) {
      if (slot == 255) return false;
    }
    for (std::size_t half = 0; half < 2; ++half) {
      // Every load ends within the group's first record and the spare records after the last
      // record, which is at least that first one.
      const KeySources from = KeySourcesOf<Width>(half, c);
      const std::size_t readable = (kEmitSpareRecords + 1) * Width;
      if (from.a + 64 > readable || from.b + 64 > readable) return false;
    }
  }
  return true;
}

template <std::size_t Width>
constexpr PlainTable<std::uint8_t, kKeyChunks<Width>, 64> kChunkIndexes =
    Plain(MakeChunkIndexes<Width>());

// The matrix of key byte k for position i, as gf2p8affineqb takes it: bit b of the product is
// the parity of the byte AND matrix byte 7 - b, so that byte holds, for each input bit s, bit
// 8k + b of T_i(1 << s).
template <std::size_t Width>
constexpr std::uint64_t KeyByteMatrix(std::size_t position, std::size_t key_byte) {
  std::uint64_t matrix = 0;
  for (std::size_t b = 0; b < 8; ++b) {
    std::uint64_t row = 0;
    for (std::size_t s = 0; s < 8; ++s) {
      const std::uint32_t image = kRecordKeyTables<Width>.at[position][std::size_t{1} << s];
      row |= static_cast<std::uint64_t>((image >> (8 * key_byte + b)) & 1u) << s;
    }
    matrix |= row << (8 * (7 - b));
  }
  return matrix;
}

// For each chunk c and key byte k, in row 4c + k, the matrix of each lane (zero past the width).
template <std::size_t Width>
constexpr std::array<std::array<std::uint64_t, 8>, 4 * kKeyChunks<Width>> MakeChunkMatrices() {
  std::array<std::array<std::uint64_t, 8>, 4 * kKeyChunks<Width>> matrices{};
  for (std::size_t c = 0; c < kKeyChunks<Width>; ++c) {
    for (std::size_t k = 0; k < 4; ++k) {
      for (std::size_t lane = 0; lane < 8; ++lane) {
        const std::size_t position = 4 * c + lane % 4;
        matrices[4 * c + k][lane] = position < Width ? KeyByteMatrix<Width>(position, k) : 0;
      }
    }
  }
  return matrices;
}

template <std::size_t Width>
constexpr PlainTable<std::uint64_t, 4 * kKeyChunks<Width>, 8> kChunkMatrices =
    Plain(MakeChunkMatrices<Width>());

// After the products are summed over the chunks and their lanes folded (KeysOfGroup), 64-bit
// lane q holds key byte k of the 8 records of half h, with q = 2 * (2 * (k % 2) + h) + k / 2.
// This index gathers them to record r's 32-bit lane, byte k.
constexpr std::array<std::array<std::uint8_t, 64>, 1> MakeKeyAssembly() {
  std::array<std::array<std::uint8_t, 64>, 1> index{};
  for (std::size_t r = 0; r < 16; ++r) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t half = r / 8;
      const std::size_t lane = 2 * (2 * (k % 2) + half) + k / 2;
      index[0][4 * r + k] = static_cast<std::uint8_t>(8 * lane + r % 8);
    }
  }
  return index;
}
constexpr PlainTable<std::uint8_t, 1, 64> kKeyAssembly = Plain(MakeKeyAssembly());

inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }

// The keys of the 16 records from `numbers` on, in 32-bit lanes: the CRC register plus the width,
// wrapping, and 1 in place of 0.
template <std::size_t Width>
inline __m512i KeysOfGroup(const std::uint8_t* numbers) {
  __m512i sums[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                     _mm512_setzero_si512()};
#pragma GCC unroll 8
  for (std::size_t c = 0; c < kKeyChunks<Width>; ++c) {
    const KeySources first = KeySourcesOf<Width>(0, c);
    const KeySources second = KeySourcesOf<Width>(1, c);
    const __m512i index = Load64(kChunkIndexes<Width>.row[c]);
    __m512i chunk;
    if constexpr (KeySourcesOf<Width>(0, 0).a == KeySourcesOf<Width>(1, 0).a) {
      chunk = _mm512_permutex2var_epi8(Load64(numbers + first.a), index, Load64(numbers + first.b));
    } else {
      // The low half's bytes into lanes 0..3, keeping the high half's indexes in lanes 4..7 for
      // the second permutation, which fills those from the high half's loads.
      const __mmask64 low = 0x00000000FFFFFFFFull;
      chunk = _mm512_mask2_permutex2var_epi8(Load64(numbers + first.a), index, low,
                                             Load64(numbers + first.b));
      chunk = _mm512_mask2_permutex2var_epi8(Load64(numbers + second.a), chunk, ~low,
                                             Load64(numbers + second.b));
    }
    for (std::size_t k = 0; k < 4; ++k) {
      sums[k] = _mm512_xor_si512(
          sums[k],
          _mm512_gf2p8affine_epi64_epi8(chunk, Load64(kChunkMatrices<Width>.row[4 * c + k]), 0));
    }
  }
  // Fold the four lanes of each half: first lane pairs 128 bits apart (two sums at once), then
  // the two 64-bit lanes of each 128 bits.
  const __m512i s01 = _mm512_xor_si512(_mm512_shuffle_i64x2(sums[0], sums[1], 0x88),
                                       _mm512_shuffle_i64x2(sums[0], sums[1], 0xDD));
  const __m512i s23 = _mm512_xor_si512(_mm512_shuffle_i64x2(sums[2], sums[3], 0x88),
                                       _mm512_shuffle_i64x2(sums[2], sums[3], 0xDD));
  const __m512i folded =
      _mm512_xor_si512(_mm512_unpacklo_epi64(s01, s23), _mm512_unpackhi_epi64(s01, s23));
  const __m512i reg =
      _mm512_xor_si512(_mm512_permutexvar_epi8(Load64(kKeyAssembly.row[0]), folded),
                       _mm512_set1_epi32(static_cast<int>(kRecordKeyTables<Width>.start)));
  const __m512i key = _mm512_add_epi32(reg, _mm512_set1_epi32(static_cast<int>(Width)));
  return _mm512_max_epu32(key, _mm512_set1_epi32(1));
}

// ---- The buckets ----

// The bucket 1..N of each key, in 32-bit lanes: the scramble and scale of BucketOf, on sixteen
// lanes at once.
inline __m512i BucketsOf(__m512i key, std::uint16_t bucket_count) {
  using Lanes = std::uint32_t __attribute__((vector_size(64)));
  return reinterpret_cast<__m512i>(ScrambleAndScale<Lanes>(
      reinterpret_cast<Lanes>(key), reinterpret_cast<Lanes>(_mm512_set1_epi32(bucket_count))));
}

// ---- The text ----
//
// The numbers of kTextRecords<Width> records are loaded at once; two table lookups give each
// number's tens digit and its ones digit, and for each record one permutation places them in the
// slots "dd " of its line, the blanks and the "/ " after them coming from the index itself (the
// lanes the permutation leaves). The bucket's text then goes at 3 * Width + 2 as 8 bytes.

template <std::size_t Width>
constexpr std::size_t kTextRecords = 64 / Width;

// The digit of each value 0..127, in two rows of 64 (the two tables of a two-source permutation).
constexpr std::array<std::array<std::uint8_t, 64>, 2> MakeDigitTable(bool tens) {
  std::array<std::array<std::uint8_t, 64>, 2> table{};
  for (std::size_t n = 0; n < 128; ++n) {
    // No common line gives a number past 99; the rest are never looked up.
    table[n / 64][n % 64] =
        static_cast<std::uint8_t>(n < 100 ? '0' + (tens ? n / 10 : n % 10) : '?');
  }
  return table;
}
constexpr PlainTable<std::uint8_t, 2, 64> kTensDigit = Plain(MakeDigitTable(true));
constexpr PlainTable<std::uint8_t, 2, 64> kOnesDigit = Plain(MakeDigitTable(false));

// The lanes of a line's digits: 3j and 3j + 1 for each number j.
template <std::size_t Width>
constexpr std::uint64_t DigitLanes() {
  std::uint64_t lanes = 0;
  for (std::size_t j = 0; j < Width; ++j) lanes |= std::uint64_t{3} << (3 * j);
  return lanes;
}

// For the record `at` numbers into the loaded ones: the tens digit of number j (index at + j
// into the tens) and its ones digit (64 + at + j, into the ones); the blank, and "/ " after the
// last slot, in the lanes the permutation leaves.
template <std::size_t Width>
constexpr std::array<std::array<std::uint8_t, 64>, kTextRecords<Width>> MakeLinePlaces() {
  std::array<std::array<std::uint8_t, 64>, kTextRecords<Width>> places{};
  for (std::size_t t = 0; t < kTextRecords<Width>; ++t) {
    const std::size_t at = t * Width;
    for (std::size_t j = 0; j < Width; ++j) {
      places[t][3 * j] = static_cast<std::uint8_t>(at + j);
      places[t][3 * j + 1] = static_cast<std::uint8_t>(64 + at + j);
      places[t][3 * j + 2] = ' ';
    }
    places[t][3 * Width] = '/';
    places[t][3 * Width + 1] = ' ';
  }
  return places;
}

template <std::size_t Width>
constexpr PlainTable<std::uint8_t, kTextRecords<Width>, 64> kLinePlaces =
    Plain(MakeLinePlaces<Width>());

template <std::size_t Width>
struct Avx512Emitter {
  static_assert(Width >= 4 && 3 * Width + 2 <= 62, "a line's slots and \"/ \" in one vector");
  static_assert(KeySourcesFit<Width>(), "the key loads stay within the readable numbers");

  static char* Emit(const std::uint8_t* numbers, std::size_t lines, char* out,
                    const LineTexts& texts) {
    const __m512i tens_low = Load64(kTensDigit.row[0]);
    const __m512i tens_high = Load64(kTensDigit.row[1]);
    const __m512i ones_low = Load64(kOnesDigit.row[0]);
    const __m512i ones_high = Load64(kOnesDigit.row[1]);
    const __mmask64 digit_lanes = DigitLanes<Width>();
    // Kept in a local: the lines written could alias `texts`, which would otherwise be read again
    // after every line.
    const char* const bucket_texts = texts.bucket_texts;
    // The buckets of a stretch of lines first, then their text: read back from memory, the
    // offsets cost one load each, where taken out of the vector they would cost shuffles.
    constexpr std::size_t kStretch = 4 * kKeyGroup;
    alignas(64) std::uint32_t text_offsets[kStretch];
    for (std::size_t first = 0; first < lines; first += kStretch) {
      const std::uint8_t* stretch = numbers + first * Width;
      const std::size_t count = lines - first < kStretch ? lines - first : kStretch;
      for (std::size_t g = 0; g < count; g += kKeyGroup) {
        const __m512i buckets =
            BucketsOf(KeysOfGroup<Width>(stretch + g * Width), texts.bucket_count);
        static_assert(kBucketTextSize == 8);
        _mm512_store_si512(text_offsets + g, _mm512_slli_epi32(buckets, 3));
      }
      for (std::size_t r = 0; r < count; r += kTextRecords<Width>) {
        const __m512i values = Load64(stretch + r * Width);
        const __m512i tens = _mm512_permutex2var_epi8(tens_low, values, tens_high);
        const __m512i ones = _mm512_permutex2var_epi8(ones_low, values, ones_high);
#pragma GCC unroll 16
        for (std::size_t t = 0; t < kTextRecords<Width>; ++t) {
          if (r + t >= count) break;
          const __m512i line = _mm512_mask2_permutex2var_epi8(
              tens, Load64(kLinePlaces<Width>.row[t]), digit_lanes, ones);
          std::uint64_t bucket_text;
          std::memcpy(&bucket_text, bucket_texts + text_offsets[r + t], kBucketTextSize);
          _mm512_storeu_si512(out, line);
          std::memcpy(out + 3 * Width + 2, &bucket_text, kBucketTextSize);
          // The text's last byte is its length (little-endian: the top byte).
          out += 3 * Width + 2 + (bucket_text >> 56);
        }
      }
    }
    return out;
  }
};

}  // namespace hashbin::avx512

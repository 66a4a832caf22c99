// The scalar pieces of a record's output line that every kernel shares: the number texts, the
// record key from per-position tables, the bucket scramble and the line built of them.
//
// Deliberately without an include guard, and included INSIDE a namespace: hashbin for the code
// built with the program's own flags (record/record.h), hashbin::<kernel> in each kernel's files.
// Each kernel so compiles its own copy with its own target flags, and no inline function built
// for one kernel's instructions can be the copy the linker keeps for another's callers. Include
// <cstddef>, <cstdint>, <cstring> and record/crc32.h first, at file scope.

inline constexpr int kNumberTextSlot = 3;  // two digits and a blank

// Three characters per byte value, back to back, indexed by the value itself: "00 ", "01 ", ...
// "99 ", then "?? " for 100..255, and one spare blank that lets a line copy four bytes from the
// last slot. A plain array: indexing it calls no function of another namespace.
struct NumberTextTable {
  char text[256 * kNumberTextSlot + 1];
  constexpr const char& operator[](std::size_t i) const { return text[i]; }
};

constexpr NumberTextTable MakeNumberText() {
  NumberTextTable table{};
  for (int value = 0; value < 256; ++value) {
    char* slot = &table.text[value * kNumberTextSlot];
    // The game's numbers are 1..80; other values keep two digits where they have two, so that
    // a record's text always has three characters per number. 100..255 cannot be shown in two.
    if (value < 100) {
      slot[0] = static_cast<char>('0' + value / 10);
      slot[1] = static_cast<char>('0' + value % 10);
    } else {
      slot[0] = '?';
      slot[1] = '?';
    }
    slot[2] = ' ';
  }
  table.text[256 * kNumberTextSlot] = ' ';
  return table;
}

inline constexpr NumberTextTable NumberText = MakeNumberText();

// The CRC register is linear: after Width bytes it is L^Width(all ones) XOR, for each position
// i, the table entry of byte i carried through the Width - 1 - i zero steps that follow it.
template <std::size_t Width>
struct RecordKeyTables {
  std::uint32_t start = 0;
  std::uint32_t at[Width][256] = {};
};

template <std::size_t Width>
constexpr RecordKeyTables<Width> MakeRecordKeyTables() {
  RecordKeyTables<Width> tables;
  std::uint32_t start = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < Width; ++i) start = ::hashbin::Crc32Step(start, 0);
  tables.start = start;
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t value = ::hashbin::CRC32Table[b];
    for (std::size_t i = Width; i-- > 0;) {
      tables.at[i][b] = value;
      value = ::hashbin::Crc32Step(value, 0);
    }
  }
  return tables;
}

template <std::size_t Width>
inline constexpr RecordKeyTables<Width> kRecordKeyTables = MakeRecordKeyTables<Width>();

// The CRC register after a record's Width numbers, from the per-position tables: one lookup and
// one XOR per number instead of a chain of dependent byte steps.
template <std::size_t Width>
inline std::uint32_t KeyRegister(const std::uint8_t* numbers) {
  const RecordKeyTables<Width>& tables = kRecordKeyTables<Width>;
  std::uint32_t reg = tables.start;
#pragma GCC unroll 32
  for (std::size_t i = 0; i < Width; ++i) reg ^= tables.at[i][numbers[i]];
  return reg;
}

// The record key of a fixed-width record: equal to CalcCRC32(numbers, Width) for every record.
template <std::size_t Width>
inline std::uint32_t RecordKey(const std::uint8_t* numbers) {
  const std::uint32_t key = KeyRegister<Width>(numbers) + static_cast<std::uint32_t>(Width);
  return key == 0 ? 1u : key;
}

// Scrambles the key with N (so that a change of N moves the seed, not only the scale) and scales
// it into 1..N without division: the integer part of x * N / 2^32, plus 1. N = 0 gives 1.
// Written once for any lanes of 32-bit unsigned values: one std::uint32_t, or a compiler vector of
// them, whose operators act on every lane (the vector kernels' buckets, many keys at a time).
// Every product fits in 32 bits.
template <typename Lanes>
constexpr Lanes ScrambleAndScale(Lanes key, Lanes n) {
  Lanes x = key + n;
  x = x * 134775813u + 1u;
  x ^= x << 17;
  x ^= x >> 13;
  x ^= x << 5;
  const Lanes high = (x >> 16) * n;
  const Lanes low = ((x & 0xFFFFu) * n) >> 16;
  return ((high + low) >> 16) + 1u;
}

constexpr std::uint16_t BucketOf(std::uint32_t key, std::uint16_t n) {
  return static_cast<std::uint16_t>(ScrambleAndScale<std::uint32_t>(key, n));
}

// A bucket number's digits and CR LF, in eight bytes of which the last holds how many are used.
// A run makes the text of each of its buckets once, so that every line copies one.
inline constexpr std::size_t kBucketTextSize = 8;

// The numbers' slots of an output line, the blank after the last one included (a lone blank for
// no numbers); returns where the slash goes. Four-byte copies overlap by one, so `out` needs one
// spare byte.
inline char* AppendNumbersText(char* out, const std::uint8_t* numbers, std::size_t count) {
  if (count == 0) {
    *out = ' ';
    return out + 1;
  }
#pragma GCC unroll 20
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(out, &NumberText.text[numbers[i] * kNumberTextSlot], 4);
    out += kNumberTextSlot;
  }
  return out;
}

// Writes "/ ", the bucket's digits and CR LF; copies all eight bytes, so `out` needs one spare
// byte past the line.
inline char* AppendBucketText(char* out, const char* text) {
  out[0] = '/';
  out[1] = ' ';
  std::memcpy(out + 2, text, kBucketTextSize);
  return out + 2 + text[kBucketTextSize - 1];
}

// A record's output line with the bucket's text taken from a run's table (`texts`, kBucketTextSize
// bytes for each bucket 0..n); the same bytes as AppendRecordLine with BucketOf(key, n).
inline char* AppendOutputLine(char* out, const std::uint8_t* numbers, std::size_t count,
                              std::uint32_t key, std::uint16_t n, const char* texts) {
  const std::uint16_t bucket = BucketOf(key, n);
  return AppendBucketText(AppendNumbersText(out, numbers, count), texts + bucket * kBucketTextSize);
}

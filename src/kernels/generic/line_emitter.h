// The output lines made one record at a time, for the kernels without an emitter of their own.
// Without an include guard, and included inside a kernel's namespace after scalar.h (see there),
// so that the line code it calls is the kernel's own copy.

template <std::size_t Width>
struct LineEmitter {
  static char* Emit(const std::uint8_t* numbers, std::size_t lines, char* out,
                    const LineTexts& texts) {
    for (std::size_t i = 0; i < lines; ++i) {
      const std::uint8_t* record = numbers + i * Width;
      out = AppendOutputLine(out, record, Width, RecordKey<Width>(record), texts.bucket_count,
                             texts.bucket_texts);
    }
    return out;
  }
};

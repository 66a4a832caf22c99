// Writes the seed corpora from the tests' tables into the folder given, replacing every seed file
// written before and keeping the inputs that fuzz runs found.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "seeds.h"

namespace fs = std::filesystem;

// Returns 2 for a wrong argument count and 1 when a folder or a seed file fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const fs::path corpus_dir = argv[1];
  const std::vector<hashbin_fuzz::Seed> seeds = hashbin_fuzz::TableSeeds();
  for (const char* corpus : {"parse_integer", "run", "failing_run"}) {
    const fs::path folder = corpus_dir / corpus;
    std::error_code error;
    fs::create_directories(folder, error);
    // Only files named with the seed prefix are removed, so inputs that fuzz runs kept stay.
    // Errors from creating or listing the folder land in `error`, which is checked once the loop
    // ends.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().filename().string().starts_with(hashbin_fuzz::kSeedPrefix)) {
        fs::remove(entry.path());
      }
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.message().c_str());
      return 1;
    }
  }
  for (const hashbin_fuzz::Seed& seed : seeds) {
    const fs::path path = corpus_dir / seed.corpus / seed.name;
    // Truncating makes the seed exactly its bytes; fail() after close catches a failed open, write
    // or close.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    out.close();
    if (out.fail()) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  std::printf("%zu seeds in %s\n", seeds.size(), corpus_dir.string().c_str());
  return 0;
}

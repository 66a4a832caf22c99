// The block parsers of an x86 build: the portable one and the kernels the build has, each with
// the test of this CPU that says whether it may run.
#include "kernels/block_parser.h"
#include "kernels/block_parser_x86.h"

namespace hashbin {

std::vector<BuiltBlockParser> BuiltBlockParsers() {
  // The CPU is asked here, in code built for any x86, never by the kernels' own code.
  __builtin_cpu_init();
  std::vector<BuiltBlockParser> built = {{&kPortableBlockParser, true},
                                         {&kSwarBlockParser, kSwarBlockParserRunsHere}};
#if HASHBIN_KERNEL_AVX2
  built.push_back({&kAvx2BlockParser,
                   __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0});
#endif
#if HASHBIN_KERNEL_AVX512
  built.push_back(
      {&kAvx512BlockParser,
       __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0 &&
           __builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("gfni") != 0 &&
           __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0});
#endif
  return built;
}

}  // namespace hashbin

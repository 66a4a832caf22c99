// From the process's arguments to the driver.
#include "tool/tool_main.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernel_choice.h"
#include "platform/platform.h"
#include "tool/driver.h"

namespace hashbin {

int ToolMain(std::size_t record_width, int argc, char** argv) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(argc > 0 ? argv[0] : nullptr);
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  ToolOptions options;
  // Read here, not by the run, so that tests give the run a parser's name without the environment.
  if (const char* parser = std::getenv(kParserVariable.data())) options.parser_name = parser;
  return RunTool(record_width, args, *platform, options);
}

}  // namespace hashbin

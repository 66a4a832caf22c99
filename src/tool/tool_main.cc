// From the process's arguments to the driver.
#include "tool/tool_main.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tool/driver.h"

namespace hashbin {

int ToolMain(std::size_t record_width, int argc, char** argv) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(argc > 0 ? argv[0] : nullptr);
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  return RunTool(record_width, args, *platform);
}

}  // namespace hashbin

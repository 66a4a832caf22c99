// Dividing a command line by quotes and separators.
#include "platform/command_line.h"

namespace hashbin {
namespace {

bool IsSeparator(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 1 && value <= 32;
}

// Skips separators and pairs of double quotes, in any mix, and then takes one parameter into
// `parameter`. Returns where the scan stopped.
const char* TakeParameter(const char* p, CharStep step, std::string& parameter) {
  parameter.clear();
  for (;;) {
    while (IsSeparator(*p)) p = step(p);
    if (p[0] != '"' || p[1] != '"') break;
    p += 2;
  }
  while (*p != '\0' && !IsSeparator(*p)) {
    if (*p == '"') {
      p = step(p);
      while (*p != '\0' && *p != '"') {
        const char* next = step(p);
        parameter.append(p, next);
        p = next;
      }
      if (*p != '\0') p = step(p);
    } else {
      const char* next = step(p);
      parameter.append(p, next);
      p = next;
    }
  }
  return p;
}

}  // namespace

const char* NextSingleByteChar(const char* character) {
  return *character == '\0' ? character : character + 1;
}

std::vector<std::string> DivideCommandLine(const char* line, CharStep step) {
  std::vector<std::string> parameters;
  std::string parameter;
  const char* p = TakeParameter(line, step, parameter);  // the program's own name
  for (;;) {
    p = TakeParameter(p, step, parameter);
    if (parameter.empty()) return parameters;
    parameters.push_back(parameter);
  }
}

}  // namespace hashbin

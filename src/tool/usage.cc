// The texts a user asks for with --help and --version.
#include "tool/usage.h"

#include <string>
#include <utility>

namespace hashbin {
namespace {

// Shown in parentheses after the program name on the first line of the version text.
constexpr std::string_view kPackage = "hashbin";
constexpr std::string_view kCopyright = "Copyright (c) 2026 the hashbin authors";

// The texts are written with LF; a Windows console program ends its lines with CR LF.
std::string WithLineEnds(std::string text, Conventions conventions) {
  // For any other conventions the text comes back unchanged. The reservation guesses one line end
  // per 32 bytes, and the string grows if there are more. Each LF gets a CR before it, so "a\nb"
  // becomes "a\r\nb".
  if (conventions != Conventions::kWindows) return text;
  std::string converted;
  converted.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace

// The caller passes the program name already quoted. The line has no line end, because Refuse adds
// it.
std::string UsageLine(std::string_view program) {
  std::string line = "usage: ";
  line += program;
  line += " INPUT OUTPUT N  (N: the bucket count, 2 to 65535)";
  return line;
}

// "--help" counts on every system; "/?" and "-?" count only under Windows conventions.
bool AsksForHelp(std::string_view arg, Conventions conventions) {
  if (arg == "--help") return true;
  return conventions == Conventions::kWindows && (arg == "/?" || arg == "-?");
}

// The record width appears twice in the text as decimal text. Windows conventions change the
// second synopsis line and the closing paragraph.
std::string HelpText(std::string_view program, std::size_t record_width, Conventions conventions) {
  const bool windows = conventions == Conventions::kWindows;
  const std::string name(program);
  const std::string width = std::to_string(record_width);
  std::string text =
      "Usage: " + name + " [--] INPUT OUTPUT N\n" +  //
      "       " + name + (windows ? " --help | /? | --version\n" : " --help | --version\n") +
      "\n" +                             //
      "Puts every record of " + width +  //
      " numbers in INPUT into a bucket from 1 to N and writes\n"
      "one line per record to OUTPUT: the numbers as two-digit text, \" / \", the\n"
      "bucket number and CR LF. The same record and N always get the same bucket.\n"
      "\n"
      "  INPUT   a text file with one record per line: " +
      width +
      " numbers separated by\n"
      "          blanks, each decimal (7, -1, +007) or hexadecimal ($1F, x1F, 0x1F);\n"
      "          a shorter line continues on the next one, anything after the\n"
      "          last number is skipped\n"
      "  OUTPUT  the file to write: created, or emptied once the run may start;\n"
      "          never the input itself, nor a file that another run reads or writes\n"
      "  N       the bucket count, a whole number from 2 to 65535, decimal or\n"
      "          hexadecimal\n"
      "INPUT and OUTPUT may be - for standard input and output, used as they are;\n"
      "a stream that is closed is refused. A first argument -- ends the options:\n"
      "the next three are INPUT, OUTPUT and N, whatever they look like.\n"
      "\n"
      "Exit status:\n"
      "  0  every record was written and both files were closed\n"
      "  1  the run failed; a report on standard error says why and where, and\n"
      "     the output holds the complete lines written before\n"
      "  2  refused before the first record; one line on standard error says\n"
      "     why, and no file was read or changed\n";
  // Windows gets a pointer to the manual files that come with the program. Other systems get the
  // SIGPIPE note and the man page.
  if (windows) {
    text +=
        "\n"
        "The manual, hashbin-manual.txt or hashbin-manual.html, comes with this\n"
        "program: the whole input format, the failure report and examples.\n";
  } else {
    text +=
        "When the reader of an OUTPUT pipe has gone, the run ends quietly by SIGPIPE;\n"
        "where that signal is ignored, it fails with status 1 and a report.\n"
        "\n"
        "See the manual page (man " +
        name +
        ") for the whole input format, the\n"
        "failure report and examples.\n";
  }
  // The conversion runs last, so every LF, including those in both closing paragraphs, gets its
  // CR.
  return WithLineEnds(std::move(text), conventions);
}

std::string VersionText(std::string_view program, Conventions conventions) {
  std::string text(program);
  text += " (";
  text += kPackage;
  // HASHBIN_VERSION must be a string literal from the build: it joins ") " and "\n" by literal
  // concatenation at compile time.
  text += ") " HASHBIN_VERSION "\n";
  text += kCopyright;
  text +=
      "\n"
      "Licence MIT: free to use, copy, modify and distribute, keeping this notice;\n"
      "the licence file that comes with the program has the whole text.\n"
      "The software is provided \"as is\", without warranty of any kind.\n";
  // Same line-end conversion as the help text, so the version text also gets CR LF under Windows
  // conventions.
  return WithLineEnds(std::move(text), conventions);
}

}  // namespace hashbin

// The texts a user asks for with --help and --version.
#include "tool/usage.h"

namespace hashbin {

std::string UsageLine(std::string_view program) {
  std::string line = "usage: ";
  line += program;
  line += " INPUT OUTPUT N  (N: the bucket count, 2 to 65535)";
  return line;
}

std::string HelpText(std::string_view program, std::size_t record_width) {
  const std::string name(program);
  const std::string width = std::to_string(record_width);
  return "Usage: " + name + " INPUT OUTPUT N\n" +      //
         "       " + name + " --help | --version\n" +  //
         "\n" +                                        //
         "Puts every record of " + width +             //
         " numbers in INPUT into a bucket from 1 to N and writes\n"
         "one line per record to OUTPUT: the numbers as two-digit text, \" / \", the bucket\n"
         "number and CR LF. The same record and N always get the same bucket.\n"
         "\n"
         "  INPUT   a text file with one record per line: " +
         width +
         " numbers separated by blanks, each\n"
         "          decimal (7, -1, +007) or hexadecimal ($1F, x1F, 0x1F); a shorter line\n"
         "          continues on the next one, anything after the last number is skipped\n"
         "  OUTPUT  the file to write: created, or emptied once the run may start; never the\n"
         "          input itself, nor a file that another run reads or writes\n"
         "  N       the bucket count, a whole number from 2 to 65535, decimal or hexadecimal\n"
         "INPUT and OUTPUT may be - for standard input and output, used as they are.\n"
         "\n"
         "Exit status:\n"
         "  0  every record was written and both files were closed\n"
         "  1  the run failed after it started reading; a report on standard error says why\n"
         "     and where, and the output holds the complete lines written before\n"
         "  2  refused before the first record; one line on standard error says why, and no\n"
         "     file was read or changed\n"
         "\n"
         "See the manual page (man " +
         name + ") for the whole input format, the failure report\nand examples.\n";
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " HASHBIN_VERSION "\n";
}

}  // namespace hashbin

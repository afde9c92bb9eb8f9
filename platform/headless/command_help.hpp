#pragma once
// What `corvanta invoke --help` and `corvanta invoke NAME --help` print: the
// commands, and for one command where it runs and its named arguments, all
// read from the command table the commands run through.

#include <ostream>
#include <string_view>

namespace corv::platform {

// One line per command: its name and its arguments' keys.
void print_command_list(std::ostream& out);

// Where the command NAME runs and its arguments with their types. An unknown
// NAME gets the unknown-command sentence on `err` and a non-zero result.
int print_command_help(std::string_view name, std::ostream& out, std::ostream& err);

}  // namespace corv::platform

/*
 * Builds a fresh command table on each call, registered without a session so that no command runs,
 * and prints from its rows. One path lists every command, sorted by name, with its argument keys.
 * The other prints a single command's usage line, where it runs, and an aligned table of its
 * arguments. The test commands appear only when they are switched on at the moment of the call.
 */
#include "headless/command_help.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/families.hpp"
#include "corv/ipc/startup.hpp"

namespace corv::platform {
namespace {

// The rows `corvanta invoke` reaches by name: the page's commands (and the
// test commands when they are on). Built without a session: nothing runs.
shell::CommandTable command_table() {
  shell::CommandTable table;
  shell::register_commands(table);
  if (shell::test_commands_enabled()) shell::register_test_commands(table);
  return table;
}

// Turns the row's run mode into one sentence. A Pool row names its queue only when the queue is
// not empty. A cancellable row gets a clause added, so a cancellable Serial row ends with "came;
// its work can be cancelled".
std::string where_it_runs(const shell::CommandTable::RowInfo& row) {
  std::string out;
  switch (row.runs) {
    case shell::Runs::Serial: out = "runs on the serial command thread, in the order the calls came"; break;
    case shell::Runs::Pool:
      out = row.queue.empty() ? "runs on the blocking pool"
                              : fmt::format("runs on the blocking pool, one at a time in the \"{}\" queue", row.queue);
      break;
    case shell::Runs::Main: out = "runs on the window's main loop"; break;
  }
  if (row.cancellable) out += "; its work can be cancelled";
  return out;
}

}  // namespace

void print_command_list(std::ostream& out) {
  auto rows = command_table().rows();
  // Sorting by name fixes the printed order, whatever order rows() returns.
  std::ranges::sort(rows, {}, &shell::CommandTable::RowInfo::name);
  out << "The commands and their arguments (\"?\" marks one that may be left out);\n"
         "\"corvanta invoke NAME --help\" tells one command's argument types:\n";
  for (const auto& row : rows) {
    std::string keys;
    for (const auto& arg : row.args)
      keys += fmt::format("{}{}{}", keys.empty() ? "" : ", ", arg.key, arg.required ? "" : "?");
    // A row without arguments prints only its name. Other names are padded to 34 columns before
    // the key list, for example "a, b?" when b is optional.
    out << (keys.empty() ? fmt::format("  {}\n", row.name) : fmt::format("  {:<34}{}\n", row.name, keys));
  }
}

int print_command_help(std::string_view name, std::ostream& out, std::ostream& err) {
  auto table = command_table();
  const auto* row = table.row(name);
  if (!row) {
    // The sentence goes to err and the result is 1, so a caller can tell an unknown name from
    // printed help.
    err << shell::not_found_sentence(name) << "\n\"corvanta invoke --help\" lists the commands.\n";
    return 1;
  }
  out << fmt::format("usage: corvanta invoke {}{}\n{}\n", row->name, row->args.empty() ? "" : " 'JSON-ARGS'",
                     where_it_runs(*row));
  if (row->args.empty()) {
    out << "arguments: none\n";
    return 0;
  }
  // The widest key sets the column width, so every "required" or "optional" word lines up,
  // whatever the key lengths.
  std::size_t width = 0;
  for (const auto& arg : row->args) width = std::max(width, arg.key.size());
  out << "arguments, the members of the JSON object:\n";
  for (const auto& arg : row->args)
    out << fmt::format("  {:<{}}  {}  {}\n", arg.key, width, arg.required ? "required" : "optional", arg.type());
  return 0;
}

}  // namespace corv::platform

#include "corv/shell/dispatcher.hpp"

#include <algorithm>
#include <exception>

#include "corv/base/text.hpp"
#include "corv/shell/task_runtime.hpp"

namespace corv::shell {

namespace detail {

std::string args_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace {

// Whether a key names a file or a folder, at any depth of an argument.
bool names_a_path(std::string_view key) {
  return key == "path" || key == "folder" || key.ends_with("Path") || key.ends_with("Folder") ||
         key.ends_with("_path") || key.ends_with("_folder");
}

// The lower layers hand paths to the C library, which ends them at a NUL:
// "take.mp4\0/x" would reach take.mp4 itself. Members nested in records and
// payloads are judged too; there an empty path may still mean "none".
std::optional<std::string> nested_path_fault(const json::Value& value) {
  if (const auto* items = value.as_array()) {
    for (const auto& item : *items)
      if (auto fault = nested_path_fault(item)) return fault;
    return std::nullopt;
  }
  const auto* members = value.as_object();
  if (!members) return std::nullopt;
  for (const auto& [key, member] : *members) {
    const auto* text = member.as_string();
    if (text && names_a_path(key) && text->find('\0') != std::string::npos)
      return fmt::format("the {} holds a NUL character", text::quoted_input(key));
    if (auto fault = nested_path_fault(member)) return fault;
  }
  return std::nullopt;
}

// A path the command needs must name something; one it may go without is
// left to the command, for which a blank one means none.
std::optional<std::string> path_fault(std::string_view key, const json::Value& value, bool required) {
  const auto* text = value.as_string();
  if (!text || !names_a_path(key)) return nested_path_fault(value);
  if (text->find('\0') != std::string::npos) return fmt::format("the {} holds a NUL character", key);
  if (required && text::is_blank(*text)) return fmt::format("the {} is empty", key);
  return std::nullopt;
}

}  // namespace

std::expected<const json::Value*, std::string> arg_value(const Invocation& inv, std::string_view key, bool required) {
  if (inv.bytes_payload)
    return std::unexpected(args_error(
        key, inv.command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", inv.command, key)));
  const json::Value* v = inv.args.get(key);
  if (!v && required)
    return std::unexpected(args_error(key, inv.command, fmt::format("command {} missing required key {}", inv.command, key)));
  if (v)
    if (auto fault = path_fault(key, *v, required)) return std::unexpected(args_error(key, inv.command, *fault));
  return v;
}

std::string arg_type_error(const Invocation& inv, std::string_view key, const json::Error& error) {
  return args_error(key, inv.command, error.text());
}

}  // namespace detail

std::string not_found_sentence(std::string_view command) {
  return fmt::format("Command {} not found", text::quoted_input(command));
}

std::optional<std::string> command_name_fault(std::string_view name) {
  auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  if (name.size() < 8 || name.size() > 32 || !std::all_of(name.begin(), name.end(), allowed))
    return fmt::format("the command name \"{}\" is not 8 to 32 lowercase letters, digits and underscores", name);
  return std::nullopt;
}

void Dispatcher::add(std::string_view name, Handler handler, Lane lane) {
  if (auto fault = command_name_fault(name)) {
    faults_.push_back(std::move(*fault));
    return;
  }
  auto& group = by_length_[name.size()];
  if (std::any_of(group.begin(), group.end(), [&](const Entry& e) { return e.name == name; })) {
    faults_.push_back(fmt::format("the command \"{}\" is registered twice", name));
    return;
  }
  group.push_back(Entry{std::string(name), std::make_shared<const Handler>(std::move(handler)), lane});
}

bool Dispatcher::invoke_handler(Invocation& inv, CommandContext& c) const {
  const std::string& name = inv.command;
  if (name.size() >= by_length_.size()) return false;
  for (const auto& entry : by_length_[name.size()]) {
    if (entry.name != name) continue;
    if (entry.lane == Lane::Command) run_on_command_thread(c, std::move(inv), entry.handler);
    else (*entry.handler)(std::move(inv), c);
    return true;
  }
  return false;
}

void Dispatcher::invoke(Invocation inv, CommandContext& c) const {
  if (invoke_handler(inv, c)) return;
  inv.respond(Reply::failure(not_found_sentence(inv.command)));
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& group : by_length_)
    for (const auto& entry : group) out.push_back(entry.name);
  return out;
}

void Dispatcher::run_on_command_thread(CommandContext& c, Invocation&& inv, std::shared_ptr<const Handler> handler) {
  c.tasks.run_command([&c, inv = std::move(inv), handler = std::move(handler)]() mutable {
    try {
      (*handler)(std::move(inv), c);
    } catch (...) {
      // A body that ends abnormally answers its call (a handler answers last,
      // so it has not yet); the commands after it go on.
      inv.respond(Reply::failure(fmt::format("the {} command ended abnormally", inv.command)));
    }
  });
}

void Dispatcher::run_async(CommandContext& c, Invocation&& inv,
                           std::move_only_function<Reply(Invocation&, CommandContext&)> work) {
  c.tasks.spawn([&c, inv = std::move(inv), work = std::move(work)]() mutable {
    c.tasks.spawn_blocking([&c, inv = std::move(inv), work = std::move(work)]() mutable {
      Reply reply;
      try {
        reply = work(inv, c);
      } catch (...) {
        // A job that ends abnormally answers its call; later calls go on.
        reply = Reply::failure(fmt::format("the {} task ended abnormally", inv.command));
      }
      inv.respond(std::move(reply));
    });
  });
}

}  // namespace corv::shell

#include "corv/ipc/dispatcher.hpp"

#include <algorithm>
#include <exception>

#include "corv/base/text.hpp"
#include "corv/ipc/task_runtime.hpp"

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

namespace {

constexpr std::string_view kServicePrefix = "plugin:";

bool is_key_part(std::string_view part) {
  auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; };
  return !part.empty() && std::all_of(part.begin(), part.end(), allowed);
}

// Runs a row's handler on the thread it was handed to. A body that ends
// abnormally answers its call (a handler answers last, so it has not yet);
// the calls after it go on.
void run_guarded(const CommandTable::Handler& handler, Invocation& inv, CallContext& c, std::string_view what) {
  try {
    handler(std::move(inv), c);
  } catch (...) {
    inv.respond(Reply::failure(fmt::format("the {} {} ended abnormally", inv.command, what)));
  }
}

}  // namespace

std::optional<std::string> service_key_fault(std::string_view key) {
  auto bar = key.find('|');
  if (!key.starts_with(kServicePrefix) || bar == std::string_view::npos ||
      !is_key_part(key.substr(kServicePrefix.size(), bar - kServicePrefix.size())) ||
      !is_key_part(key.substr(bar + 1)))
    return fmt::format("the service key \"{}\" is not of the form plugin:SERVICE|COMMAND", key);
  return std::nullopt;
}

std::expected<std::reference_wrapper<WindowHost>, std::string> detail::read_arg(const Invocation& inv,
                                                                               CallContext& c, const Host&) {
  if (!c.host) return std::unexpected(not_found_sentence(inv.command));
  return std::ref(*c.host);
}

CommandTable::RowOptions CommandTable::add(std::string_view name, Runs runs, Handler handler,
                                           std::vector<ArgInfo> args) {
  // A name with the marks of a key is judged as one.
  const bool service = name.find_first_of(":|") != std::string_view::npos;
  auto fault = service ? service_key_fault(name) : command_name_fault(name);
  if (!fault && find(name))
    fault = fmt::format("the {} \"{}\" is registered twice", service ? "service key" : "command", name);
  if (fault) {
    faults_.push_back(std::move(*fault));
    return RowOptions(refused_);
  }
  Row row{RowInfo{std::string(name), runs, false, {}, std::move(args)},
          std::make_shared<const Handler>(std::move(handler))};
  if (service) return RowOptions(services_.emplace(std::string(name), std::move(row)).first->second.info);
  return RowOptions(by_length_[name.size()].emplace_back(std::move(row)).info);
}

const CommandTable::Row* CommandTable::find(std::string_view name) const {
  if (name.starts_with(kServicePrefix)) {
    auto it = services_.find(name);
    return it == services_.end() ? nullptr : &it->second;
  }
  if (name.size() >= by_length_.size()) return nullptr;
  for (const auto& row : by_length_[name.size()])
    if (row.info.name == name) return &row;
  return nullptr;
}

bool CommandTable::invoke_handler(Invocation& inv, const CallContext& c) const {
  const Row* row = find(inv.command);
  if (!row) return false;
  run(*row, std::move(inv), c);
  return true;
}

void CommandTable::invoke(Invocation inv, const CallContext& c) const {
  if (invoke_handler(inv, c)) return;
  inv.respond(Reply::failure(not_found_sentence(inv.command)));
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (auto& row : rows()) out.push_back(std::move(row.name));
  return out;
}

const CommandTable::RowInfo* CommandTable::row(std::string_view name) const {
  const Row* found = find(name);
  return found ? &found->info : nullptr;
}

std::vector<CommandTable::RowInfo> CommandTable::rows() const {
  std::vector<RowInfo> out;
  for (const auto& group : by_length_)
    for (const auto& row : group) out.push_back(row.info);
  for (const auto& [key, row] : services_) out.push_back(row.info);
  return out;
}

void CommandTable::run(const Row& row, Invocation&& inv, const CallContext& c) const {
  switch (row.info.runs) {
    case Runs::Main: {
      CallContext here = c;
      (*row.handler)(std::move(inv), here);
      return;
    }
    case Runs::Serial:
      // The context is copied: the call's window outlives nothing here.
      c.command.tasks.run_command([ctx = CallContext(c), inv = std::move(inv), handler = row.handler]() mutable {
        run_guarded(*handler, inv, ctx, "command");
      });
      return;
    case Runs::Pool:
      if (!row.info.queue.empty()) {
        // Handed on from the serial thread, so it starts after the commands
        // delivered before it.
        c.command.tasks.run_command([ctx = CallContext(c), inv = std::move(inv), handler = row.handler,
                                     queue = row.info.queue]() mutable {
          ctx.command.tasks.spawn_queued(queue, [ctx, inv = std::move(inv), handler = std::move(handler)]() mutable {
            run_guarded(*handler, inv, ctx, "task");
          });
        });
        return;
      }
      c.command.tasks.spawn([ctx = CallContext(c), inv = std::move(inv), handler = row.handler]() mutable {
        ctx.command.tasks.spawn_blocking([ctx, inv = std::move(inv), handler = std::move(handler)]() mutable {
          run_guarded(*handler, inv, ctx, "task");
        });
      });
      return;
  }
}

void answer_on_pool(TaskRuntime& tasks, Responder respond, std::string command,
                    std::move_only_function<Reply()> work) {
  tasks.spawn_blocking(
      [respond = std::move(respond), command = std::move(command), work = std::move(work)]() mutable {
        Reply reply;
        try {
          reply = work();
        } catch (...) {
          // A job that ends abnormally answers its call; later calls go on.
          reply = Reply::failure(fmt::format("the {} task ended abnormally", command));
        }
        respond(std::move(reply));
      });
}

}  // namespace corv::shell

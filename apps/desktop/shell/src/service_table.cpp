/*
 * Holds plugin service commands under keys of the form "plugin:SERVICE|COMMAND" and routes
 * invocations to them by exact key. add checks each key and records bad or repeated keys in
 * faults_ instead of failing, so the first registration of a key keeps answering. invoke hands the
 * invocation to its handler and returns false for an unknown key. read_arg gives a handler the
 * WindowHost from its context.
 */
#include "corv/shell/service_table.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corv::shell {
namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

bool is_name(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), is_name_char);
}

}  // namespace

std::expected<std::reference_wrapper<WindowHost>, std::string> read_arg(const Invocation& inv, ServiceContext& c,
                                                                       const Host&) {
  // Without a host the call answers as if the command did not exist.
  if (!c.host) return std::unexpected(not_found_sentence(inv.command));
  return std::ref(*c.host);
}

std::optional<std::string> service_key_fault(std::string_view key) {
  constexpr std::string_view kPrefix = "plugin:";
  // "plugin:window|set_title" splits at the first bar into window and set_title; a second bar
  // lands in the command part and fails there.
  auto bar = key.find('|');
  if (!key.starts_with(kPrefix) || bar == std::string_view::npos ||
      !is_name(key.substr(kPrefix.size(), bar - kPrefix.size())) || !is_name(key.substr(bar + 1)))
    return fmt::format("the service key \"{}\" is not of the form plugin:SERVICE|COMMAND", key);
  return std::nullopt;
}

void ServiceTable::add(std::string_view key, Handler handler) {
  if (auto fault = service_key_fault(key)) {
    faults_.push_back(std::move(*fault));
    return;
  }
  // try_emplace leaves an existing handler in place, so a duplicate is only a fault.
  if (!entries_.try_emplace(std::string(key), std::move(handler)).second)
    faults_.push_back(fmt::format("the service key \"{}\" is registered twice", key));
}

bool ServiceTable::invoke(Invocation& inv, ServiceContext& c) const {
  auto it = entries_.find(inv.command);
  if (it == entries_.end()) return false;
  // The invocation is moved into the handler, which is then responsible for answering it.
  it->second(std::move(inv), c);
  return true;
}

std::vector<std::string> ServiceTable::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [key, handler] : entries_) out.push_back(key);
  return out;
}

}  // namespace corv::shell

#pragma once
// Which window may call which built-in service of the window shell. The page
// reaches those services by invoke keys "plugin:" SERVICE "|" COMMAND; such a
// key runs only for a window granted it, and only from the program's own
// page. The program's own commands are not in the list: from the program's
// own page they always go to the command table.
//
// The grants are written in the services' permission terms ("core:default",
// "process:allow-restart") and resolved once, when the application context
// is built, into an access list sorted by invoke key.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corv::shell {

class PagePermissions {
 public:
  // Resolves the grants of the windows "main" and "prompter". The error names
  // a permission that no service manifest holds (a fault of the tables).
  [[nodiscard]] static std::expected<PagePermissions, std::string> build();

  // Invoke key -> the window labels granted it, "main" before "prompter".
  [[nodiscard]] const std::map<std::string, std::vector<std::string>, std::less<>>& access_list() const {
    return access_;
  }

  // Whether the window `label` showing a page that is (or is not) the
  // program's own may call `key`. Keys without "plugin:" are the program's own
  // commands: allowed from the program's own page, refused from any other.
  [[nodiscard]] std::expected<void, std::string> check(std::string_view label, std::string_view key,
                                                       bool own_page) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> access_;
};

// "Command KEY not allowed by ACL".
std::string acl_refusal(std::string_view key);

}  // namespace corv::shell

// The library commands: the take listing with its thumbnails, and the
// category list of the projects tab. Each copies the library folder out of
// the session first, so no file is read while its lock is held; a folder the
// settings could not name is the answer.
#include "corv/library/library_categories.hpp"
#include "corv/library/library_listing.hpp"
#include "corv/library/thumbnails.hpp"
#include "corv/project/categories.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_library_commands(CommandTable& d) {
  using Categories = std::expected<std::vector<project::Category>, std::string>;
  // Answers with text it writes itself: the listing of a large library is
  // megabytes, and its buffer is sized once instead of doubling.
  d.later(
      Runs::Serial, "list_library",
      [](Responder respond, AppSession& s) {
        auto library = session_library_folder(s);
        auto listing = library ? desktop::library_listing_json(*library) : std::unexpected(library.error());
        respond(listing ? Reply::success(std::move(*listing)) : Reply::failure(std::move(listing).error()));
      },
      State{});
  d.async(
      "ensure_library_thumbnails",
      [](AppSession& s) -> std::expected<std::vector<std::string>, std::string> {
        return desktop::make_missing_thumbnails(CORV_TRY(session_library_folder(s)), s.tools.ffmpeg);
      },
      State{});
  d.sync(
      "list_categories",
      [](AppSession& s) -> Categories {
        return project::read_categories(CORV_TRY(session_library_folder(s)));
      },
      State{});
  d.sync(
      "save_category",
      [](AppSession& s, const std::string& id, const std::string& name) -> Categories {
        return desktop::save_library_category(CORV_TRY(session_library_folder(s)), id, name);
      },
      State{}, Arg<std::string>{"id"}, Arg<std::string>{"name"});
  d.sync(
      "delete_category",
      [](AppSession& s, const std::string& id) -> Categories {
        return desktop::delete_library_category(CORV_TRY(session_library_folder(s)), id);
      },
      State{}, Arg<std::string>{"id"});
}

}  // namespace corv::shell

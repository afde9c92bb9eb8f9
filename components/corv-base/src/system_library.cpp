/*
 * Loads a shared library at run time with dlopen and looks up its symbols with dlsym, and turns
 * each failure into a message naming the library and, for lookups, the symbol.
 */
#include "corv/base/system_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace corv {

std::expected<SystemLibrary, std::string> SystemLibrary::open(const char* soname) {
  // dlopen counts its handles, so opening again returns the same library.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may give null, so the message falls back to a fixed text.
    const char* why = ::dlerror();
    return std::unexpected(fmt::format("{} could not be loaded: {}", soname, why ? why : "unknown error"));
  }
  return SystemLibrary(handle, soname);
}

std::expected<void*, std::string> SystemLibrary::symbol(const char* name) const {
  ::dlerror();
  // Any null address counts as a missing function, named with the stored soname.
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) return std::unexpected(fmt::format("{} has no function {}", soname_, name));
  return address;
}

}  // namespace corv

#pragma once
// A system library that only some commands use (libcurl, libcrypto,
// libsodium, libturbojpeg), opened the first time one of them runs instead of
// when the program starts: each pulls in a chain of further libraries, and
// loading them at start-up made every `corvanta invoke` pay for all of them.
// The code is still compiled against the library's own header, so each
// function keeps its declared type:
//
//   auto lib = CORV_TRY(SystemLibrary::open("libcurl.so.4"));
//   auto easy_init = CORV_LIBRARY_FUNCTION(lib, curl_easy_init);
//
// A library once opened stays loaded for the rest of the process.

#include <expected>
#include <string>

#include "corv/base/try.hpp"

namespace corv {

class SystemLibrary {
 public:
  // `soname` is the name the dynamic loader looks up ("libcurl.so.4"); the
  // error is the loader's own message.
  [[nodiscard]] static std::expected<SystemLibrary, std::string> open(const char* soname);

  // The function `name` of the library, as the type `F` its header declares.
  template <typename F>
  [[nodiscard]] std::expected<F*, std::string> function(const char* name) const {
    auto address = CORV_TRY(symbol(name));
    return reinterpret_cast<F*>(address);
  }

 private:
  explicit SystemLibrary(void* handle, const char* soname) : handle_(handle), soname_(soname) {}
  [[nodiscard]] std::expected<void*, std::string> symbol(const char* name) const;

  void* handle_;
  const char* soname_;
};

}  // namespace corv

// The function `name` of `library` with its declared type; a function
// missing from the library returns the failure from the enclosing function.
// Only the name's type is taken here (unevaluated), so the program itself
// does not link against the library.
#define CORV_LIBRARY_FUNCTION(library, name) CORV_TRY((library).function<decltype(::name)>(#name))

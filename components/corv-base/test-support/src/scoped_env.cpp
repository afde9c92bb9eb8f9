/*
 * Sets or unsets an environment variable for one scope, then restores the earlier value or its
 * absence.
 */
#include "corv/test_support/scoped_env.hpp"

#include <stdlib.h>

namespace corv::test_support {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string_view> value) : name_(name) {
  // The value is copied now, since the setenv below may invalidate getenv's pointer.
  if (const char* old = ::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, std::string(*value).c_str(), 1);
  else
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace corv::test_support

/*
 * Keeps a cancel token per thread; a CancelScope puts its token in place for its lifetime and
 * restores the previous one when destroyed, so scopes must nest.
 */
#include "corv/base/cancel.hpp"

#include <utility>

namespace corv {
namespace {

thread_local CancelToken t_current;

}  // namespace

CancelToken current_cancel_token() { return t_current; }

// An explicit token that can be stopped wins; otherwise the calling thread's current token is
// used.
CancelToken effective_cancel_token(const CancelToken& explicit_token) {
  return explicit_token.stop_possible() ? explicit_token : t_current;
}

CancelScope::CancelScope(CancelToken token) : previous_(std::exchange(t_current, std::move(token))) {}

CancelScope::~CancelScope() { t_current = std::move(previous_); }

}  // namespace corv

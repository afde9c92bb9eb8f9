// The error type: a kind to branch on, and the sentence that any text result
// receives unchanged, also through CORV_TRY.
#include "corv/base/error.hpp"

#include <expected>

#include <gtest/gtest.h>

#include "corv/base/try.hpp"

namespace corv {
namespace {

std::expected<int, Error> refuse(ErrorKind kind) { return std::unexpected(Error{kind, "needs a model"}); }

// A caller that carries plain text, as the page's answers do.
std::expected<int, std::string> as_text(ErrorKind kind) {
  int n = CORV_TRY(refuse(kind));
  return n;
}

TEST(Error, KindIsKeptAndSentenceCrossesToText) {
  for (auto kind : {ErrorKind::Failed, ErrorKind::NeedsModel}) {
    auto typed = refuse(kind);
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().kind, kind);
    auto text = as_text(kind);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "needs a model");
  }
  std::string copied = Error::failed("that take is not on disk");
  EXPECT_EQ(copied, "that take is not on disk");
  EXPECT_EQ(Error::failed("x").kind, ErrorKind::Failed);
}

}  // namespace
}  // namespace corv

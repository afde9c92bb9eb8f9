#include "corv/base/paths.hpp"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(PathIsInside, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/a/b/c.mp4", "/a/b", true},
      {"/a/b/c/d.mp4", "/a/b", true},
      {"/a/b", "/a/b", true},          // the folder itself
      {"/a/bc", "/a/b", false},        // a sibling sharing the name's start
      {"/a/bc/d.mp4", "/a/b", false},
      {"/a", "/a/b", false},           // the folder's parent
      {"/a/b/c.mp4", "/a/b/", true},   // trailing "/" on the folder
      {"/a/b/", "/a/b", true},         // ... or on the path
      {"/a/bc", "/a/b/", false},
      {"/x.mp4", "/", true},
      {"a/b/c.mp4", "a/b", true},      // both relative
      {"a/b/c.mp4", "/a/b", false},    // relative against absolute
      {"/a/b/c.mp4", "a/b", false},
      {"/a/b/../c.mp4", "/a/b", false},  // ".." below the folder is not resolved
      {"/a/b/../../etc/passwd", "/a/b", false},
      {"/a/b/./c.mp4", "/a/b", true},
      {"/a/b/c.mp4", "", false},       // no folder holds nothing
      {"", "/a/b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_is_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

}  // namespace
}  // namespace corv

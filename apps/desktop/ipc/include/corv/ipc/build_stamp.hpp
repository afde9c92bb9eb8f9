#pragma once
// Fixed into the program when it is built: the source revision (12 lower-case
// hexadecimal characters) and the build's date (yyyy-mm-dd).

namespace corv::shell {

extern const char kBuildCommit[];
extern const char kBuildDate[];

}  // namespace corv::shell

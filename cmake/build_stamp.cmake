# Writes the build stamp (the source revision's first 12 hexadecimal
# characters and the build's date) into OUT, rewriting it only when it
# changes. Run at every build: -DSOURCE_DIR=... -DOUT=... -P build_stamp.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD OUTPUT_VARIABLE revision
                RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(TOLOWER "${revision}" revision)
if(failed OR NOT revision MATCHES "^[0-9a-f]+$")
  set(revision "000000000000")
endif()
string(SUBSTRING "${revision}000000000000" 0 12 CORV_BUILD_COMMIT)
string(TIMESTAMP CORV_BUILD_DATE "%Y-%m-%d" UTC)
set(text "// Generated at build time. Do not edit.\n#include \"corv/ipc/build_stamp.hpp\"\n\nnamespace corv::shell {\nconst char kBuildCommit[] = \"${CORV_BUILD_COMMIT}\";\nconst char kBuildDate[] = \"${CORV_BUILD_DATE}\";\n}  // namespace corv::shell\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()

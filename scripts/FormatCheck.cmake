# Fails when a C++ file of source/, tests/, bench/, tools/ or fuzz/ differs from what clang-format makes of it.
# One clang-format process reads every file (a process per file took minutes on a busy two-core machine); the
# files it names in its complaints are listed.
file(GLOB_RECURSE files ${SOURCE_DIR}/source/*.cpp ${SOURCE_DIR}/source/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
     ${SOURCE_DIR}/fuzz/*.cpp)
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE complaints)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${complaints}")
  set(bad "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted$" "" f "${line}")
    list(APPEND bad ${f})
  endforeach()
  list(REMOVE_DUPLICATES bad)
  if(NOT bad)
    message(FATAL_ERROR "clang-format failed (${rc}):\n${complaints}")
  endif()
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Not formatted (run scripts/format.sh):\n  ${text}")
endif()

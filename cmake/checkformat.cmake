# Checks that every C++ file of the repository follows .clang-format: run by
# the test "format_check" as `cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P`.
# It fails with the list of files that differ (fix them with `make format`).
file(GLOB_RECURSE _sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/cli/*.cpp" "${SOURCE_DIR}/cli/*.h"
     "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.h"
     "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/bench/*.h"
     "${SOURCE_DIR}/fuzz/*.cpp" "${SOURCE_DIR}/fuzz/*.h"
     "${SOURCE_DIR}/tools/*.cpp" "${SOURCE_DIR}/tools/*.h"
     "${SOURCE_DIR}/resources/*.cpp")
set(_misformatted "")
foreach(_file IN LISTS _sources)
    execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror "${_file}"
                    WORKING_DIRECTORY "${SOURCE_DIR}"
                    RESULT_VARIABLE _result OUTPUT_QUIET ERROR_QUIET)
    if(NOT _result EQUAL 0)
        list(APPEND _misformatted "${_file}")
    endif()
endforeach()
if(_misformatted)
    list(JOIN _misformatted "\n  " _list)
    message(FATAL_ERROR "These files differ from .clang-format (run `make format`):\n  ${_list}")
endif()
list(LENGTH _sources _count)
message(STATUS "${_count} files follow .clang-format")

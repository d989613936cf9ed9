# Checks that the program's sources match .clang-format.
# Run as: cmake -DROOT=<source tree> [-DCLANG_FORMAT=<program>] -P tools/check_format.cmake
# Reformat with: clang-format -i <files> (the same list as below).
cmake_minimum_required(VERSION 3.22)

if(NOT ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT CLANG_FORMAT)
    find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
endif()

set(folders core engine panel browser editor platform resources plugin tests tools benches)
set(files "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    list(APPEND files ${found})
endforeach()
# Fixtures of the source checks are deliberately what they are.
list(FILTER files EXCLUDE REGEX "/tests/checks/fixture/")
# Written by tools/coeffs (ninja q57_regenerate_coefficients).
list(FILTER files EXCLUDE REGEX "/engine/FilterCoefficients[.]h$")
list(LENGTH files count)

execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${files}
                WORKING_DIRECTORY "${ROOT}"
                RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" offending "${errors}")
    set(names "")
    foreach(line IN LISTS offending)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted" "" line "${line}")
        list(APPEND names "${line}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
        message("not formatted: ${name}")
    endforeach()
    message(FATAL_ERROR "sources differ from .clang-format (${count} files checked)")
endif()
message("sources match .clang-format (${count} files)")

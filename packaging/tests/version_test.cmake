# The version that configure takes from the changelog's first line, for each
# kind of version Debian gives, and a clear stop where it has none.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P version_test.cmake
include(${SOURCE_DIR}/cmake/version.cmake)
file(MAKE_DIRECTORY ${WORK_DIR})
set(changelog ${WORK_DIR}/changelog)
set(failures 0)

# A table: the version in the changelog, and what configure takes.
set(cases
  "1.0.0=1.0.0" "1.0.0-1=1.0.0" "1.0.0+b1=1.0.0" "1.0.0-1+b1=1.0.0"
  "1.0.0~bpo12+1=1.0.0" "1.0.0+deb12u1=1.0.0" "1.0.0+nmu1=1.0.0"
  "2:1.0.0-3=1.0.0" "1:2.10-1~bpo12+1=2.10" "1.2~rc1=1.2" "12=12")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" pair "${case}")
  list(GET pair 0 given)
  list(GET pair 1 expected)
  file(WRITE ${changelog} "biotessa (${given}) unstable; urgency=medium\n\n  * x\n")
  biotessa_version(${changelog} got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${given}: took \"${got}\", not \"${expected}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# A changelog with no version, an empty one and a missing one stop the
# configure step, saying so.
foreach(content "biotessa unstable; urgency=medium\n" "" "-")
  file(REMOVE ${changelog})
  if(NOT content STREQUAL "-")
    file(WRITE ${changelog} "${content}")
  endif()
  file(WRITE ${WORK_DIR}/read.cmake "include(${SOURCE_DIR}/cmake/version.cmake)\n"
             "biotessa_version(${changelog} v)\nmessage(STATUS \"took \${v}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/read.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(status EQUAL 0 OR NOT err MATCHES "cannot read the version:")
    message(SEND_ERROR "\"${content}\": status ${status}, said: ${out}${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures EQUAL 0)
  message(STATUS "version test passed")
endif()

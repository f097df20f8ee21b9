# The latest entry of debian/changelog is of the project's version, so the
# two cannot drift: its upstream part, without an epoch (1:), a Debian
# revision (-1) or what Debian adds to a native version (+b1, ~bpo12+1,
# +deb12u1, +nmu1). First the reading itself, on a table of such versions
# and on first lines that hold none. Without debian/changelog it says it is
# skipped once the reading has passed.
# Usage: cmake -DSOURCE_DIR=... -DVERSION=... -DWORK_DIR=... -P version_test.cmake
# The policies of the project's CMake, so that a script run alone warns of none.
cmake_minimum_required(VERSION 3.25)
set(failures 0)
macro(failed)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

# upstream_version(CHANGELOG VAR): in VAR the upstream part of the version
# of CHANGELOG's latest entry, empty where its first line has none.
function(upstream_version changelog var)
  file(STRINGS "${changelog}" latest LIMIT_COUNT 1)
  set(${var} "" PARENT_SCOPE)
  if(latest MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([0-9]+:)?([0-9]+(\\.[0-9]+)*)[^ ()]*\\)")
    set(${var} ${CMAKE_MATCH_2} PARENT_SCOPE)
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
set(changelog ${WORK_DIR}/changelog)
# A table: the version in the changelog, and its upstream part ("" for none).
set(cases
  "1.0.0=1.0.0" "1.0.0-1=1.0.0" "1.0.0+b1=1.0.0" "1.0.0-1+b1=1.0.0"
  "1.0.0~bpo12+1=1.0.0" "1.0.0+deb12u1=1.0.0" "1.0.0+nmu1=1.0.0"
  "2:1.0.0-3=1.0.0" "1:2.10-1~bpo12+1=2.10" "1.2~rc1=1.2" "12=12" "x1.0=")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" pair "${case}")
  list(GET pair 0 given)
  list(LENGTH pair n)
  set(expected "")
  if(n GREATER 1)
    list(GET pair 1 expected)
  endif()
  file(WRITE ${changelog} "biotessa (${given}) unstable; urgency=medium\n\n  * x\n")
  upstream_version(${changelog} got)
  if(NOT got STREQUAL expected)
    failed("${given}: took \"${got}\", not \"${expected}\"")
  endif()
endforeach()
foreach(content "biotessa unstable; urgency=medium\n" "")
  file(WRITE ${changelog} "${content}")
  upstream_version(${changelog} got)
  if(NOT got STREQUAL "")
    failed("\"${content}\": took \"${got}\" from a line with no version")
  endif()
endforeach()

# A source without debian/ (a release tarball) has nothing to compare.
if(NOT EXISTS ${SOURCE_DIR}/debian/changelog)
  if(failures EQUAL 0)
    message(STATUS "version test skipped: no debian/changelog in this source")
  endif()
  return()
endif()
upstream_version(${SOURCE_DIR}/debian/changelog packaged)
if(NOT packaged STREQUAL VERSION)
  file(STRINGS ${SOURCE_DIR}/debian/changelog latest LIMIT_COUNT 1)
  failed("debian/changelog's latest entry is not of version ${VERSION}, the project's "
         "(CMakeLists.txt): \"${latest}\"")
endif()
if(failures EQUAL 0)
  message(STATUS "version test passed: debian/changelog is of version ${VERSION}")
endif()

# The build's own helpers: the hardening flags, warnings, the test and
# benchmark binaries, the path by which a test starts a built program, and
# gzip for what is installed compressed.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# biotessa_harden(): the hardening that Debian's own builds get: stack
# protector (strong), _FORTIFY_SOURCE when optimising, position-independent
# executables, and full RELRO with immediate binding. Each is added only when
# the user's own flags (CMAKE_CXX_FLAGS, CXXFLAGS, LDFLAGS, the build type's
# flags) say nothing about it, so -fno-stack-protector or -U_FORTIFY_SOURCE
# there win.
function(biotessa_harden)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(cxx "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
  set(ld "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${type}}")

  if(NOT cxx MATCHES "-f(no-)?stack-protector")
    check_cxx_compiler_flag(-fstack-protector-strong BIOTESSA_HAVE_STACK_PROTECTOR)
    if(BIOTESSA_HAVE_STACK_PROTECTOR)
      add_compile_options(-fstack-protector-strong)
    endif()
  endif()

  # _FORTIFY_SOURCE works only with optimisation (glibc warns without it), and
  # the sanitizers replace the very functions it checks. A compiler that
  # defines it already (as some distributions' do) keeps its own level.
  string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${cxx}")
  list(POP_BACK levels level)
  string(STRIP "${level}" level)
  if(NOT cxx MATCHES "_FORTIFY_SOURCE" AND level MATCHES "^-O" AND NOT level STREQUAL "-O0"
     AND NOT BIOTESSA_SANITIZE AND NOT BIOTESSA_FUZZ)
    set(CMAKE_REQUIRED_FLAGS ${level})
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}"
                              BIOTESSA_FORTIFY_UNSET)
    unset(CMAKE_REQUIRED_FLAGS)
    if(BIOTESSA_FORTIFY_UNSET)
      add_compile_definitions(_FORTIFY_SOURCE=2)
    endif()
  endif()

  if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE AND NOT cxx MATCHES "-f(no-)?(pie|PIE)"
     AND NOT ld MATCHES "(^| )-(no-)?pie")
    check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
    if(CMAKE_CXX_LINK_PIE_SUPPORTED)
      set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
    endif()
  endif()

  biotessa_harden_link(relro "-z[, ](-Wl,)?(no)?relro")
  biotessa_harden_link(now "-z[, ](-Wl,)?(now|lazy)")
endfunction()

# biotessa_harden_link(KEYWORD PATTERN): the linker's -z KEYWORD, unless the
# user's link flags (ld, of biotessa_harden) match PATTERN.
function(biotessa_harden_link keyword pattern)
  if(NOT ld MATCHES "${pattern}")
    check_linker_flag(CXX "LINKER:-z,${keyword}" BIOTESSA_HAVE_Z_${keyword})
    if(BIOTESSA_HAVE_Z_${keyword})
      add_link_options(LINKER:-z,${keyword})
    endif()
  endif()
endfunction()

# Warnings stay on for our own code; they stop the build only where we ask,
# so that a newer compiler's new warning never breaks a user's build.
function(biotessa_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(BIOTESSA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# biotessa_program_path(VAR TARGET): the path by which a test starts the
# built program TARGET. In a cross build that is a small script that runs
# the program under the emulator, since the host cannot run it itself.
function(biotessa_program_path var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-emulated)
  # One script a program, however many tests start it.
  get_property(made GLOBAL PROPERTY biotessa_emulated_${target})
  if(NOT made)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    file(GENERATE OUTPUT ${script}
      CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${target}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY biotessa_emulated_${target} ON)
  endif()
  set(${var} ${script} PARENT_SCOPE)
endfunction()

# biotessa_test_program(TARGET PROGRAM): the code of TARGET starts the built
# PROGRAM by the path in the macro TEST_PROGRAM, built before it.
function(biotessa_test_program target program)
  biotessa_program_path(path ${program})
  target_compile_definitions(${target} PRIVATE TEST_PROGRAM="${path}")
  add_dependencies(${target} ${program})
endfunction()

# biotessa_test(NAME SOURCES ... LIBS ... [PROGRAM TARGET] [LABELS ...]
# [ENVIRONMENT VAR=VALUE ...] [PROPERTIES ...]): one GoogleTest binary, its
# cases registered with CTest with these properties and environment; PROGRAM
# as in biotessa_test_program. Tests labelled "sanitize" also run in the
# sanitizer build; those labelled "no-cross" are left out of the cross builds
# (a binary's cases share its labels, so such cases have a binary of their
# own).
function(biotessa_test name)
  if(NOT BIOTESSA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "PROGRAM" "SOURCES;LIBS;LABELS;ENVIRONMENT;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  biotessa_warnings(${name})
  # GoogleTest's header, a second of compiling in each test file, is parsed
  # once a build: the first test binary precompiles it and the others, with
  # the same flags, take its copy.
  get_property(first GLOBAL PROPERTY BIOTESSA_GTEST_PCH)
  if(first)
    target_precompile_headers(${name} REUSE_FROM ${first})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    set_property(GLOBAL PROPERTY BIOTESSA_GTEST_PCH ${name})
  endif()
  # GCC (12 and 14 at least) forgets, in a precompiled header, the warnings
  # libstdc++ turns off around its string code, so its false alarms there
  # would come out in the test files: those stay off in the tests alone.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_compile_options(${name} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread
                                           -Wno-array-bounds)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_PROGRAM)
    biotessa_test_program(${name} ${T_PROGRAM})
  endif()
  # The cases are listed when CTest starts, not at build time: a cross
  # build cannot run what it makes, and so runs nothing of it while building.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_LIST ${name}_TESTS PROPERTIES ${T_PROPERTIES})
  # The labels and the environment are set by a script of our own that
  # CTest reads after the discovered cases: a list given through
  # gtest_discover_tests reaches CTest split into separate properties.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script} "foreach(t IN LISTS ${name}_TESTS)
")
  if(T_ENVIRONMENT)
    file(APPEND ${script} "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${T_ENVIRONMENT}\")
")
  endif()
  if(T_LABELS)
    file(APPEND ${script} "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\")
")
  endif()
  file(APPEND ${script} "endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# biotessa_bench(NAME SOURCES ... LIBS ...): a Google Benchmark binary, run by hand.
function(biotessa_bench name)
  if(NOT BIOTESSA_BENCH OR BIOTESSA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  biotessa_warnings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# biotessa_fuzz(NAME SOURCES ... LIBS ...): a libFuzzer target and its test
# (label fuzz), run for a bounded time on a corpus in the build folder.
function(biotessa_fuzz name)
  if(NOT BIOTESSA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  biotessa_warnings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=60 -timeout=30 ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

# biotessa_gzip(INPUT OUTPUT): gzip -9n, the smallest file, and no name or
# time in it, so two builds of one commit give the same bytes.
function(biotessa_gzip input output)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP} -9n < ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}")
endfunction()

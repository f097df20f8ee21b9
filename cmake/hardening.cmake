# The hardening that Debian's own builds get: stack protector (strong),
# _FORTIFY_SOURCE when optimising, position-independent executables, and
# full RELRO with immediate binding. Each is added only when the user's own
# flags (CMAKE_CXX_FLAGS, CXXFLAGS, LDFLAGS, the build type's flags) say
# nothing about it, so -fno-stack-protector or -U_FORTIFY_SOURCE there win.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

string(TOUPPER "${CMAKE_BUILD_TYPE}" harden_type)
set(harden_cxx "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${harden_type}}")
set(harden_ld "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${harden_type}}")

if(NOT harden_cxx MATCHES "-f(no-)?stack-protector")
  check_cxx_compiler_flag(-fstack-protector-strong BIOTESSA_HAVE_STACK_PROTECTOR)
  if(BIOTESSA_HAVE_STACK_PROTECTOR)
    add_compile_options(-fstack-protector-strong)
  endif()
endif()

# _FORTIFY_SOURCE works only with optimisation (glibc warns without it), and
# the sanitizers replace the very functions it checks. A compiler that
# defines it already (as some distributions' do) keeps its own level.
string(REGEX MATCHALL "(^| )-O[^ ]*" harden_levels "${harden_cxx}")
list(POP_BACK harden_levels harden_level)
string(STRIP "${harden_level}" harden_level)
if(NOT harden_cxx MATCHES "_FORTIFY_SOURCE" AND harden_level MATCHES "^-O" AND NOT harden_level
   STREQUAL "-O0" AND NOT BIOTESSA_SANITIZE AND NOT BIOTESSA_FUZZ)
  set(CMAKE_REQUIRED_FLAGS ${harden_level})
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error\n#endif\nint main() {}"
                            BIOTESSA_FORTIFY_UNSET)
  unset(CMAKE_REQUIRED_FLAGS)
  if(BIOTESSA_FORTIFY_UNSET)
    add_compile_definitions(_FORTIFY_SOURCE=2)
  endif()
endif()

if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE AND NOT harden_cxx MATCHES "-f(no-)?(pie|PIE)"
   AND NOT harden_ld MATCHES "(^| )-(no-)?pie")
  check_pie_supported(OUTPUT_VARIABLE harden_pie_output LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()

# harden_link(KEYWORD PATTERN): the linker's -z KEYWORD, unless the user's
# link flags match PATTERN.
function(harden_link keyword pattern)
  if(NOT harden_ld MATCHES "${pattern}")
    check_linker_flag(CXX "LINKER:-z,${keyword}" BIOTESSA_HAVE_Z_${keyword})
    if(BIOTESSA_HAVE_Z_${keyword})
      add_link_options(LINKER:-z,${keyword})
    endif()
  endif()
endfunction()
harden_link(relro "-z[, ](-Wl,)?(no)?relro")
harden_link(now "-z[, ](-Wl,)?(now|lazy)")

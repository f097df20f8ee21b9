# biotessa_version(CHANGELOG VAR): in VAR the version of the latest entry of
# the Debian changelog CHANGELOG, as CMake takes it (numbers and dots): the
# upstream part, without an epoch (1:), a Debian revision (-1) or what
# Debian adds to a native version (+b1, ~bpo12+1, +deb12u1, +nmu1). A
# changelog that cannot be read, or whose first line has no version, stops
# the configure step.
function(biotessa_version changelog var)
  if(NOT EXISTS "${changelog}" OR IS_DIRECTORY "${changelog}")
    message(FATAL_ERROR "cannot read the version: ${changelog} is missing")
  endif()
  file(STRINGS "${changelog}" latest LIMIT_COUNT 1)
  if(NOT latest MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([0-9]+:)?([0-9]+(\\.[0-9]+)*)[^ ()]*\\)")
    message(FATAL_ERROR "cannot read the version: the first line of ${changelog} "
                        "has none: \"${latest}\"")
  endif()
  set(${var} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

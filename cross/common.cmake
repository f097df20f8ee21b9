# What the three cross builds share: Debian's cross compiler for the triple
# that the including file sets, libraries and headers from that triple's
# tree only (never the host's: no host SDL or X11 can slip in), and
# qemu-user to run what was built, with the triple's tree as its root for
# the dynamic loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BIOTESSA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BIOTESSA_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BIOTESSA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER) # build tools such as scdoc run on the host
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${BIOTESSA_CROSS_QEMU} -L /usr/${BIOTESSA_CROSS_TRIPLE})

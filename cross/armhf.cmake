# 32-bit ARM, hard float: long double is a double, and the compiler has no
# 128-bit integer.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BIOTESSA_CROSS_TRIPLE arm-linux-gnueabihf)
set(BIOTESSA_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

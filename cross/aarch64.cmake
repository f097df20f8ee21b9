# 64-bit ARM: its long double has a 113-bit significand.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BIOTESSA_CROSS_TRIPLE aarch64-linux-gnu)
set(BIOTESSA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

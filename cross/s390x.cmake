# IBM Z: big-endian, with a 113-bit long double.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BIOTESSA_CROSS_TRIPLE s390x-linux-gnu)
set(BIOTESSA_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

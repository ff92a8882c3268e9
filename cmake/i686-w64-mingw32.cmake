# 32-bit Windows, cross-compiled on Debian with mingw-w64 (the posix thread
# model, which GCC's OpenMP runtime needs) and run under Wine.
#
# As on i386 Linux, float and double arithmetic uses SSE2 (-mfpmath=sse) and
# rounds to its type at every operation; long double and the x87 assembly
# stay on the x87 unit. The 32-bit Windows ABI keeps the stack aligned to 4
# bytes only: with -mincoming-stack-boundary=2 GCC realigns the stack in
# every function that keeps 16-byte SSE values on it, so that a caller built
# by another compiler, or a thread started by the system, cannot make an
# aligned spill fault.
#
# Every program links its C, C++ and OpenMP runtimes statically (-static):
# the DLLs import only Windows system DLLs (and the math DLL the core DLL).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QMTVM_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QMTVM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QMTVM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QMTVM_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QMTVM_MINGW_PREFIX}-objdump)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/${QMTVM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest runs the test programs through Wine (tools/wine_run.sh).
find_program(QMTVM_WINE wine)
if(QMTVM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh)
endif()

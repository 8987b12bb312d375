# The 32-bit (i386) build on a 64-bit Debian host: Debian's i686 cross compiler, the i386 multiarch
# packages (unixODBC, OpenSSL, GoogleTest) under /usr/lib/i386-linux-gnu, and the program that runs
# the 32-bit test programs where the machine cannot.
#   cmake -S . -B build/test-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# pkg-config answers from the i386 folders only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Some machine kinds refuse 32-bit programs ("Exec format error"): there the tests run under
# qemu-i386 user-mode emulation with the host's i386 loader and libraries. Where the i386 loader
# itself runs, 32-bit programs run natively and the same tests run without it.
execute_process(COMMAND /lib/ld-linux.so.2 --version RESULT_VARIABLE _vrex_i386_native OUTPUT_QUIET ERROR_QUIET)
if(NOT _vrex_i386_native EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /)
endif()

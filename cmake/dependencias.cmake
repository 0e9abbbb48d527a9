# Every library the project uses; scripts/dependencias.sh installs their Debian packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
if(WIN32)
  # The third-party libraries are linked statically (scripts/bibliotecas_mingw.sh).
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(ZLIB_USE_STATIC_LIBS ON)
  # Each program is one self-contained .exe, but those that link Qt (OSKEL_RUNTIME_DLL): Qt's
  # DLLs use the compiler's runtime DLLs, so such a program does too (one C++ runtime in the
  # process) and they ship beside it (build-windows/dist). A build folder configured by the
  # old toolchain still holds the static flags in its cache.
  string(REGEX REPLACE "-static(-libgcc|-libstdc\\+\\+)?" "" _sem_static "${CMAKE_EXE_LINKER_FLAGS}")
  string(STRIP "${_sem_static}" _sem_static)
  set(CMAKE_EXE_LINKER_FLAGS "${_sem_static}" CACHE STRING "" FORCE)
  foreach(_opcao -static -static-libgcc -static-libstdc++)
    add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:OSKEL_RUNTIME_DLL>>>:${_opcao}>")
  endforeach()
endif()
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)

# Asio 1.22 ships no CMake config nor .pc file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(oskel_asio INTERFACE)
target_include_directories(oskel_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(oskel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
# Asio 1.22 looks for the coroutines TS on clang; clang 14 has the C++20 ones (<coroutine>).
target_compile_definitions(oskel_asio INTERFACE $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
target_link_libraries(oskel_asio INTERFACE Threads::Threads OpenSSL::SSL OpenSSL::Crypto)
if(WIN32)
  target_link_libraries(oskel_asio INTERFACE ws2_32 mswsock)
  target_link_libraries(OpenSSL::Crypto INTERFACE ws2_32 crypt32 user32 advapi32)
endif()

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# libzip's CMake config needs zipcmp/zipmerge/ziptool; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# cpp-httplib 0.11 is a compiled library; its .pc defines CPPHTTPLIB_OPENSSL_SUPPORT.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Reverse names within a deadline, on the scan's own loop.
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
# What faces the network (the local status server): requests bounded before they are read.
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
if(WIN32)
  # Static libraries: no dllimport, and what they link themselves (pkg-config --static).
  target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)
  target_compile_definitions(PkgConfig::UTF8PROC INTERFACE UTF8PROC_STATIC)
  target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
  target_compile_definitions(PkgConfig::CARES INTERFACE CARES_STATICLIB)
  set(ZIP_DEPENDENCIAS ${LIBZIP_STATIC_LIBRARIES})
  list(REMOVE_ITEM ZIP_DEPENDENCIAS zip)  # the target already names the archive itself
  target_link_libraries(PkgConfig::LIBZIP INTERFACE ${ZIP_DEPENDENCIAS})
  target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  # Its .pc names none of the system libraries it calls.
  target_link_libraries(PkgConfig::MHD INTERFACE ws2_32)
endif()

if(OSKEL_GUI)
  if(WIN32)
    # Qt for mingw holds only what the program uses (scripts/qt_mingw.sh).
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  else()
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  endif()
endif()
if(OSKEL_TESTES)
  find_package(GTest REQUIRED)
endif()
if(OSKEL_BENCH)
  find_package(benchmark REQUIRED)
endif()

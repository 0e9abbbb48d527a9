# Every library the project uses; scripts/dependencias.sh installs their Debian packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)

# Asio 1.22 ships no CMake config nor .pc file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(oskel_asio INTERFACE)
target_include_directories(oskel_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(oskel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(oskel_asio INTERFACE Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# libzip's CMake config needs zipcmp/zipmerge/ziptool; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# cpp-httplib 0.11 is a compiled library; its .pc defines CPPHTTPLIB_OPENSSL_SUPPORT.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Reverse names within a deadline, on the scan's own loop.
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)

if(OSKEL_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
endif()
if(OSKEL_TESTES)
  find_package(GTest REQUIRED)
endif()
if(OSKEL_BENCH)
  find_package(benchmark REQUIRED)
endif()

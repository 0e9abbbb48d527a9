# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and
# std::mutex need them). The third-party libraries come from scripts/bibliotecas_mingw.sh,
# which writes the list of their prefixes; `make windows` passes it as OSKEL_MINGW_LIBS. Qt
# comes from scripts/qt_mingw.sh, whose file `make windows` passes as OSKEL_MINGW_QT.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLO x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLO}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLO}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLO}-windres)
set(CMAKE_AR ${MINGW_TRIPLO}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLO}-gcc-ranlib-posix CACHE FILEPATH "")

# The prefixes of the libraries built for mingw (one per library, keyed by its version).
if(OSKEL_MINGW_LIBS AND EXISTS "${OSKEL_MINGW_LIBS}")
  include("${OSKEL_MINGW_LIBS}")
endif()
# Qt for mingw; moc, rcc and uic are Debian's host tools (QT_HOST_PATH).
if(OSKEL_MINGW_QT AND EXISTS "${OSKEL_MINGW_QT}")
  include("${OSKEL_MINGW_QT}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLO} ${OSKEL_MINGW_PREFIXOS} ${OSKEL_MINGW_QT_PREFIXO})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_compile projects read this file again: they must see the same list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSKEL_MINGW_LIBS OSKEL_MINGW_QT)

# pkg-config sees only the .pc files of those prefixes, never the host's.
if(OSKEL_MINGW_PREFIXOS)
  set(_pc "")
  foreach(_p ${OSKEL_MINGW_PREFIXOS})
    list(APPEND _pc "${_p}/lib/pkgconfig")
  endforeach()
  string(REPLACE ";" ":" _pc "${_pc}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_pc}")
  set(ENV{PKG_CONFIG_PATH} "")
endif()


# Tests run under Wine (Debian's wine64 keeps its loader outside PATH).
find_program(OSKEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(OSKEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OSKEL_WINE})
endif()

# Every outside library the project links, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# libjpeg-turbo's own API: marker access (EXIF, Adobe) and CMYK output for decoding.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# The shell's window (SDL2) and the web view's browser engine (WebKitGTK, GTK 3) are
# opened while the program runs, when a run first needs them (SharedLibrary): the code
# using them compiles against their headers (vesk_headers_of) and does not link them.
pkg_check_modules(SDL2 IMPORTED_TARGET sdl2)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# GLib, GObject and GIO, which the web engine's code calls directly.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

# vesk_headers_of(<target> <PRIVATE|PUBLIC> <imported library>): target (and, PUBLIC, what
# links it) compiles against the library's headers (include paths and compile options)
# without linking it.
function(vesk_headers_of target scope library)
    target_include_directories(${target} ${scope}
        $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} ${scope}
        $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_OPTIONS>)
endfunction()

# giflib ships no pkg-config file.
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(Vesk::gif UNKNOWN IMPORTED)
set_target_properties(Vesk::gif PROPERTIES IMPORTED_LOCATION ${GIF_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${GIF_INCLUDE_DIR})

# cpp-httplib is header-only; test servers and the devserver use it with OpenSSL.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(Vesk::httplib INTERFACE IMPORTED)
set_target_properties(Vesk::httplib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${HTTPLIB_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(Vesk::httplib INTERFACE PkgConfig::OPENSSL Threads::Threads)
# Debian ships cpp-httplib split: the header declares, libcpp-httplib defines.
find_library(HTTPLIB_LIBRARY cpp-httplib)
if(HTTPLIB_LIBRARY)
    target_link_libraries(Vesk::httplib INTERFACE ${HTTPLIB_LIBRARY})
endif()

if(VESK_TESTS)
    find_package(GTest REQUIRED)
endif()
if(VESK_BENCH AND NOT VESK_SANITIZE AND NOT VESK_TSAN)
    find_package(benchmark REQUIRED)
endif()

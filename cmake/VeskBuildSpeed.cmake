# What keeps a build quick: the compiler cache, the linker, and the generated file
# that holds the only absolute path the code needs.

# Compiler cache. Paths under the source tree are made relative (base directory) and
# the working folder is left out of the hash, so a fresh clone in another folder on
# the same machine finds what an earlier clone compiled. The cache lives in ccache's
# default folder, the user's cache folder (~/.cache/ccache). A launcher given on the
# command line wins.
if(VESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(VESK_CCACHE_PROGRAM ccache)
    if(VESK_CCACHE_PROGRAM)
        set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
            ${VESK_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    endif()
endif()

# Linker: mold, else lld, else the compiler's default. Test programs with the
# sanitizers and debug information run to hundreds of megabytes; GNU ld takes
# seconds on each where mold takes a fraction.
if(VESK_FAST_LINKER)
    foreach(linker mold lld)
        find_program(VESK_LD_${linker} ld.${linker})
        if(VESK_LD_${linker})
            add_link_options(-fuse-ld=${linker})
            break()
        endif()
    endforeach()
endif()

# vesk_module(<target> [DEPS <targets>...] [TEST_DEPS <targets>...]
#             [NO_UNITY] [ALONE <files>...] [SHARDS <n>])
#
# Declares the module in the calling folder: a static library of every .cpp below
# that folder (sub-folders such as detail/ included, but not those holding a
# CMakeLists.txt of their own), with include paths from the repository root.
# Its tests are every .cpp in tests/<the module's folder>/ (tests/platform/uikit for
# platform/uikit), built into <target>_tests and
# registered with CTest; tests/support is linked in when it exists. SHARDS n registers the
# suite as n CTest tests (<target>/1 … <target>/n), each running every n-th test of the
# binary (GoogleTest's sharding), so that a long suite runs on several cores; CTest starts
# the shards first, before the short suites.
#
# Unity build. The module's sources, and its tests, are compiled in batches of about
# VESK_UNITY_BATCH files, each batch one translation unit that includes its files
# one after the other: headers are parsed once per batch instead of once per file.
# The one rule this puts on code: what a .cpp declares for itself alone (names in
# its anonymous namespace, static functions and variables, file-scope using
# declarations and aliases, macros) is seen by the files after it in its batch, so
# no two files of one module (or of its tests folder) may declare such a name
# twice. Name file-local helpers after what they serve (cookieLower, not lower),
# and #undef a macro at the end of the file that defines it.
# A file that cannot keep the rule is listed after ALONE (paths from the repository
# root, sources or tests) and compiled on its own, as is a file whose
# SKIP_UNITY_BUILD_INCLUSION property is set; NO_UNITY builds the whole module and its
# tests file by file. -DVESK_UNITY=OFF turns batches off for a build folder.
function(vesk_module target)
    cmake_parse_arguments(ARG "NO_UNITY" "SHARDS" "DEPS;TEST_DEPS;ALONE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Leave out sources of nested modules (sdk/lumechat/stats inside sdk/lumechat).
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(n IN LISTS nested)
        get_filename_component(ndir ${n} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${ndir}/")
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
    # The fuzz targets link the modules: libFuzzer's coverage instrumentation goes into them.
    if(VESK_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()

    set(alone)
    foreach(f IN LISTS ARG_ALONE)
        list(APPEND alone ${PROJECT_SOURCE_DIR}/${f})
    endforeach()
    vesk_unity(${target} ${ARG_NO_UNITY} "${alone}")

    file(RELATIVE_PATH module_dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(test_dir ${PROJECT_SOURCE_DIR}/tests/${module_dir})
    set_property(GLOBAL APPEND PROPERTY VESK_MODULE_FOLDERS "${module_dir}/=${target}")
    set_property(GLOBAL APPEND PROPERTY VESK_MODULES ${target})
    set_property(GLOBAL PROPERTY VESK_TEST_DIR_${target} ${test_dir})
    set_property(GLOBAL PROPERTY VESK_TEST_DEPS_${target} ${ARG_TEST_DEPS})
    set_property(GLOBAL PROPERTY VESK_NO_UNITY_${target} ${ARG_NO_UNITY})
    set_property(GLOBAL PROPERTY VESK_ALONE_${target} ${alone})
    set_property(GLOBAL PROPERTY VESK_SHARDS_${target} ${ARG_SHARDS})
endfunction()

# vesk_unity(<target> <no_unity> <alone files>): compiles the target's .cpp files in
# batches, unless no_unity is true or the build folder turned batches off; the alone
# files (absolute paths) are compiled on their own. Each batch is a generated file in
# the build folder that includes its sources by their path from the repository root
# (an include path), never by an absolute path, so that the compiler cache of a clone
# in another folder serves it too (CMake's own unity build writes absolute paths).
# Source properties are set in the calling folder, which must be the one that made the
# target.
function(vesk_unity target no_unity alone)
    if(NOT VESK_UNITY OR no_unity)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(batched)
    foreach(source IN LISTS sources)
        string(FIND "${source}" "${PROJECT_SOURCE_DIR}/" at)
        get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(generated ${source} GENERATED)
        if(source MATCHES "\\.cpp$" AND at EQUAL 0 AND NOT source IN_LIST alone AND NOT skip
           AND NOT generated)
            list(APPEND batched ${source})
        endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        return()
    endif()
    # As many batches as VESK_UNITY_BATCH files need, the files shared evenly.
    math(EXPR batches "(${count} + ${VESK_UNITY_BATCH} - 1) / ${VESK_UNITY_BATCH}")
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
    file(GLOB stale ${folder}/*.cpp)
    set(made)
    math(EXPR last "${batches} - 1")
    foreach(batch RANGE ${last})
        math(EXPR first "${batch} * ${count} / ${batches}")
        math(EXPR after "(${batch} + 1) * ${count} / ${batches}")
        math(EXPR end "${after} - 1")
        set(content "// Generated by vesk_unity (cmake/VeskModule.cmake): one batch of ${target}.\n")
        foreach(i RANGE ${first} ${end})
            list(GET batched ${i} source)
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
            string(APPEND content "#include \"${relative}\"\n")
        endforeach()
        set(file ${folder}/batch${batch}.cpp)
        # Written only when it changes, so that configuring again rebuilds nothing.
        file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
        list(APPEND made ${file})
    endforeach()
    list(REMOVE_ITEM stale ${made})
    if(stale)
        file(REMOVE ${stale})
    endif()
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${made})
    # GCC takes an included .cpp for a header and warns when a class there holds a
    # member of a type from the file's anonymous namespace: within a batch that is fine.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# vesk_included_modules(<source> <out>): the modules whose headers the source file
# includes ("app/Book.h" is vesk_app's), for a program that should link, and make the
# build compile, only what it uses.
function(vesk_included_modules source out)
    get_property(folders GLOBAL PROPERTY VESK_MODULE_FOLDERS)
    file(STRINGS ${source} includes REGEX "^#include \"")
    set(modules)
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
        set(best "")
        set(best_length 0)
        foreach(pair IN LISTS folders)
            string(REPLACE "=" ";" pair "${pair}")
            list(GET pair 0 folder)
            list(GET pair 1 module)
            string(LENGTH "${folder}" length)
            string(FIND "${header}" "${folder}" at)
            if(at EQUAL 0 AND length GREATER best_length)
                set(best ${module})
                set(best_length ${length})
            endif()
        endforeach()
        if(best)
            list(APPEND modules ${best})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES modules)
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

# Called once all modules are declared, so that tests/support may use any of them.
function(vesk_add_module_tests)
    get_property(modules GLOBAL PROPERTY VESK_MODULES)
    add_library(vesk_all INTERFACE)
    target_link_libraries(vesk_all INTERFACE ${modules})
    if(NOT VESK_TESTS)
        return()
    endif()
    foreach(target IN LISTS modules)
        get_property(test_dir GLOBAL PROPERTY VESK_TEST_DIR_${target})
        get_property(test_deps GLOBAL PROPERTY VESK_TEST_DEPS_${target})
        get_property(no_unity GLOBAL PROPERTY VESK_NO_UNITY_${target})
        get_property(alone GLOBAL PROPERTY VESK_ALONE_${target})
        file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
        if(NOT test_sources)
            continue()
        endif()
        add_executable(${target}_tests ${test_sources})
        vesk_test_options(${target}_tests)
        target_link_libraries(${target}_tests PRIVATE ${target} ${test_deps} GTest::gtest GTest::gmock)
        if(TARGET vesk_test_support)
            target_link_libraries(${target}_tests PRIVATE vesk_test_support)
        endif()
        vesk_unity(${target}_tests "${no_unity}" "${alone}")
        get_property(shards GLOBAL PROPERTY VESK_SHARDS_${target})
        if(NOT shards OR shards LESS 2)
            add_test(NAME ${target} COMMAND ${target}_tests)
            vesk_suite_environment(${target} ${target})
            continue()
        endif()
        math(EXPR last "${shards} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            add_test(NAME ${target}/${number} COMMAND ${target}_tests)
            vesk_suite_environment(${target}/${number} ${target}-${number}
                GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
            set_tests_properties(${target}/${number} PROPERTIES COST 100)
        endforeach()
    endforeach()
endfunction()

# vesk_suite_environment(<test> <device folder> [<VAR=value>...]): the environment a suite
# (a shard) runs in: the bundle's resources, and a device folder of its own under the build
# tree, so that a test that forgets TemporaryDevice never writes into the user's simulated
# phone.
function(vesk_suite_environment test device)
    set(environment VESK_RESOURCES_DIR=${PROJECT_SOURCE_DIR}/resources
        VESK_DEVICE_DIR=${CMAKE_BINARY_DIR}/test-devices/${device} ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# vesk_suite(<name> SOURCES <files>... LINKS <targets>...): a suite of its own beside the
# one vesk_module makes of a module's tests folder, for tests that must run apart from it
# (a thread-sanitizer run of only them, scripts/tsan-suites): the binary <name>_tests,
# built with the test options and linked with the targets, tests/support and GoogleTest,
# registered with CTest as <name> in the suites' environment.
function(vesk_suite name)
    if(NOT VESK_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name}_tests ${ARG_SOURCES})
    vesk_test_options(${name}_tests)
    target_link_libraries(${name}_tests PRIVATE ${ARG_LINKS} vesk_test_support GTest::gtest
        GTest::gmock)
    add_test(NAME ${name} COMMAND ${name}_tests)
    vesk_suite_environment(${name} ${name})
endfunction()

# vesk_test_options(<target>): the compile options of test code (VESK_TEST_OPTIONS, set in
# the top CMakeLists.txt), for every target built of tests rather than of the modules.
function(vesk_test_options target)
    if(VESK_TEST_OPTIONS)
        target_compile_options(${target} PRIVATE ${VESK_TEST_OPTIONS})
    endif()
endfunction()

# vesk_module(<target> [DEPS <targets>...])
#
# Declares the module in the calling folder: a static library of every .cpp below
# that folder (sub-folders such as detail/ included, but not those holding a
# CMakeLists.txt of their own), with include paths from the repository root.
# Its tests are every .cpp in tests/<folder name>/, built into <target>_tests and
# registered with CTest; tests/support is linked in when it exists.
function(vesk_module target)
    cmake_parse_arguments(ARG "" "TESTS" "DEPS;TEST_DEPS" ${ARGN})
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

    if(ARG_TESTS)
        set(test_dir ${PROJECT_SOURCE_DIR}/tests/${ARG_TESTS})
    else()
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(leaf ${rel} NAME)
        set(test_dir ${PROJECT_SOURCE_DIR}/tests/${leaf})
    endif()
    set_property(GLOBAL APPEND PROPERTY VESK_MODULES ${target})
    set_property(GLOBAL PROPERTY VESK_TEST_DIR_${target} ${test_dir})
    set_property(GLOBAL PROPERTY VESK_TEST_DEPS_${target} ${ARG_TEST_DEPS})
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
        file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
        if(NOT test_sources)
            continue()
        endif()
        add_executable(${target}_tests ${test_sources})
        target_link_libraries(${target}_tests PRIVATE ${target} ${test_deps} GTest::gtest GTest::gmock)
        if(TARGET vesk_test_support)
            target_link_libraries(${target}_tests PRIVATE vesk_test_support)
        endif()
        target_compile_definitions(${target}_tests PRIVATE
            VESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            VESK_TEST_DATA_DIR="${test_dir}/data")
        add_test(NAME ${target} COMMAND ${target}_tests)
        # Each suite gets a device folder of its own under the build tree, so a test
        # that forgets TemporaryDevice never writes into the user's simulated phone.
        set_tests_properties(${target} PROPERTIES
            ENVIRONMENT "VESK_RESOURCES_DIR=${PROJECT_SOURCE_DIR}/resources;VESK_DEVICE_DIR=${CMAKE_BINARY_DIR}/test-devices/${target}")
    endforeach()
endfunction()

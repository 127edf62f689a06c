# Shared build rules: warnings for our own code, folder-globbed libraries and one test program per folder.

function(shelvara_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Library targets compile their files in batches (one translation unit per eight files), which spares
# parsing the same Qt headers over and over: most of the build's time on a small machine.
function(shelvara_unity target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# Collects the .cpp and .h files of the given folders (relative to the current source dir).
function(shelvara_sources out)
    set(files)
    foreach(dir ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test folder: every .cpp in the folder, linked to the given libraries.
# The test name is the folder path with slashes turned into underscores.
function(shelvara_test_folder dir)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    if(NOT sources)
        return()
    endif()
    string(REPLACE "/" "_" name "test_${dir}")
    add_executable(${name} ${sources})
    shelvara_warnings(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    # Test code is built without optimisation (the code under test is optimised in its libraries): it
    # compiles much faster, which matters on a small CI machine.
    target_compile_options(${name} PRIVATE -O0)
    # Every test program links the same libraries, so that all of them share one precompiled header.
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ShelvaraApp ShelvaraTestSupport GTest::gmock GTest::gtest)
    if(NOT SHELVARA_NO_PCH)
        target_precompile_headers(${name} REUSE_FROM ShelvaraTestPch)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SHELVARA_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output"
        TIMEOUT 600)
endfunction()

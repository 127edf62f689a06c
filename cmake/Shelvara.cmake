# Shared build rules: one set of compile options for our own code, folder-globbed libraries, test fixture
# libraries and one test program per folder.

# Warnings are errors where it is asked for: ./test.sh (and so CI and every landing) turns this on, a
# developer's own configure leaves it off so that a warning never blocks trying something out.
option(SHELVARA_WERROR "Treat compiler warnings as errors" OFF)

# The compile options of every library, program, test and benchmark of ours, in one place.
# QT_USE_QSTRINGBUILDER makes `a + b` of strings a lazy builder: write `QString s = a + b;`, never `auto`.
# ShelvaraUnsanitizedOptions are the same without the sanitizers of a sanitized or fuzzing build, for the
# application's launcher alone, which must be under way within a moment of its start in every build: a
# sanitizer's runtime is a library to load and ready before any code of the program runs.
set(shelvaraWarnings -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual $<$<BOOL:${SHELVARA_WERROR}>:-Werror>)
set(shelvaraDefinitions QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER)
foreach(options ShelvaraCompileOptions ShelvaraUnsanitizedOptions)
    add_library(${options} INTERFACE)
    target_compile_options(${options} INTERFACE ${shelvaraWarnings})
    target_compile_definitions(${options} INTERFACE ${shelvaraDefinitions})
endforeach()

# A fuzzing configuration (scripts/fuzz.sh, clang only) builds all our code with the address and
# undefined-behaviour sanitizers and libFuzzer's coverage, and adds the fuzz_<target> programs.
option(SHELVARA_FUZZ "Build the libFuzzer programs, with sanitizers on all our code (clang)" OFF)
if(SHELVARA_FUZZ)
    target_compile_options(ShelvaraCompileOptions INTERFACE -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    target_link_options(ShelvaraCompileOptions INTERFACE -fsanitize=address,undefined)
    # clang 16 implements what libstdc++ 12's <expected> needs but does not announce it yet: without
    # this the header declares nothing.
    target_compile_options(ShelvaraCompileOptions INTERFACE -U__cpp_concepts -D__cpp_concepts=202002L)
endif()

# How long one test program may run.
set(SHELVARA_TEST_TIMEOUT 600)
# The status with which a test program ends when every test it selected was skipped (tests/support's main):
# ctest reports such an entry as skipped, not passed.
set(SHELVARA_TEST_SKIPPED_STATUS 77)

# A sanitized configuration (scripts/sanitize.sh, gcc) builds all our code with the address and
# undefined-behaviour sanitizers, so that the tests find a use after free, an overflow or undefined
# behaviour where it happens. Any report ends the program. The tests run several times slower.
option(SHELVARA_SANITIZE "Build all our code with the address and undefined-behaviour sanitizers" OFF)
if(SHELVARA_SANITIZE)
    target_compile_options(ShelvaraCompileOptions INTERFACE -fsanitize=address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(ShelvaraCompileOptions INTERFACE -fsanitize=address,undefined)
    set(SHELVARA_TEST_TIMEOUT 2400)
endif()

# The allocator of the programs, the benchmarks that measure them and the tests: the C library's (system) or
# mimalloc, linked even though nothing names it, so that it stands in for malloc and free of the whole
# process. The C library's, by measurement (bench/compare.sh allocators, the two builds alternating, medians
# of five runs): with mimalloc the PDF export of 10,000 books took 1.7 times as long (4.1 against 2.5 s; its
# process had twice the page faults and 2.5 times the system time, freed pages being handed back and faulted
# in anew), the program's start on 100,000 books spent 1.24 times the processor time until 2 s after its
# first page and held 125 against 116 MiB (58.6 against 56.5 on an empty library), the CSV export and the
# search over 100,000 books were within the noise of each other, and the search's process peaked 60 MiB
# higher; only the import of 10,000 rows was faster with it (1.4 against 1.75 s, the fastest runs alike).
# Never in a build with sanitizers, which bring their own allocator.
set(SHELVARA_ALLOCATOR "system" CACHE STRING "The programs' allocator: system or mimalloc")
set_property(CACHE SHELVARA_ALLOCATOR PROPERTY STRINGS system mimalloc)
if(NOT SHELVARA_ALLOCATOR MATCHES "^(system|mimalloc)$")
    message(FATAL_ERROR "SHELVARA_ALLOCATOR is system or mimalloc, not ${SHELVARA_ALLOCATOR}")
endif()
if(SHELVARA_ALLOCATOR STREQUAL "mimalloc" AND NOT SHELVARA_FUZZ AND NOT SHELVARA_SANITIZE)
    find_package(mimalloc REQUIRED)
endif()
function(shelvara_allocator target)
    if(SHELVARA_ALLOCATOR STREQUAL "mimalloc" AND NOT SHELVARA_FUZZ AND NOT SHELVARA_SANITIZE)
        target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed mimalloc -Wl,--pop-state)
    endif()
endfunction()

# Gives a target of ours the shared compile options (not passed on to what links it).
function(shelvara_compile_options target)
    target_link_libraries(${target} PRIVATE ShelvaraCompileOptions)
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

# Test code is built without optimisation (the code under test is optimised in its libraries): it compiles
# much faster, which matters on a small CI machine. It shares one precompiled header (tests/support).
function(shelvara_test_code target)
    shelvara_compile_options(${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE -O0)
    if(NOT SHELVARA_NO_PCH)
        target_precompile_headers(${target} REUSE_FROM ShelvaraTestPch)
    endif()
endfunction()

# A test fixture that more than one test program may use (a fresh library with its repositories, stand-in
# views): a static library built once. Its files stay in their test folder and are left out of that
# folder's own program, which links the fixture like any other.
#   shelvara_test_fixture(Name dir FILES a.cpp a.h ... LIBS libraries...)
function(shelvara_test_fixture name dir)
    cmake_parse_arguments(ARG "" "" "FILES;LIBS" ${ARGN})
    set(files)
    foreach(file ${ARG_FILES})
        list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${file})
    endforeach()
    add_library(${name} STATIC ${files})
    shelvara_test_code(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} ShelvaraTestSupport GTest::gmock GTest::gtest)
    set_property(GLOBAL APPEND PROPERTY SHELVARA_TEST_FIXTURE_FILES ${files})
endfunction()

# One GoogleTest program per test folder: every .cpp in the folder (fixture files left out), linked to the
# libraries the folder tests and the fixtures it uses. The test name is the folder path with slashes
# turned into underscores.
#
# A program whose tests take minutes runs as several ctest entries, side by side: ENTRIES lists pairs of an
# entry's name and its GoogleTest filter (whole suites, "Suite.*:Other.*"); each becomes the entry
# <program>_<name>, and the program's own entry runs every test no filter names, so that each test runs in
# exactly one entry. The check_<program>_entries entry (cmake/CheckTestEntries.cmake) fails when a pattern of
# a filter selects no test (a suite renamed, whose tests then run in the main entry instead of their own), and
# when the filters of two entries select one test (it would run twice). An entry that selects no test fails,
# and one whose every test was skipped is reported as skipped: an entry that ran no case never passes.
function(shelvara_test_folder dir)
    cmake_parse_arguments(ARG "" "" "LIBS;ENTRIES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    get_property(fixture_files GLOBAL PROPERTY SHELVARA_TEST_FIXTURE_FILES)
    if(fixture_files)
        list(REMOVE_ITEM sources ${fixture_files})
    endif()
    if(NOT sources)
        return()
    endif()
    string(REPLACE "/" "_" name "test_${dir}")
    add_executable(${name} ${sources})
    shelvara_test_code(${name})
    # The tests run on the allocator the programs ship with.
    shelvara_allocator(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ShelvaraTestSupport GTest::gmock GTest::gtest)
    set(entries ${name})
    set(named_filters)
    set(entry_filters)
    while(ARG_ENTRIES)
        list(POP_FRONT ARG_ENTRIES entry filter)
        add_test(NAME ${name}_${entry} COMMAND ${name} --gtest_filter=${filter})
        list(APPEND entries ${name}_${entry})
        list(APPEND entry_filters ${filter})
        string(APPEND named_filters ":${filter}")
    endwhile()
    if(named_filters)
        string(SUBSTRING "${named_filters}" 1 -1 named_filters)
        add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${named_filters})
        string(REPLACE ";" "|" entry_filters "${entry_filters}")
        add_test(NAME check_${name}_entries COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
            "-DFILTERS=${entry_filters}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckTestEntries.cmake)
        set_tests_properties(check_${name}_entries PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${entries} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SHELVARA_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output"
        TIMEOUT ${SHELVARA_TEST_TIMEOUT} SKIP_RETURN_CODE ${SHELVARA_TEST_SKIPPED_STATUS})
endfunction()

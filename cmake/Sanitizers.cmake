# CHENFAN_SANITIZE: empty, "address" (AddressSanitizer + UndefinedBehaviorSanitizer) or "thread".
set(CHENFAN_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(CHENFAN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(CHENFAN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT CHENFAN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "CHENFAN_SANITIZE must be empty, address or thread")
endif()

# CHENFAN_FUZZ: clang only, with CHENFAN_SANITIZE=address. Every target gets libFuzzer's
# coverage counters; fuzz/ adds the fuzzer program itself.
option(CHENFAN_FUZZ "Build the libFuzzer target (clang)" OFF)
if(CHENFAN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "CHENFAN_FUZZ needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The test programs the sanitizer stages run. chenfan_sanitizer_tests(LABEL TARGETS ... TESTS ...)
# makes the programs part of the build target <LABEL>_suite and gives the tests the CTest label
# LABEL: "asan" for the AddressSanitizer stage, "tsan" for the ThreadSanitizer stage. Call it in
# the folder that adds the tests.
add_custom_target(asan_suite)
add_custom_target(tsan_suite)
function(chenfan_sanitizer_tests label)
    cmake_parse_arguments(ARG "" "" "TARGETS;TESTS" ${ARGN})
    if(ARG_TARGETS)
        add_dependencies(${label}_suite ${ARG_TARGETS})
    endif()
    if(ARG_TESTS)
        set_property(TEST ${ARG_TESTS} APPEND PROPERTY LABELS ${label})
        # The suppressions also hold when ctest or a test program runs without the script.
        set(supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
        if(label STREQUAL "asan" AND CHENFAN_SANITIZE STREQUAL "address")
            set_property(TEST ${ARG_TESTS} APPEND PROPERTY ENVIRONMENT
                "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
                "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${supp}/ubsan.supp")
        endif()
    endif()
endfunction()

# chenfan_full_unwind(TESTS ...): under the address sanitizer these tests unwind every allocation's
# stack in full, through the FFmpeg and codec libraries that keep no frame pointers, so that a
# leak inside such a library is told by where it happened (tests/sanitizers/lsan.supp names
# some that way). It costs much time, so only the tests that stop HEVC encoders mid-stream,
# where FFmpeg 5.1 leaves such a leak, pay for it.
function(chenfan_full_unwind)
    cmake_parse_arguments(ARG "" "" "TESTS" ${ARGN})
    if(CHENFAN_SANITIZE STREQUAL "address" AND ARG_TESTS)
        set_property(TEST ${ARG_TESTS} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endif()
endfunction()

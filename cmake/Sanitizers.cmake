# LUME_SANITIZE=ON compiles everything in the build (JUCE, the shifter, the tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer; any finding stops the program, so a test
# that meets one fails. scripts/sanitize.sh makes such builds.
option(LUME_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(LUME_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# LUME_FUZZ=ON adds libFuzzer's coverage to the same sanitizers; the fuzz targets link the
# fuzzer's main themselves.
if(LUME_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LUME_FUZZ needs Clang (configure with CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

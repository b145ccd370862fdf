# LUME_SANITIZE=ON compiles everything in the build (JUCE, the shifter, the tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer; any finding stops the program, so a test
# that meets one fails. scripts/sanitize.sh makes such builds.
option(LUME_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(LUME_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# LUME_TSAN=ON compiles everything in the build with ThreadSanitizer (Clang): a data race
# between threads, in our code or in JUCE's, fails the test that meets it. It cannot be
# combined with the two above. scripts/sanitize.sh thread makes such a build.
option(LUME_TSAN "Build with ThreadSanitizer" OFF)
if(LUME_TSAN)
    if(LUME_SANITIZE OR LUME_FUZZ)
        message(FATAL_ERROR "LUME_TSAN cannot be combined with LUME_SANITIZE or LUME_FUZZ")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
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

# lume_hosts_plugins_under_sanitizers(<target>): JUCE's plug-in hosting calls through function
# pointers whose types differ from the callee's in a way every ABI accepts (the LV2 UI entry
# point it looks up returns a non-const pointer where the plug-in's returns a const one; the
# bundled LV2 libraries pass their handles as void*). Clang's function check stops on that
# code of JUCE's, so the one target compiling it goes without that check.
function(lume_hosts_plugins_under_sanitizers target)
    if((LUME_SANITIZE OR LUME_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE -fno-sanitize=function)
    endif()
endfunction()

# lume_plugin_module_links_sanitizers(<target>): Clang puts the sanitizers' runtime into
# executables only; a plug-in module finds it in the host that loads it, so its link must
# allow those symbols to stay open (JUCE links modules with --no-undefined).
function(lume_plugin_module_links_sanitizers target)
    if((LUME_SANITIZE OR LUME_FUZZ OR LUME_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_link_options(${target} PRIVATE -Wl,-z,undefs)
    endif()
endfunction()

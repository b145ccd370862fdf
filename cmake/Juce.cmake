# Brings in JUCE 8: the tree scripts/fetch-juce.sh unpacks into .cache/juce,
# or any JUCE 8 tree named by JUCE_DIR (environment or CMake variable). JUCE_DIR
# in the environment wins over the cache, so that a new one applies at once.
if(DEFINED ENV{JUCE_DIR} AND NOT "$ENV{JUCE_DIR}" STREQUAL "")
    set(JUCE_DIR "$ENV{JUCE_DIR}" CACHE PATH "JUCE 8 source tree" FORCE)
endif()
if(NOT JUCE_DIR)
    set(JUCE_DIR "${PROJECT_SOURCE_DIR}/.cache/juce")
endif()
set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/fetch-juce.sh, or set JUCE_DIR")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian's JUCE has no bundled FLAC or Ogg Vorbis code (it links the system's
# zlib, libpng and libjpeg itself): its FLAC and Ogg readers and writers compile
# against the system's libFLAC and libvorbis instead. MP3 decoding is JUCE's own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUME_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

# Options every target that compiles JUCE shares (tests/host copies the
# definitions and links PkgConfig::LUME_CODECS itself).
add_library(lume_juce_options INTERFACE)
target_link_libraries(lume_juce_options INTERFACE PkgConfig::LUME_CODECS)
target_compile_definitions(lume_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

# lume_precompile_juce(<target> [headers...]): JUCE's headers are most of the compile time of
# every file that includes them; a target with many such files parses them once. Off with
# -DLUME_PRECOMPILE_HEADERS=OFF.
function(lume_precompile_juce target)
    if(LUME_PRECOMPILE_HEADERS)
        set(headers juce_audio_processors/juce_audio_processors.h juce_audio_formats/juce_audio_formats.h
            juce_dsp/juce_dsp.h ${ARGN})
        list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()

# lume_juce: JUCE compiled once, in the plug-in's shared-code target LumeHarmonizer
# (source/processor), with the headers and configuration it was compiled with. A
# target that compiles against JUCE links it directly (PRIVATE), never through one of
# our libraries: the plug-in's format targets link those too, and define plug-in
# macros of their own that the shared code's would contradict.
add_library(lume_juce INTERFACE)
target_link_libraries(lume_juce INTERFACE LumeHarmonizer)
target_include_directories(lume_juce INTERFACE $<TARGET_PROPERTY:LumeHarmonizer,INCLUDE_DIRECTORIES>)
target_compile_definitions(lume_juce INTERFACE $<TARGET_PROPERTY:LumeHarmonizer,COMPILE_DEFINITIONS>)

# lume_juce_library(<target> <files...>): a static library of ours compiled against that
# JUCE, its symbols hidden as the shared code's are, so that a plug-in module exports
# only the entry points of its format.
function(lume_juce_library target)
    add_library(${target} STATIC ${ARGN})
    target_link_libraries(${target} PRIVATE lume_juce)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    lume_warnings(${target})
    lume_precompile_juce(${target})
endfunction()


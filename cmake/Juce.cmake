# Brings in JUCE 8: the tree scripts/fetch-juce.sh unpacks into .cache/juce,
# or any JUCE 8 tree named by JUCE_DIR (environment or CMake variable).
if(NOT JUCE_DIR AND DEFINED ENV{JUCE_DIR})
    set(JUCE_DIR "$ENV{JUCE_DIR}")
endif()
if(NOT JUCE_DIR)
    set(JUCE_DIR "${PROJECT_SOURCE_DIR}/.cache/juce")
endif()
set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/fetch-juce.sh, or set JUCE_DIR")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Options every target that compiles JUCE shares. Debian's JUCE has no bundled
# FLAC/Ogg and links the system's zlib, libpng and libjpeg itself.
add_library(lume_juce_options INTERFACE)
target_compile_definitions(lume_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

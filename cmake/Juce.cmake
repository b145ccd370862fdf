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

# Two ways to install, from the same build:
#  - `cmake --install build` puts the plug-ins where Linux hosts look for one
#    user (~/.vst3, ~/.lv2) and the programs in ~/.local/bin. Override with
#    LUME_VST3_DIR / LUME_LV2_DIR / LUME_VST3_PRESET_DIR and CMAKE_INSTALL_PREFIX.
#  - `cmake --build build --target package` makes a .deb that installs for every
#    user under /usr: /usr/lib/vst3, /usr/lib/lv2, /usr/share/vst3/presets, the
#    programs in /usr/bin, the app in the desktop's menu, both programs' man pages,
#    the copyright and changelog in /usr/share/doc/lume-harmonizer.
# The package's files are the "system" component, which a plain install skips.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
set(LUME_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
set(LUME_LV2_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")
set(LUME_VST3_PRESET_DIR "$ENV{HOME}/.vst3/presets" CACHE PATH "Where VST3 presets are installed")

set(lume_artefacts_dir "${CMAKE_BINARY_DIR}/source/processor/LumeHarmonizer_artefacts/$<CONFIG>")

# lume_install(<DIRECTORY|FILES|PROGRAMS> <user destination> <system destination> <install() arguments>...)
function(lume_install kind userDestination systemDestination)
    install(${kind} ${ARGN} DESTINATION "${userDestination}" COMPONENT user)
    install(${kind} ${ARGN} DESTINATION "${systemDestination}" COMPONENT system EXCLUDE_FROM_ALL)
endfunction()

lume_install(DIRECTORY "${LUME_VST3_DIR}" lib/vst3 "${lume_artefacts_dir}/VST3/Lume Harmonizer.vst3" USE_SOURCE_PERMISSIONS)
lume_install(DIRECTORY "${LUME_LV2_DIR}" lib/lv2 "${lume_artefacts_dir}/LV2/Lume Harmonizer.lv2" USE_SOURCE_PERMISSIONS)
lume_install(PROGRAMS bin bin "${lume_artefacts_dir}/Standalone/Lume Harmonizer" RENAME lume-harmonizer)
lume_install(PROGRAMS bin bin "$<TARGET_FILE:lume-harmonize>")

# The factory presets where hosts list them: VST3 hosts look in
# <presets>/<vendor>/<plug-in>/, LV2 hosts in every bundle on their path (each
# preset bundle gets a name no other vendor's will have).
lume_install(DIRECTORY "${LUME_VST3_PRESET_DIR}/Lume Audio/Lume Harmonizer" "share/vst3/presets/Lume Audio/Lume Harmonizer"
    "${LUME_PRESETS_DIR}/vst3/")
foreach(name IN LISTS LUME_FACTORY_PRESETS)
    string(TOLOWER "${name}" slug)
    string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${slug}")
    lume_install(FILES "${LUME_LV2_DIR}/lume-harmonizer-${slug}.lv2" "lib/lv2/lume-harmonizer-${slug}.lv2"
        "${LUME_PRESETS_DIR}/lv2/${name}.lv2/manifest.ttl" "${LUME_PRESETS_DIR}/lv2/${name}.lv2/preset.ttl")
endforeach()

# Only the package puts things in the desktop's menu, the manual and /usr/share/doc.
install(FILES "${PROJECT_SOURCE_DIR}/resources/lume-harmonizer.desktop" DESTINATION share/applications
    COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/resources/logo.png" DESTINATION share/pixmaps
    RENAME lume-harmonizer.png COMPONENT system EXCLUDE_FROM_ALL)

# Debian compresses manual pages and changelogs with gzip -9n: no name or time
# stamp inside, so the same sources make the same package.
set(lume_packaging_dir "${CMAKE_BINARY_DIR}/packaging")
function(lume_gzip source output)
    add_custom_command(OUTPUT "${output}"
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh "${source}" "${output}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()
lume_gzip("${LUME_MAN_PAGE}" "${lume_packaging_dir}/lume-harmonize.1.gz")
lume_gzip("${PROJECT_SOURCE_DIR}/packaging/lume-harmonizer.1" "${lume_packaging_dir}/lume-harmonizer.1.gz")
lume_gzip("${PROJECT_SOURCE_DIR}/packaging/changelog" "${lume_packaging_dir}/changelog.gz")
add_custom_target(lume_packaging_files ALL DEPENDS
    "${lume_packaging_dir}/lume-harmonize.1.gz" "${lume_packaging_dir}/lume-harmonizer.1.gz"
    "${lume_packaging_dir}/changelog.gz")
add_dependencies(lume_packaging_files lume_man_page)

install(FILES "${lume_packaging_dir}/lume-harmonize.1.gz" "${lume_packaging_dir}/lume-harmonizer.1.gz"
    DESTINATION share/man/man1 COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${lume_packaging_dir}/changelog.gz"
    DESTINATION share/doc/lume-harmonizer COMPONENT system EXCLUDE_FROM_ALL)

# The package's programs and plug-ins are stripped as Debian strips them (dh_strip's
# options); the build folder keeps the copies with their symbols for debugging.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(program bin/lume-harmonize bin/lume-harmonizer)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            \"\${root}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(GLOB_RECURSE modules \"\${root}/lib/vst3/*.so\" \"\${root}/lib/lv2/*.so\")
    foreach(module IN LISTS modules)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
            --strip-unneeded \"\${module}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
" COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lume-harmonizer)
set(CPACK_PACKAGE_VENDOR "Lume Audio")
set(CPACK_PACKAGE_CONTACT "Lume Audio <packages@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lume Audio <packages@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-voice pitch harmonizer: VST3 and LV2 plug-ins, app and command-line tool")
set(CPACK_PACKAGE_DESCRIPTION "Lume Harmonizer tracks the sung note and adds up to two pitch-shifted
harmony voices, at a scale degree of a chosen key and scale or at a fixed
interval, with formant keeping, humanize, level and pan per voice.
.
The package holds the VST3 and LV2 plug-ins with five factory presets, the
standalone app lume-harmonizer and the command-line tool lume-harmonize,
which runs the harmonizer over audio files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL system)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)

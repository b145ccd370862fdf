# `cmake --install` puts the plug-ins where Linux hosts look for them and the
# command-line tool on the PATH. The defaults are per user; override with
# LUME_VST3_DIR / LUME_LV2_DIR and CMAKE_INSTALL_PREFIX.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
set(LUME_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 bundle is installed")
set(LUME_LV2_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where the LV2 bundle is installed")

get_target_property(lume_artefacts LumeHarmonizer JUCE_PLUGIN_ARTEFACT_FILE)
set(lume_artefacts_dir "${CMAKE_BINARY_DIR}/source/processor/LumeHarmonizer_artefacts/$<CONFIG>")

install(DIRECTORY "${lume_artefacts_dir}/VST3/Lume Harmonizer.vst3" DESTINATION "${LUME_VST3_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${lume_artefacts_dir}/LV2/Lume Harmonizer.lv2" DESTINATION "${LUME_LV2_DIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${lume_artefacts_dir}/Standalone/Lume Harmonizer" DESTINATION bin RENAME lume-harmonizer)
install(TARGETS lume-harmonize RUNTIME DESTINATION bin)

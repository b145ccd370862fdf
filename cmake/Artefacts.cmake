# build/artefacts.txt: where this build puts what the scripts run (scripts/artefacts.sh reads
# it), one NAME=PATH a line. JUCE's artefact folders are named after the build type, so the
# scripts take the paths from here instead of spelling a build type out.
set(lume_artefacts "")
foreach(format VST3 LV2 Standalone)
    get_target_property(lume_artefact LumeHarmonizer_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    string(TOLOWER "${format}" lume_artefact_name)
    string(APPEND lume_artefacts "${lume_artefact_name}=${lume_artefact}\n")
endforeach()
string(APPEND lume_artefacts "lume-harmonize=$<TARGET_FILE:lume-harmonize>\n")
if(TARGET host_tests)
    string(APPEND lume_artefacts "host_tests=$<TARGET_FILE:host_tests>\n")
endif()
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/artefacts.txt" CONTENT "${lume_artefacts}")

# Rebuilds of JUCE are slow; let ccache share objects between build folders.
find_program(LUME_CCACHE ccache)
if(LUME_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${LUME_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${LUME_CCACHE}")
endif()

# Our own sources compile at -Wall -Wextra (and -Werror by default); JUCE's
# module sources, compiled into the same targets, keep their own flags.
set(LUME_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)
# Multiply-adds never fuse unless a kernel asks for it (the contract in source/shifter/Lanes.h).
if(NOT MSVC)
    list(APPEND LUME_WARNING_FLAGS -ffp-contract=off)
endif()
if(LUME_WERROR)
    list(APPEND LUME_WARNING_FLAGS -Werror)
endif()

# lume_sources(<target> <files...>): adds our files to a target with warnings on.
function(lume_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${LUME_WARNING_FLAGS}")
endfunction()

# lume_warnings(<target>): for targets made only of our own code.
function(lume_warnings target)
    target_compile_options(${target} PRIVATE ${LUME_WARNING_FLAGS})
endfunction()

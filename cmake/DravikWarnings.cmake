# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(dravik_warnings INTERFACE)
target_compile_options(dravik_warnings INTERFACE
    -Wall -Wextra -Wno-unused-parameter -Wnon-virtual-dtor -Woverloaded-virtual)

# Nearly every file of ours includes JUCE's core module, whose headers cost more to compile
# than most of our files: compile them once per target.
function(dravik_precompile target)
    target_precompile_headers(${target} PRIVATE
        <juce_core/juce_core.h>
        <string> <vector> <map> <memory> <mutex> <functional>
        ${ARGN})
endfunction()

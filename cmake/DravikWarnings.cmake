# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
add_library(dravik_warnings INTERFACE)
target_compile_options(dravik_warnings INTERFACE
    -Wall -Wextra -Wno-unused-parameter -Wnon-virtual-dtor -Woverloaded-virtual)

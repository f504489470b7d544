# DRAVIK_SANITIZE=address builds everything (JUCE included, since it is compiled here) with
# AddressSanitizer and UndefinedBehaviorSanitizer, DRAVIK_SANITIZE=thread with ThreadSanitizer.
# Empty (the default) builds without. scripts/sanitize.sh makes one build folder per kind and
# runs the suite there with the suppressions of tests/sanitizers/.
set(DRAVIK_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address (with undefined) or thread")
set_property(CACHE DRAVIK_SANITIZE PROPERTY STRINGS "" address thread)

if(DRAVIK_SANITIZE STREQUAL "address")
    # Undefined behaviour is reported and the run goes on (UBSAN_OPTIONS decides whether it
    # halts): a check that cannot recover cannot be suppressed either.
    set(DRAVIK_SANITIZE_FLAGS -fsanitize=address,undefined)
elseif(DRAVIK_SANITIZE STREQUAL "thread")
    set(DRAVIK_SANITIZE_FLAGS -fsanitize=thread)
elseif(NOT DRAVIK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DRAVIK_SANITIZE must be empty, address or thread, not '${DRAVIK_SANITIZE}'")
endif()

if(DRAVIK_SANITIZE_FLAGS)
    # For every target defined after this point, third-party sources compiled here included:
    # ThreadSanitizer sees a race only in code it instruments.
    # -O1 (after the build type's -O2, so it wins) and line tables only: a much shorter build,
    # and reports whose stacks still name every function and line.
    add_compile_options(${DRAVIK_SANITIZE_FLAGS} -O1 -g1 -fno-omit-frame-pointer)
    add_link_options(${DRAVIK_SANITIZE_FLAGS})
endif()

if(DRAVIK_SANITIZE_FLAGS OR DRAVIK_FUZZ_ENGINE)
    # The sanitizers' larger frames and thread data do not fit in stacks sized for the daemon's
    # own use: a thread of an instrumented build asks for this many times the stack it would ask
    # for otherwise (platform/Utility/Thread.h, and tests that make small-stack threads of their
    # own). Not defined in the normal build, where every thread gets what it asks for.
    add_compile_definitions(DRAVIK_SANITIZER_STACK_SCALE=8)
endif()

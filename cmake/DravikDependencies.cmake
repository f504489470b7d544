# Every dependency comes from Debian's packages (see scripts/setup.sh), but Lua: the engine's
# Lua is compiled here from Debian's source package (cmake/DravikLua.cmake).
find_package(Threads REQUIRED)
find_package(JUCE CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost REQUIRED COMPONENTS serialization)
find_library(LIBTAR_LIBRARY NAMES tar REQUIRED)
find_path(LIBTAR_INCLUDE_DIR NAMES libtar.h REQUIRED)
add_library(dravik_libtar INTERFACE)
target_link_libraries(dravik_libtar INTERFACE ${LIBTAR_LIBRARY})
target_include_directories(dravik_libtar SYSTEM INTERFACE ${LIBTAR_INCLUDE_DIR})

# JUCE's modules are INTERFACE libraries that compile their sources into whoever links them;
# compile them once into one static library instead.
add_library(dravik_juce STATIC)
target_link_libraries(dravik_juce
    PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_cryptography
            juce::juce_recommended_config_flags
    PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(dravik_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_cryptography=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>)
target_include_directories(dravik_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:dravik_juce,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to keep warning-free.
target_compile_options(dravik_juce PRIVATE -w)

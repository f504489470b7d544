# Lua 5.3 in its 32-bit configuration (LUA_32BITS: 32-bit integers, single-precision floats),
# the Lua of the board, as the static library dravik_lua. Every Lua state of the engine links
# it: the device drivers, the script block and the validation of driver scripts see the numbers,
# the integer wrap-around and the texts of numbers that scripts see on the board. Debian builds
# its liblua5.3 in the 64-bit configuration only, so the library is compiled here from the
# upstream source that Debian's source package lua5.3 carries (its patches concern the shared
# library's packaging). scripts/setup.sh fetches and unpacks it into <build>/lua5.3; a build
# folder that does not hold it yet gets it when it is configured. Nothing falls back to another
# Lua: without the source the configuration stops.
set(DRAVIK_LUA_SOURCE_DIR "${CMAKE_BINARY_DIR}/lua5.3")
if(NOT EXISTS "${DRAVIK_LUA_SOURCE_DIR}/src/lapi.c" OR NOT EXISTS "${DRAVIK_LUA_SOURCE_DIR}/DEBIAN_SOURCE_VERSION")
    execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/setup.sh" --lua-source "${CMAKE_BINARY_DIR}"
                    RESULT_VARIABLE DRAVIK_LUA_FETCHED)
    if(NOT DRAVIK_LUA_FETCHED EQUAL 0 OR NOT EXISTS "${DRAVIK_LUA_SOURCE_DIR}/src/lapi.c")
        message(FATAL_ERROR "The source of Lua 5.3 is not in ${DRAVIK_LUA_SOURCE_DIR}, and "
                            "'scripts/setup.sh --lua-source ${CMAKE_BINARY_DIR}' could not fetch it (see above). "
                            "The control engine is built only on Lua 5.3 in its 32-bit configuration, "
                            "compiled from Debian's source package lua5.3.")
    endif()
endif()
file(READ "${DRAVIK_LUA_SOURCE_DIR}/DEBIAN_SOURCE_VERSION" DRAVIK_LUA_VERSION)
string(STRIP "${DRAVIK_LUA_VERSION}" DRAVIK_LUA_VERSION)
message(STATUS "Lua 5.3, 32-bit configuration, from Debian's lua5.3 ${DRAVIK_LUA_VERSION}")

# The library's C files; the stand-alone interpreter and compiler (lua.c, luac.c) are left out.
file(GLOB DRAVIK_LUA_SOURCES "${DRAVIK_LUA_SOURCE_DIR}/src/*.c")
list(FILTER DRAVIK_LUA_SOURCES EXCLUDE REGEX "/src/luac?\\.c$")
add_library(dravik_lua STATIC ${DRAVIK_LUA_SOURCES})
# LUA_32BITS is public: it chooses the types of lua_Integer and lua_Number in luaconf.h, so
# every file that includes the headers must see it as the library was compiled with it.
# LUA_COMPAT_5_2 and LUA_USE_LINUX are what the upstream makefile's linux build uses.
target_compile_definitions(dravik_lua PUBLIC LUA_32BITS PRIVATE LUA_COMPAT_5_2 LUA_USE_LINUX)
target_link_libraries(dravik_lua PUBLIC m ${CMAKE_DL_LIBS})
# The headers are included as <lua5.3/lua.hpp>; a copy of them under that name, so the
# unpacked source stays as it came.
set(DRAVIK_LUA_INCLUDE_DIR "${CMAKE_BINARY_DIR}/lua5.3-include")
foreach(header lua.h luaconf.h lualib.h lauxlib.h lua.hpp)
    configure_file("${DRAVIK_LUA_SOURCE_DIR}/src/${header}" "${DRAVIK_LUA_INCLUDE_DIR}/lua5.3/${header}" COPYONLY)
endforeach()
target_include_directories(dravik_lua SYSTEM PUBLIC "${DRAVIK_LUA_INCLUDE_DIR}")

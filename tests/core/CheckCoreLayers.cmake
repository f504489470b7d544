# Every file of the class library includes only from its own folder, the folders below it and
# core/program: the table DravikCoreLayers.cmake, written by core/CMakeLists.txt from the same
# list that links the folders' libraries. The linker catches an upward call only when nothing
# else has pulled the called code in, and never an upward include of a declaration or an
# inline function; this catches both, and a folder that has no place in the order.
#   cmake -DCORE_DIR=<core folder> -DLAYER_TABLE=<DravikCoreLayers.cmake> -P CheckCoreLayers.cmake
cmake_minimum_required(VERSION 3.22)
include("${LAYER_TABLE}")

set(violations "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${CORE_DIR}" "${CORE_DIR}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${CORE_DIR}/${entry}" AND NOT entry IN_LIST DRAVIK_CORE_FOLDERS)
        string(APPEND violations "\n  core/${entry} has no place in the order of the folders")
    endif()
endforeach()

set(checked 0)
foreach(folder IN LISTS DRAVIK_CORE_FOLDERS)
    if(DEFINED DRAVIK_CORE_ALLOWED_${folder})
        set(allowed ${DRAVIK_CORE_ALLOWED_${folder}})
    else()
        set(allowed ${folder})
    endif()
    file(GLOB_RECURSE files "${CORE_DIR}/${folder}/*.h" "${CORE_DIR}/${folder}/*.cpp")
    foreach(path IN LISTS files)
        math(EXPR checked "${checked} + 1")
        file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
            if(included IN_LIST DRAVIK_CORE_FOLDERS AND NOT included IN_LIST allowed)
                file(RELATIVE_PATH shown "${CORE_DIR}" "${path}")
                string(STRIP "${line}" line)
                string(APPEND violations "\n  core/${shown}: ${line} (${folder} may include: ${allowed})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no file of the class library found under ${CORE_DIR}")
endif()
if(violations)
    message(FATAL_ERROR "includes against the order of the class library's folders:${violations}")
endif()
message(STATUS "${checked} files include only from their own folder or below")

# dravik_embed_files(<target> FILES <file>... [WEB_FILES <file>...])
# Builds an object library <target> (objects are always linked in, so the library that
# looks resources up finds them whatever the link order) that provides the BinaryData table of one program:
# each file's bytes (followed by a NUL that is not counted), its resource name (the file
# name with the full stop replaced by an underscore) and the lookup by name; and the same for
# the site master's web resources, the WEB_FILES, in the table XSiteWebResources (empty
# without them).
function(dravik_embed_files target)
    cmake_parse_arguments(ARG "" "" "FILES;WEB_FILES" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_gen")
    set(out_cpp "${out_dir}/BinaryData.cpp")
    set(out_h "${out_dir}/BinaryData.h")
    set(abs_files)
    foreach(f IN LISTS ARG_FILES)
        get_filename_component(af "${f}" ABSOLUTE)
        list(APPEND abs_files "${af}")
    endforeach()
    set(abs_web_files)
    foreach(f IN LISTS ARG_WEB_FILES)
        get_filename_component(af "${f}" ABSOLUTE)
        list(APPEND abs_web_files "${af}")
    endforeach()
    add_custom_command(OUTPUT "${out_cpp}" "${out_h}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
        COMMAND dravik_embed "${out_dir}" ${abs_files} --web ${abs_web_files}
        DEPENDS dravik_embed ${abs_files} ${abs_web_files}
        COMMENT "Embedding files for ${target}"
        VERBATIM)
    add_library(${target} OBJECT "${out_cpp}")
    target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()

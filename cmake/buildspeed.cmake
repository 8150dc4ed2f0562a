# Build speed. Most of the compile time of a source file here is Qt's headers, parsed again for every file;
# two general measures cut that without any list of targets to keep up to date:
#
# - Unity builds: the sources of each target are compiled together in batches (CMAKE_UNITY_BUILD), so a
#   library parses the headers once per batch. Two files of one target therefore share one translation unit:
#   helpers in anonymous namespaces need distinct names. A file that cannot share gets
#   `set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)`.
# - One precompiled header of Qt Core and the standard library, built once (target qv_pch) and used by every
#   target of the project (qv_share_precompiled_header below, called at the end of the top CMakeLists.txt).
#   It holds only what every target may see; targets that add Widgets or Test only add definitions that
#   these headers do not read, so GCC accepts the one header for all. -Winvalid-pch reports a target whose
#   flags make GCC refuse it; such a target sets DISABLE_PRECOMPILE_HEADERS.
#   Only with GCC: clang refuses a precompiled header whose macro definitions differ at all.
set(CMAKE_UNITY_BUILD ON)
# In a unity file every source is an included file, so GCC takes a class of a source file that holds a type
# from its own anonymous namespace for the header hazard -Wsubobject-linkage is meant for.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

option(QV_PCH "Share one precompiled header of Qt Core among all targets (GCC)" ON)
if(QV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_library(qv_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
    set_target_properties(qv_pch PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(qv_pch PRIVATE Qt6::Core)
    target_precompile_headers(qv_pch PRIVATE
        <QByteArray> <QDir> <QFile> <QObject> <QString> <QStringList>
        <algorithm> <functional> <memory> <optional> <vector>)
    add_compile_options(-Winvalid-pch)
endif()

# Every target defined under <dir> (recursively) that compiles C++ uses qv_pch's precompiled header.
function(qv_share_precompiled_header dir)
    if(NOT TARGET qv_pch)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        if(target STREQUAL "qv_pch" OR disabled)
            continue()
        endif()
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM qv_pch)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        qv_share_precompiled_header(${subdir})
    endforeach()
endfunction()

# Helpers that keep every folder's CMakeLists.txt to one call.

# Two precompiled headers, each built once and reused by every target of its kind:
#   core     QtCore and the standard library, for the layers without widgets
#            (foundation, keychain, store, clients, graphics, media, system);
#   widgets  the same plus Qt Widgets, for ui and every layer above it.
# A layer without widgets cannot take the second: Qt Widgets is not on its include path, which
# is the point. GCC takes a precompiled header only where the macros it read are defined alike;
# Qt's headers never read the QT_<MODULE>_LIB defines, so a target that links further modules
# (Network, DBus, Gui, WebEngine) still takes the header of its kind. -Winvalid-pch, which CMake
# adds, says so when one is refused.
set(td_pch_core_headers
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
    <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QObject>
    <QtCore/QTimer> <QtCore/QUrl>
    <functional> <memory> <optional> <expected> <string> <vector>)

add_library(td_pch_core OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
target_link_libraries(td_pch_core PRIVATE Qt6::Core)
target_precompile_headers(td_pch_core PRIVATE ${td_pch_core_headers})

add_library(td_pch_widgets OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
target_link_libraries(td_pch_widgets PRIVATE Qt6::Widgets)
target_precompile_headers(td_pch_widgets PRIVATE ${td_pch_core_headers}
    <QtWidgets/QWidget> <QtGui/QPainter>)

set_target_properties(td_pch_core td_pch_widgets PROPERTIES AUTOMOC OFF AUTORCC OFF)

# td_use_pch(<target> core|widgets): the target takes the precompiled header of that kind, and the
# Qt module it is made of.
function(td_use_pch target kind)
    set(module_core Qt6::Core)
    set(module_widgets Qt6::Widgets)
    target_link_libraries(${target} PRIVATE ${module_${kind}})
    target_precompile_headers(${target} REUSE_FROM td_pch_${kind})
endfunction()

# The kind of a target: WIDGETS for ui and the layers above it.
macro(td_kind_of_args)
    set(kind core)
    if(ARG_WIDGETS)
        set(kind widgets)
    endif()
endmacro()

# Source lists are written out. A file of the folder that no list names is most likely a new one
# that was never added (or a merge dropped): without this it would silently go unbuilt, and a
# test file untested. A folder may hold more than one target, so the folder is checked once
# its CMakeLists.txt has declared them all, against the lists of every one.
function(td_warn_unlisted target)
    get_directory_property(targets TD_LISTED_TARGETS)
    if(NOT targets)
        cmake_language(DEFER CALL td_warn_unlisted_in_folder)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TD_LISTED_TARGETS ${target})
endfunction()

function(td_warn_unlisted_in_folder)
    file(GLOB present RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    get_directory_property(targets TD_LISTED_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(listed ${target} SOURCES)
        list(REMOVE_ITEM present ${listed})
    endforeach()
    if(present)
        list(JOIN present ", " names)
        list(JOIN targets ", " owners)
        message(WARNING "${CMAKE_CURRENT_SOURCE_DIR}: ${names} not in the SOURCES of ${owners}")
    endif()
endfunction()

# One static library per folder of src/:
# td_add_library(<name> [WIDGETS] SOURCES <files...> [PUBLIC <libs...>] [PRIVATE <libs...>])
# WIDGETS for ui and the layers above it. PUBLIC: what its headers include; PRIVATE: what only
# its .cpp files use. Link only the Qt modules and the td_ libraries of the layers beneath that
# the folder really includes. A new file goes into SOURCES, a class a line (header beside source).
function(td_add_library name)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    td_kind_of_args()
    td_use_pch(${name} ${kind})
    td_warn_unlisted(${name})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES TD_FOLDER "${folder}")
    set_property(GLOBAL APPEND PROPERTY TD_LIBRARIES ${name})
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

# One test binary per folder of tests/, linked with the test main of its kind:
# td_add_test(<name> [WIDGETS] SOURCES <files...> DEPS <libs...> [LABELS <labels...>]
#             [FILTER <gtest filter>] [ENVIRONMENT <VAR=value...>] [TIMEOUT <seconds>])
# WIDGETS: the tests run under a QApplication, for ui and the layers above it; without it, under
# a QCoreApplication, with Qt Widgets neither on the include path nor linked.
# FILTER leaves out of the plain run the cases that a separate CTest entry runs in the
# environment they need. TIMEOUT, for a binary whose cases wait on outside programs for longer
# than the test preset's limit, gives each of its cases that much.
function(td_add_test name)
    cmake_parse_arguments(ARG "WIDGETS" "FILTER;TIMEOUT" "SOURCES;LABELS;DEPS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    td_kind_of_args()
    target_link_libraries(${name} PRIVATE td_test_main_${kind} ${ARG_DEPS})
    td_use_pch(${name} ${kind})
    td_warn_unlisted(${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_FILTER)
        set(ARG_FILTER "*")
    endif()
    set(timeout)
    if(ARG_TIMEOUT)
        set(timeout TIMEOUT ${ARG_TIMEOUT})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_FILTER}"
        PROPERTIES LABELS "${ARG_LABELS}" ${timeout} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

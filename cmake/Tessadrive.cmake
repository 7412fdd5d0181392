# Helpers that keep every folder's CMakeLists.txt to a line or two.

# Precompiled Qt headers, shared by every target so that each is built once.
# The precompiled header is only used when a target's Qt defines (QT_GUI_LIB ...) match its own,
# so every target sees the same set of Qt modules.
add_library(td_qt INTERFACE)
target_link_libraries(td_qt INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::DBus
    Qt6::WebEngineWidgets)
add_library(td_pch OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
target_link_libraries(td_pch PUBLIC td_qt)
target_precompile_headers(td_pch PUBLIC
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QVariant>
    <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QObject>
    <QtCore/QTimer> <QtCore/QUrl> <QtWidgets/QWidget>
    <functional> <memory> <optional> <expected> <string> <vector>)

function(td_use_pch target)
    target_link_libraries(${target} PRIVATE td_qt)
    target_precompile_headers(${target} REUSE_FROM td_pch)
endfunction()

# One static library per folder of src/: every .cpp of the folder (not its subfolders).
# td_add_library(<name> DEPS <libs...>)
function(td_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
                                        "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    td_use_pch(${name})
endfunction()

# One test binary per folder of tests/: every .cpp of the folder, linked with the shared test main.
# td_add_test(<name> LABELS <labels...> DEPS <libs...> [FILTER <gtest filter>] [ENVIRONMENT <VAR=value...>])
# FILTER leaves out of the plain run the cases that a separate CTest entry runs in the
# environment they need.
function(td_add_test name)
    cmake_parse_arguments(ARG "" "FILTER" "LABELS;DEPS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE td_test_main ${ARG_DEPS})
    td_use_pch(${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    if(NOT ARG_FILTER)
        set(ARG_FILTER "*")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_FILTER}"
        PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

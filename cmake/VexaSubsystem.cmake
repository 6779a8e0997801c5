# vexa_subsystem(<name> [DEPS libs...] [UI_DEPS libs...] [LIBS extra...])
#
# Builds src/<name>/*.cpp into the engine library vexa_<name> and, when
# src/<name>/ui/ has sources, src/<name>/ui/*.cpp into vexa_<name>_ui.
# tests/<name>/*.cpp (when present) become vexa_<name>_tests.
# Sources are globbed so that adding a unit never touches a CMakeLists.txt.
set(VEXA_PCH_CORE
  <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QByteArray> <QtCore/QVariant> <QtCore/QObject>
  <vector> <string> <memory> <algorithm> <cmath> <functional>)
set(VEXA_PCH_UI <QtWidgets/QWidget> <QtWidgets/QDialog> <QtGui/QPainter>)

function(vexa_subsystem NAME)
  cmake_parse_arguments(S "" "" "DEPS;UI_DEPS;LIBS;UI_LIBS" ${ARGN})
  set(dir "${CMAKE_SOURCE_DIR}/src/${NAME}")
  file(GLOB engine_src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
  file(GLOB engine_cpp CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(engine_cpp)
    add_library(vexa_${NAME} STATIC ${engine_src})
    target_include_directories(vexa_${NAME} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vexa_${NAME} PUBLIC Qt6::Core ${S_DEPS} ${S_LIBS})
    target_precompile_headers(vexa_${NAME} PRIVATE ${VEXA_PCH_CORE})
    set_property(GLOBAL APPEND PROPERTY VEXA_ENGINE_LIBS vexa_${NAME})
  else()
    # A subsystem that has no code yet still links, so the ones above it can name it.
    add_library(vexa_${NAME} INTERFACE)
    target_include_directories(vexa_${NAME} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vexa_${NAME} INTERFACE Qt6::Core ${S_DEPS} ${S_LIBS})
  endif()

  file(GLOB ui_src CONFIGURE_DEPENDS "${dir}/ui/*.cpp" "${dir}/ui/*.h" "${dir}/ui/*.ui")
  if(ui_src)
    add_library(vexa_${NAME}_ui STATIC ${ui_src})
    target_link_libraries(vexa_${NAME}_ui PUBLIC vexa_${NAME} Qt6::Widgets ${S_UI_DEPS} ${S_UI_LIBS})
    target_precompile_headers(vexa_${NAME}_ui PRIVATE ${VEXA_PCH_CORE} ${VEXA_PCH_UI})
  endif()

  set(test_dir "${CMAKE_SOURCE_DIR}/tests/${NAME}")
  if(VEXA_BUILD_TESTS AND EXISTS "${test_dir}")
    file(GLOB test_src CONFIGURE_DEPENDS "${test_dir}/*.cpp" "${test_dir}/*.h")
    if(test_src)
      add_executable(vexa_${NAME}_tests ${test_src})
      target_link_libraries(vexa_${NAME}_tests PRIVATE vexa_test_main vexa_${NAME})
      if(TARGET vexa_${NAME}_ui)
        target_link_libraries(vexa_${NAME}_tests PRIVATE vexa_${NAME}_ui)
      endif()
      target_compile_definitions(vexa_${NAME}_tests PRIVATE
        VEXA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
      target_precompile_headers(vexa_${NAME}_tests PRIVATE ${VEXA_PCH_CORE} <gtest/gtest.h>)
      gtest_discover_tests(vexa_${NAME}_tests
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

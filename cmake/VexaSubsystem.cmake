# vexa_subsystem(<name> [DEPS libs...] [UI_DEPS libs...] [LIBS extra...] [UI_LIBS extra...])
#
# Builds src/<name>/*.cpp into the engine library vexa_<name> and, when
# src/<name>/ui/ has sources, src/<name>/ui/*.cpp into vexa_<name>_ui.
# tests/<name>/*.cpp (when present) become vexa_<name>_tests.
# A name with a slash is a sub-library in a subfolder of a subsystem that must
# sit higher in the layering than the subsystem itself:
# vexa_subsystem(divtime/threads ...) builds src/divtime/threads/ into
# vexa_divtime_threads (tests in tests/divtime/threads/).
# Sources are globbed so that adding a unit never touches a CMakeLists.txt.
# The order of the calls is the layering that scripts/check-layers.sh checks.
set(VEXA_PCH_CORE
  <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
  <QtCore/QByteArray> <QtCore/QVariant> <QtCore/QObject>
  <vector> <string> <memory> <algorithm> <cmath> <functional>)
set(VEXA_PCH_UI <QtWidgets/QWidget> <QtWidgets/QDialog> <QtGui/QPainter>)

# Libraries of one kind (engine, windows, tests) are compiled with the same
# flags, so the first of each kind builds the precompiled header and the others
# reuse it instead of building their own.
function(vexa_precompile TARGET KIND)
  get_property(donor GLOBAL PROPERTY VEXA_PCH_DONOR_${KIND})
  if(donor)
    target_precompile_headers(${TARGET} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${TARGET} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY VEXA_PCH_DONOR_${KIND} ${TARGET})
  endif()
endfunction()

# Units that cannot share a unity batch (helpers of the same name in their
# anonymous namespaces) are compiled on their own.
# scripts/build.sh adds to build/unity-skip-extra.txt the units it finds so.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/unity-skip.txt" VEXA_UNITY_SKIP REGEX "^[^#]")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/unity-skip.txt")
if(EXISTS "${CMAKE_BINARY_DIR}/unity-skip-extra.txt")
  file(STRINGS "${CMAKE_BINARY_DIR}/unity-skip-extra.txt" extra REGEX "^[^#]")
  list(APPEND VEXA_UNITY_SKIP ${extra})
endif()
list(TRANSFORM VEXA_UNITY_SKIP PREPEND "${CMAKE_SOURCE_DIR}/")

function(vexa_subsystem NAME)
  cmake_parse_arguments(S "" "" "DEPS;UI_DEPS;LIBS;UI_LIBS" ${ARGN})
  string(REPLACE "/" "_" lib "${NAME}")
  set(dir "${CMAKE_SOURCE_DIR}/src/${NAME}")
  file(GLOB engine_src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.qrc")
  file(GLOB engine_cpp CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(engine_cpp)
    add_library(vexa_${lib} STATIC ${engine_src})
    target_include_directories(vexa_${lib} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vexa_${lib} PUBLIC Qt6::Core ${S_DEPS} ${S_LIBS})
    vexa_precompile(vexa_${lib} ENGINE ${VEXA_PCH_CORE})
    set_property(GLOBAL APPEND PROPERTY VEXA_ENGINE_LIBS vexa_${lib})
  else()
    # A subsystem that has no code yet still links, so the ones above it can name it.
    add_library(vexa_${lib} INTERFACE)
    target_include_directories(vexa_${lib} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vexa_${lib} INTERFACE Qt6::Core ${S_DEPS} ${S_LIBS})
  endif()

  file(GLOB ui_src CONFIGURE_DEPENDS "${dir}/ui/*.cpp" "${dir}/ui/*.h" "${dir}/ui/*.ui")
  if(ui_src)
    add_library(vexa_${lib}_ui STATIC ${ui_src})
    target_link_libraries(vexa_${lib}_ui PUBLIC vexa_${lib} Qt6::Widgets ${S_UI_DEPS} ${S_UI_LIBS})
    vexa_precompile(vexa_${lib}_ui UI ${VEXA_PCH_CORE} ${VEXA_PCH_UI})
  endif()

  set(test_dir "${CMAKE_SOURCE_DIR}/tests/${NAME}")
  if(VEXA_BUILD_TESTS AND EXISTS "${test_dir}")
    file(GLOB test_src CONFIGURE_DEPENDS "${test_dir}/*.cpp" "${test_dir}/*.h")
    if(test_src)
      add_executable(vexa_${lib}_tests ${test_src})
      target_link_libraries(vexa_${lib}_tests PRIVATE vexa_test_main vexa_${lib})
      if(TARGET vexa_${lib}_ui)
        target_link_libraries(vexa_${lib}_tests PRIVATE vexa_${lib}_ui)
      endif()
      target_compile_definitions(vexa_${lib}_tests PRIVATE
        VEXA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
      # The code under test keeps the libraries' optimisation; the tests' own
      # code is lightly optimised, which halves its compile time.
      target_compile_options(vexa_${lib}_tests PRIVATE ${VEXA_TEST_OPTIMISATION})
      vexa_precompile(vexa_${lib}_tests TESTS ${VEXA_PCH_CORE} <gtest/gtest.h>)
      gtest_discover_tests(vexa_${lib}_tests
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

# vexa_test_on_xvfb(<test name> <test target> <width>x<height> <seconds> [WINDOW_MANAGER] [arguments...])
#
# Runs a test program once more on an X server, where xvfb-run is at hand,
# stopped with a message after <seconds> (scripts/on-xvfb.sh); ctest's own
# limit comes later, so that message is what a hang shows. WINDOW_MANAGER
# runs it under openbox, where that is installed.
function(vexa_test_on_xvfb NAME TARGET SCREEN SECONDS)
  find_program(VEXA_XVFB_RUN xvfb-run)
  if(NOT VEXA_XVFB_RUN)
    return()
  endif()
  set(arguments ${ARGN})
  set(wm)
  if(arguments AND "${ARGV4}" STREQUAL "WINDOW_MANAGER")
    list(REMOVE_AT arguments 0)
    find_program(VEXA_OPENBOX openbox)
    find_program(VEXA_XPROP xprop)
    if(NOT VEXA_OPENBOX OR NOT VEXA_XPROP)
      return()
    endif()
    set(wm --window-manager)
  endif()
  add_test(NAME ${NAME}
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/on-xvfb.sh" ${wm} ${SECONDS} ${SCREEN}
                   $<TARGET_FILE:${TARGET}> ${arguments})
  math(EXPR limit "${SECONDS} + 60")
  set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT ${limit})
endfunction()

# Qt Test programs of the window's transfers, progress window and exchange dialogs. Each runs on
# the offscreen platform with the paths of the build tree in its environment.
function(tm_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE tool_ui Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;TM_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TM_LIB_DIR=${CMAKE_BINARY_DIR}/lib;TM_SOURCE_DIR=${CMAKE_SOURCE_DIR};TM_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

tm_qt_test(ui_xp_progressbar_test SOURCES tests/xp_progressbar_test.cc)
tm_qt_test(ui_dialogs_test SOURCES tests/dialogs_test.cc)
tm_qt_test(ui_receipt_pages_test SOURCES tests/receipt_pages_test.cc)
tm_qt_test(ui_progress_window_test SOURCES tests/progress_window_test.cc)

# Pictures of the progress window mid-transfer, the log viewer, the chooser, the mapping dialog
# and the bar styles, for a person to look at; not a test:
#   xvfb-run -a build/bin/ui_transfer_screenshots /tmp/shots
add_executable(ui_transfer_screenshots tests/transfer_screenshots.cc)
target_link_libraries(ui_transfer_screenshots PRIVATE tool_ui)

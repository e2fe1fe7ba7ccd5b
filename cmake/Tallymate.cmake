# tm_test(NAME SOURCES a.cc b.cc LIBS x y [LABELS l1 l2] [ENV VAR=value ...])
# One GoogleTest executable registered as one ctest test. Tests run from the build tree; the
# environment carries the paths tests need (the simulated register, the library, the fixtures).
function(tm_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set(env
    "TM_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "TM_LIB_DIR=${CMAKE_BINARY_DIR}/lib"
    "TM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "TM_BUILD_DIR=${CMAKE_BINARY_DIR}"
    ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

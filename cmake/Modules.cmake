# Each module folder brings its own CMakeLists.txt; folders without one are not built yet.
macro(lmv_add_modules)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# lmv_add_test(NAME src... LIBS lib...): one GoogleTest executable, registered with CTest.
# Test programs stay out of build/bin, which must hold only the application's programs.
function(lmv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} lmv_testsupport GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Value-parameterised tests are named by their name generators alone, not by a dump of
  # the parameter's bytes, so that names stay the same from run to run.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under Wine a test program's first start can take long on a busy machine: the tests are
    # listed when ctest runs, not while the build keeps both cores busy.
    set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  else()
    set(discovery DISCOVERY_TIMEOUT 30)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}"
    ${discovery})
endfunction()

function(lmv_add_bench name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchout)
endfunction()

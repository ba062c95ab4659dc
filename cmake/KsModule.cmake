# One library per subsystem, built from every source under the subsystem's
# folders; the <file>_test.cpp files beside them form one test binary.
#
# ks_subsystem(<name> DIRS <dir>... [DEPS <lib>...] [SYSLIBS <lib>...])
function(ks_subsystem name)
  cmake_parse_arguments(KS "" "" "DIRS;DEPS;SYSLIBS;TESTLIBS" ${ARGN})
  set(srcs)
  set(tests)
  foreach(dir IN LISTS KS_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      elseif(f MATCHES "_fuzz\\.cpp$|/testsupport/")
        # fuzz targets and test-only peers are built elsewhere
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES srcs)
  list(REMOVE_DUPLICATES tests)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # not built yet
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} ${scope} ${KS_DEPS} ${KS_SYSLIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY KS_LIBS ${name})

  # Test-only helpers (fake servers, fixture builders) live in testsupport/
  # folders and are linked into the test binary only.
  set(support)
  foreach(dir IN LISTS KS_DIRS)
    # testsupport/ folders at any depth (src/net/msg/testsupport, ...).
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    foreach(f IN LISTS found)
      if(f MATCHES "/testsupport/" AND NOT f MATCHES "_test\\.cpp$")
        list(APPEND support ${f})
      endif()
    endforeach()
  endforeach()

  if(KS_TESTS AND tests)
    add_executable(${name}_tests ${tests} ${support})
    target_link_libraries(${name}_tests PRIVATE ${name} ${KS_TESTLIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE KS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# One library per subsystem, built from every source under the subsystem's
# folders; the <file>_test.cpp files beside them form one test binary.
#
# ks_subsystem(<name> [SINGLE_THREADED] [NO_TSAN_TESTS] DIRS <dir>... [DEPS <lib>...] [SYSLIBS <lib>...])
# A single-threaded subsystem gives ThreadSanitizer little to find: a
# ThreadSanitizer build runs only those of its tests that start threads, and
# builds the library only when something needs it. NO_TSAN_TESTS leaves all
# of a library's tests out of that build.
# g++ 12 at -O3 warns falsely inside the standard containers of test code
# (restrict, stringop, array-bounds), and crash tests write through null on
# purpose; the library code keeps every warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KS_TEST_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
else()
  set(KS_TEST_WARNINGS -Wno-array-bounds)
endif()

# The checkout's path reaches only the files that use it: a define on every
# file would keep the compiler cache from sharing objects between checkouts.
function(ks_source_dir_define files)
  foreach(f IN LISTS files)
    file(STRINGS ${f} uses REGEX "KS_SOURCE_DIR" LIMIT_COUNT 1)
    if(uses)
      set_property(SOURCE ${f} APPEND PROPERTY COMPILE_DEFINITIONS KS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()

# EXCLUDE names folders below DIRS that belong to another library. A folder
# listed in DIRS itself is kept even when an EXCLUDE entry holds it (the shell
# keeps ui/game/charcreate while ui/game is the game screen's).
function(ks_exclude_regex out dir excludes)
  set(skip "^$")
  foreach(ex IN LISTS excludes)
    string(FIND "${dir}/" "${ex}/" at)
    if(NOT at EQUAL 0)
      set(skip "${skip}|^${PROJECT_SOURCE_DIR}/src/${ex}/")
    endif()
  endforeach()
  set(${out} "${skip}" PARENT_SCOPE)
endfunction()

# With KS_UNITY_TESTS, a test program's files are compiled several to a unit,
# in path order so that neighbours share their headers: each test file parses
# the test framework's and the engine's headers and emits the same inline
# code again, which is most of the build. A unit includes its files by
# their path under src/ so that it reads the same in every checkout and the
# compiler cache shares it. Two files that define a name of the same spelling
# at file scope (a type, constant, function or macro) go to different units,
# so that neither redefines nor overloads the other's. Files that use the
# checkout's path (the define would change the unit's hash in every checkout),
# that say KS_UNITY_ALONE or that use a namespace at file scope are compiled
# alone.
# The test command (scripts/run-tests) turns it on for both sanitized builds.
option(KS_UNITY_TESTS "Compile test files several to a unit" OFF)
# KS_UNITY_LIBS does the same for the libraries' own files, by the same rules:
# a cold build then parses the engine's and the standard headers about a
# fifth as often. Files that include a library's implementation (a define
# ending in _IMPLEMENTATION) stay alone too.
option(KS_UNITY_LIBS "Compile library files several to a unit" OFF)
set(KS_UNITY_BATCH 8)
# In a unit, a type in an anonymous namespace lies in an included file, which
# g++ warns of as if it were a header.
set(KS_UNITY_LIB_WARNINGS)
if(KS_UNITY_LIBS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KS_UNITY_LIB_WARNINGS -Wno-subobject-linkage)
endif()
# With KS_TEST_PCH, each test program parses the test framework and the
# standard headers its files share once, as a precompiled header. A compiler
# cache then needs sloppiness=pch_defines,time_macros to keep its hits.
option(KS_TEST_PCH "Precompile the test framework's header for the test programs" OFF)

# The names a test file defines at file scope, read from its lines that
# begin in the first column.
function(ks_unity_file_names out f)
  file(STRINGS ${f} lines REGEX "^([A-Za-z_#:]|\\[\\[)")
  set(names)
  foreach(line IN LISTS lines)
    # An attribute before a declaration.
    if(line MATCHES "^\\[\\[[a-z_ ]*\\]\\] *(.*)$")
      set(line "${CMAKE_MATCH_1}")
    endif()
    # A template declared on one line: read what it declares.
    if(line MATCHES "^template *<[^<>]*> *([A-Za-z_].*)$")
      set(line "${CMAKE_MATCH_1}")
    endif()
    # The enumerators of an unscoped enum on one line.
    if(line MATCHES "^enum( +[A-Za-z_][A-Za-z0-9_]*)? *(: *[A-Za-z_][A-Za-z0-9_:]*)? *{([^}]*)")
      string(REGEX REPLACE "=[^,]*" "" items "${CMAKE_MATCH_3}")
      string(REPLACE "," ";" items "${items}")
      foreach(item IN LISTS items)
        string(STRIP "${item}" item)
        if(item)
          list(APPEND names ${item})
        endif()
      endforeach()
    endif()
    if(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE|namespace|using namespace|#include|#pragma|#if|#endif|#else|#undef|template|extern|static_assert|friend|enum *[:{])")
      continue()
    endif()
    if(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[^(=;{]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *[[(=;{]")
      list(APPEND names ${CMAKE_MATCH_1})
      # Several names to a declaration: "constexpr int A = 1, B = 2;", also
      # past an initializer's call: "int W = int(X), H = int(Y);". Strings,
      # and the insides of parentheses and braces, hold no declared names.
      string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" head "${line}")
      set(prev "")
      while(NOT head STREQUAL prev)
        set(prev "${head}")
        string(REGEX REPLACE "\\([^()]*\\)|{[^{}]*}" "" head "${head}")
      endwhile()
      string(REGEX MATCHALL ", *[A-Za-z_][A-Za-z0-9_]* *[[=;{]" more "${head}")
      foreach(m IN LISTS more)
        string(REGEX REPLACE "^, *([A-Za-z_][A-Za-z0-9_]*).*" "\\1" m "${m}")
        list(APPEND names ${m})
      endforeach()
    endif()
  endforeach()
  # Constants on the continuation lines of a declaration, and enumerators.
  file(STRINGS ${f} lines REGEX "^ +[A-Z][A-Z0-9_]* *= [^=]")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "(^|,) *[A-Z][A-Z0-9_]* *= " more "${line}")
    foreach(m IN LISTS more)
      string(REGEX REPLACE "^,? *([A-Z][A-Z0-9_]*).*" "\\1" m "${m}")
      list(APPEND names ${m})
    endforeach()
  endforeach()
  if(names)
    list(REMOVE_DUPLICATES names)
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# A file's own function (static, or in an anonymous namespace) named like a
# function a header declares at global scope would, in a unit, join the
# overloads among which a later file's call of that name chooses, and win
# over the header's template or a worse match there without a word from the
# compiler (inline code of a header the later file includes first is bound
# the same way). Such names stop the configuration; the test framework's
# printer, overloaded by design, is left alone.
set(KS_UNITY_OVERLOADABLE PrintTo)

# The functions a file keeps to itself, read from its lines that begin in the
# first column. Inside an anonymous namespace a line that does not end a
# declaration opens a body, which the next "}" in the first column closes;
# "}  // namespace", or a "}" with nothing open, closes the namespace.
function(ks_unity_file_locals out f)
  file(STRINGS ${f} lines REGEX "^(namespace|}|static |[A-Za-z_]|\\[\\[)")
  set(names)
  set(anon OFF)
  set(body OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace *{ *$")
      set(anon ON)
      set(body OFF)
      continue()
    elseif(line MATCHES "^}  // namespace$")
      set(anon OFF)
      continue()
    elseif(line MATCHES "^}")
      if(body)
        set(body OFF)
      elseif(line MATCHES "^} *$")
        set(anon OFF)
      endif()
      continue()
    endif()
    set(local ${anon})
    if(line MATCHES "^static +(.*)$")
      set(line "${CMAKE_MATCH_1}")
      set(local ON)
    endif()
    if(anon AND NOT line MATCHES "(;|})[ ]*(//.*)?$")
      set(body ON)
    endif()
    if(NOT local OR line MATCHES "^(typedef|using|struct|class|union|enum|TEST|template *<[^<>]*> *(struct|class))")
      continue()
    endif()
    if(line MATCHES "^[^(=;{]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *\\(" AND NOT CMAKE_MATCH_1 STREQUAL "operator")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(names)
    list(REMOVE_DUPLICATES names)
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The functions the project's headers declare at global scope, read once from
# their lines that begin in the first column (members are indented; a named
# namespace ends at "}  // namespace"): the global property
# KS_UNITY_DECLARED_<name> holds the header.
function(ks_unity_header_functions)
  get_property(done GLOBAL PROPERTY KS_UNITY_DECLARED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY KS_UNITY_DECLARED ON)
  file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/tools/*.h)
  foreach(h IN LISTS headers)
    file(STRINGS ${h} lines REGEX "^(namespace [A-Za-z_]|}  // namespace|[A-Za-z_][^(=;{]*[ *&][A-Za-z_][A-Za-z0-9_]* *\\()")
    set(depth 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "^namespace [A-Za-z_][A-Za-z0-9_:]* *{")
        math(EXPR depth "${depth} + 1")
      elseif(line MATCHES "^}  // namespace")
        if(depth GREATER 0)
          math(EXPR depth "${depth} - 1")
        endif()
      elseif(depth EQUAL 0 AND NOT line MATCHES "^(typedef|using|struct|class|union|enum) "
             AND line MATCHES "^[^(=;{]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *\\(")
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
        set_property(GLOBAL PROPERTY KS_UNITY_DECLARED_${CMAKE_MATCH_1} ${rel})
      endif()
    endforeach()
  endforeach()
endfunction()

function(ks_unity_sources out name enabled)
  set(files ${ARGN})
  if(NOT enabled)
    set(${out} ${files} PARENT_SCOPE)
    return()
  endif()
  list(SORT files)
  ks_unity_header_functions()
  set(hiding)
  set(result)
  set(count 0)       # batches made so far
  set(open)          # batches being filled
  set(folder "")
  # One extra pass with an empty entry writes the batches.
  foreach(f IN LISTS files ITEMS "")
    set(d "")
    if(f)
      file(STRINGS ${f} uses REGEX "KS_SOURCE_DIR|KS_UNITY_ALONE|^#define [A-Z_]*_IMPLEMENTATION" LIMIT_COUNT 1)
      # A using-directive at file scope would reach the unit's later files.
      file(STRINGS ${f} directives REGEX "^using namespace ")
      list(FILTER directives EXCLUDE REGEX "_literals")
      # A file given defines of its own keeps them to itself.
      get_source_file_property(own_defines ${f} COMPILE_DEFINITIONS)
      if(uses OR directives OR own_defines)
        list(APPEND result ${f})
        continue()
      endif()
      set(d ${name})
    endif()
    if(NOT d STREQUAL folder)
      foreach(b IN LISTS open)
        list(LENGTH batch_${b}_files n)
        if(n EQUAL 1)
          list(APPEND result ${batch_${b}_files})
        else()
          set(text "// Generated: files compiled as one unit.\n")
          foreach(member IN LISTS batch_${b}_files)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${member})
            string(APPEND text "#include \"${rel}\"\n")
            # A file's own macros end with it, before the next file's headers.
            file(STRINGS ${member} defines REGEX "^# *define +[A-Za-z_]")
            foreach(d IN LISTS defines)
              string(REGEX REPLACE "^# *define +([A-Za-z_][A-Za-z0-9_]*).*" "\\1" d "${d}")
              string(APPEND text "#undef ${d}\n")
            endforeach()
          endforeach()
          set(unit ${CMAKE_BINARY_DIR}/unity/${name}_${b}.cpp)
          file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
          list(APPEND result ${unit})
        endif()
      endforeach()
      set(open)
      set(folder ${d})
    endif()
    if(NOT f)
      continue()
    endif()
    ks_unity_file_locals(locals ${f})
    foreach(nm IN LISTS locals)
      get_property(header GLOBAL PROPERTY KS_UNITY_DECLARED_${nm})
      if(header AND NOT nm IN_LIST KS_UNITY_OVERLOADABLE)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
        list(APPEND hiding "  ${rel}: ${nm} (${header} declares one)")
      endif()
    endforeach()
    # First fit among the open batches: room left and no name in common.
    ks_unity_file_names(names ${f})
    set(chosen "")
    foreach(b IN LISTS open)
      list(LENGTH batch_${b}_files n)
      if(n LESS KS_UNITY_BATCH)
        set(clash OFF)
        foreach(nm IN LISTS names)
          list(FIND batch_${b}_names ${nm} at)
          if(NOT at EQUAL -1)
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${b})
          break()
        endif()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      set(chosen ${count})
      math(EXPR count "${count} + 1")
      list(APPEND open ${chosen})
      set(batch_${chosen}_files)
      set(batch_${chosen}_names)
    endif()
    list(APPEND batch_${chosen}_files ${f})
    list(APPEND batch_${chosen}_names ${names})
  endforeach()
  if(hiding)
    string(REPLACE ";" "\n" hiding "${hiding}")
    message(SEND_ERROR "Functions of one file named like a header's: compiled several to a unit, a later "
            "file's calls of the header's function could reach them. Rename them.\n${hiding}")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A library that calls back into a library built on top of it (the client
# and the interface it drives). Static libraries may depend on each other in
# a cycle; shared ones may not, so there each program that links the caller
# also links the library called back (ks_link_back_programs), and the caller
# resolves those calls when it is loaded.
function(ks_link_back lib dep)
  if(KS_SHARED)
    set_property(GLOBAL APPEND PROPERTY KS_LINK_BACK_${lib} ${dep})
    set_property(GLOBAL APPEND PROPERTY KS_LINK_BACK_CALLERS ${lib})
  else()
    target_link_libraries(${lib} PUBLIC ${dep})
  endif()
endfunction()

function(ks_link_back_programs)
  get_property(callers GLOBAL PROPERTY KS_LINK_BACK_CALLERS)
  if(NOT KS_SHARED OR NOT callers)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(kind ${t} TYPE)
      if(NOT kind STREQUAL "EXECUTABLE")
        continue()
      endif()
      # Every library the program loads, and what those call back into.
      get_target_property(todo ${t} LINK_LIBRARIES)
      set(seen)
      set(backs)
      while(todo)
        list(POP_FRONT todo lib)
        if(NOT TARGET ${lib} OR lib IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${lib})
        get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND todo ${deps})
        endif()
        get_property(called GLOBAL PROPERTY KS_LINK_BACK_${lib})
        list(APPEND todo ${called})
        list(APPEND backs ${called})
      endwhile()
      if(backs)
        list(REMOVE_DUPLICATES backs)
        target_link_libraries(${t} PRIVATE ${backs})
      endif()
    endforeach()
  endwhile()
endfunction()

set(KS_TSAN_THREAD_REGEX "testsupport/(gctestservers|fctestserver|msgtestpeer|charcliserver|agtestserver|uiroadtest)\\.h|std::thread|ExeThreadCreate")

function(ks_subsystem name)
  cmake_parse_arguments(KS "SINGLE_THREADED;NO_TSAN_TESTS" "" "DIRS;EXCLUDE;DEPS;SYSLIBS;TESTLIBS" ${ARGN})
  set(srcs)
  set(tests)
  set(fuzzers)
  foreach(dir IN LISTS KS_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    ks_exclude_regex(ks_skip "${dir}" "${KS_EXCLUDE}")
    list(FILTER found EXCLUDE REGEX "${ks_skip}")
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      elseif(f MATCHES "_fuzz\\.cpp$")
        list(APPEND fuzzers ${f})
      elseif(f MATCHES "/testsupport/")
        # test-only peers are built below
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES srcs)
  list(REMOVE_DUPLICATES tests)
  # A single-threaded library's tests run under ThreadSanitizer only where
  # they start threads: the client's network threads against a loopback
  # server (the road tests and the tests that use a test server) or threads
  # of their own.
  set(skip_tests OFF)
  if(KS_TSAN AND KS_NO_TSAN_TESTS)
    set(skip_tests ON)
  elseif(KS_TSAN AND KS_SINGLE_THREADED)
    set(threaded)
    foreach(t IN LISTS tests)
      file(STRINGS ${t} starts REGEX "${KS_TSAN_THREAD_REGEX}" LIMIT_COUNT 1)
      if(starts OR t MATCHES "road_test\\.cpp$")
        list(APPEND threaded ${t})
      endif()
    endforeach()
    set(tests ${threaded})
    if(NOT tests)
      set(skip_tests ON)
    endif()
  endif()
  if(srcs)
    ks_unity_sources(lib_units ${name} ${KS_UNITY_LIBS} ${srcs})
    if(skip_tests)
      add_library(${name} ${KS_LIB_KIND} EXCLUDE_FROM_ALL ${lib_units})
    else()
      add_library(${name} ${KS_LIB_KIND} ${lib_units})
    endif()
    target_compile_options(${name} PRIVATE ${KS_UNITY_LIB_WARNINGS})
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
    ks_exclude_regex(ks_skip "${dir}" "${KS_EXCLUDE}")
    list(FILTER found EXCLUDE REGEX "${ks_skip}")
    foreach(f IN LISTS found)
      if(f MATCHES "/testsupport/" AND NOT f MATCHES "_test\\.cpp$")
        list(APPEND support ${f})
      endif()
    endforeach()
  endforeach()

  # The helpers form a library of their own so that benchmarks can drive the
  # same loopback peers and fixtures as the tests.
  # A subsystem whose tests are left out still builds its helpers when a
  # dependant's tests link them (EXCLUDE_FROM_ALL: only then).
  set(supportlib)
  if((KS_TESTS OR GTest_FOUND) AND support)
    # Without the tests, only what links them (the demo servers) builds them.
    ks_unity_sources(support_units ${name}_testsupport ${KS_UNITY_LIBS} ${support})
    if(skip_tests OR NOT KS_TESTS)
      add_library(${name}_testsupport STATIC EXCLUDE_FROM_ALL ${support_units})
    else()
      add_library(${name}_testsupport STATIC ${support_units})
    endif()
    target_link_libraries(${name}_testsupport PUBLIC ${name} GTest::gtest GTest::gmock)
    target_compile_options(${name}_testsupport PRIVATE ${KS_TEST_WARNINGS} ${KS_UNITY_LIB_WARNINGS})
    ks_source_dir_define("${support}")
    foreach(dep IN LISTS KS_DEPS)
      if(TARGET ${dep}_testsupport)
        target_link_libraries(${name}_testsupport PUBLIC ${dep}_testsupport)
      endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KS_SUPPORT_LIBS ${name}_testsupport)
    set(supportlib ${name}_testsupport)
  endif()

  if(KS_TESTS AND tests AND NOT skip_tests)
    # leakcheck.cpp: the leak check runs when the tests end, before exit;
    # cputime.cpp: the tests' CPU times, when asked for.
    ks_unity_sources(units ${name}_tests ${KS_UNITY_TESTS} ${tests})
    add_executable(${name}_tests ${units} ${PROJECT_SOURCE_DIR}/src/testmain/leakcheck.cpp
                              ${PROJECT_SOURCE_DIR}/src/testmain/cputime.cpp)
    target_link_libraries(${name}_tests PRIVATE ${supportlib} ${name} ${KS_TESTLIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    ks_source_dir_define("${tests}")
    # In a unit, a fixture in an anonymous namespace lies in an included file,
    # which g++ warns of as if it were a header.
    target_compile_options(${name}_tests PRIVATE ${KS_TEST_WARNINGS} $<$<AND:$<BOOL:${KS_UNITY_TESTS}>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
    if(KS_TEST_PCH)
      target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <algorithm> <cmath> <cstring> <memory> <string> <vector>)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY KS_TEST_PROGRAMS ${name}_tests)
  endif()

  # Each <stem>_fuzz.cpp is a fuzz target. Every test build runs it through
  # our own driver over its seeds and mutations of them, so the targets keep
  # building; KS_FUZZ=ON also links it with libFuzzer. The drivers are
  # single-threaded: a ThreadSanitizer build leaves them out.
  if(KS_TESTS AND NOT KS_TSAN AND fuzzers)
    ks_source_dir_define("${fuzzers}")
    ks_fuzz_smoke_program(${name}_fuzz_smoke FILES ${fuzzers} LIBS ${supportlib} ${name})
    if(KS_FUZZ)
      foreach(f IN LISTS fuzzers)
        get_filename_component(stem ${f} NAME_WE)
        add_executable(${stem} ${f})
        target_link_libraries(${stem} PRIVATE ${supportlib} ${name})
        target_compile_options(${stem} PRIVATE ${KS_TEST_WARNINGS})
        target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
      endforeach()
    endif()
  endif()
endfunction()

# The smoke program of a library's fuzz targets: one process runs them all,
# since loading the sanitized libraries costs more than most targets' runs.
# Each target's file is compiled on its own (as <stem>_smoke, with the flags
# of any test file), its entry points are renamed in a copy of the object
# (<stem>_One, _Seeds, _Runs), and a generated table lists them. <stem>_smoke
# links to the program and runs that target alone; the build folder's
# `ctest` keeps a test per target.
function(ks_fuzz_smoke_program program)
  cmake_parse_arguments(KS "" "" "FILES;LIBS" ${ARGN})
  set(decls)
  set(rows)
  set(objects)
  set(links)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${program}.dir/targets)
  foreach(f IN LISTS KS_FILES)
    get_filename_component(stem ${f} NAME_WE)
    add_library(${stem}_smoke OBJECT ${f})
    target_link_libraries(${stem}_smoke PRIVATE ${KS_LIBS})
    target_compile_options(${stem}_smoke PRIVATE ${KS_TEST_WARNINGS})
    set_target_properties(${stem}_smoke PROPERTIES KS_FUZZ_PROGRAM ${program})
    set(renamed ${dir}/${stem}.o)
    add_custom_command(OUTPUT ${renamed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                       COMMAND ${CMAKE_OBJCOPY} --redefine-sym LLVMFuzzerTestOneInput=${stem}_One
                               --redefine-sym _Z9FuzzSeedsPSt6vectorIS_IhSaIhEESaIS1_EE=${stem}_Seeds
                               --redefine-sym _Z13FuzzSmokeRunsv=${stem}_Runs
                               $<TARGET_OBJECTS:${stem}_smoke> ${renamed}
                       DEPENDS ${stem}_smoke $<TARGET_OBJECTS:${stem}_smoke> VERBATIM)
    list(APPEND objects ${renamed})
    string(APPEND decls "extern \"C\" int ${stem}_One(const uint8_t *data, size_t size);\n"
           "extern \"C\" void ${stem}_Seeds(std::vector<FuzzInput> *seeds);\n"
           "extern \"C\" __attribute__((weak)) unsigned long ${stem}_Runs();\n")
    string(APPEND rows "    {\"${stem}\", ${stem}_One, ${stem}_Seeds, ${stem}_Runs},\n")
    list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink ${program} ${stem}_smoke)
    add_test(NAME ${stem} COMMAND ${program} -target=${stem} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${stem} PROPERTIES TIMEOUT 300)
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_targets.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT "// Generated: the fuzz targets of ${program}.
#include \"fuzz/fuzzgroup.h\"

${decls}
const FuzzTarget FUZZ_TARGETS[] = {
${rows}};
const size_t FUZZ_TARGET_COUNT = sizeof(FUZZ_TARGETS) / sizeof(FUZZ_TARGETS[0]);
" @ONLY)
  set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  add_executable(${program} ${PROJECT_SOURCE_DIR}/src/fuzz/fuzzmain.cpp ${table} ${objects})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${program} PRIVATE ${KS_LIBS})
  target_compile_options(${program} PRIVATE ${KS_TEST_WARNINGS})
  add_custom_command(TARGET ${program} POST_BUILD ${links} WORKING_DIRECTORY $<TARGET_FILE_DIR:${program}> VERBATIM)
  set_property(GLOBAL APPEND PROPERTY KS_SMOKE_PROGRAMS ${program})
endfunction()

# Links a fuzz target (<stem>, or <stem>_smoke whose object goes into its
# library's smoke program) with more libraries.
function(ks_fuzz_link target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  get_target_property(program ${target} KS_FUZZ_PROGRAM)
  if(program)
    target_link_libraries(${program} PRIVATE ${ARGN})
  endif()
endfunction()

# The test command runs each test program in a few processes (gtest shards)
# instead of one process per test: starting a sanitized program and its leak
# scan at the end cost one to four seconds of CPU (the larger programs load
# some forty libraries and register their globals), more than most tests. The
# tests pass in any order in one process, so this finds what the per-test run
# finds. `ctest` in the build folder keeps one test per case; `ctest` in
# <build>/whole runs the shards.
# cmake/KsTestShards.cmake gives the programs' measured times: a long program
# gets more shards, so that no shard runs long after the others are done, and
# the longest shards start first (COST); a program's long tests (the road's
# expedition in its groups) run alone, one process each.
function(ks_whole_program_tests)
  if(NOT KS_TESTS)
    return()
  endif()
  include(${PROJECT_SOURCE_DIR}/cmake/KsTestShards.cmake)
  # A program is split only when it alone would outlast a processor's share
  # of all the programs (and never into shards shorter than the table's):
  # more shards would not end sooner, and every process pays the sanitized
  # start and the leak scan at its end (two to four seconds each for the
  # larger programs). On 8 processors the table's 80 s shards made 97
  # processes and took longer than 51 on 6.
  execute_process(COMMAND nproc OUTPUT_VARIABLE cpus OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT cpus MATCHES "^[0-9]+$" OR cpus LESS 1)
    set(cpus 8)
  endif()
  get_property(programs GLOBAL PROPERTY KS_TEST_PROGRAMS)
  set(shard_seconds ${KS_TEST_SHARD_SECONDS})
  set(least 2)
  set(total 0)
  foreach(program IN LISTS programs)
    set(seconds ${KS_TEST_SECONDS_DEFAULT})
    if(DEFINED KS_TEST_SECONDS_${program})
      set(seconds ${KS_TEST_SECONDS_${program}})
    endif()
    math(EXPR total "${total} + ${seconds}")
  endforeach()
  math(EXPR share "${total} / ${cpus} + 1")
  if(share GREATER shard_seconds)
    set(shard_seconds ${share})
    set(least 1)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/src)
  set(text "# Generated: each test program in shards by its measured time.\n")
  foreach(program IN LISTS programs)
    # Seconds of one process running the whole program, as measured.
    set(seconds ${KS_TEST_SECONDS_DEFAULT})
    if(DEFINED KS_TEST_SECONDS_${program})
      set(seconds ${KS_TEST_SECONDS_${program}})
    endif()
    # Its long tests, one process each (name, gtest filter, seconds), the
    # shards the rest. (scripts/measure-tests times the program whole, its
    # long tests with the rest: the shards' count errs on the long side.)
    set(filter "")
    if(DEFINED KS_TEST_ALONE_${program})
      set(alone ${KS_TEST_ALONE_${program}})
      list(LENGTH alone n)
      math(EXPR last "${n} - 1")
      foreach(i RANGE 0 ${last} 3)
        math(EXPR f "${i} + 1")
        math(EXPR c "${i} + 2")
        list(GET alone ${i} name)
        list(GET alone ${f} pattern)
        list(GET alone ${c} cost)
        string(APPEND text "add_test([=[${program}.${name}]=] \"$<TARGET_FILE:${program}>\")\n"
               "set_tests_properties([=[${program}.${name}]=] PROPERTIES WORKING_DIRECTORY \"${dir}\" TIMEOUT 1200 "
               "COST ${cost} ENVIRONMENT \"GTEST_FILTER=${pattern}\")\n")
        if(filter STREQUAL "")
          set(filter "-${pattern}")
        else()
          string(APPEND filter ":${pattern}")
        endif()
      endforeach()
      set(filter ";GTEST_FILTER=${filter}")
    endif()
    math(EXPR shards "(${seconds} + ${shard_seconds} - 1) / ${shard_seconds}")
    if(shards LESS least)
      set(shards ${least})
    endif()
    math(EXPR cost "${seconds} / ${shards} + 1")
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      math(EXPR n "${i} + 1")
      string(APPEND text "add_test([=[${program}.${n}]=] \"$<TARGET_FILE:${program}>\")\n"
             "set_tests_properties([=[${program}.${n}]=] PROPERTIES WORKING_DIRECTORY \"${dir}\" TIMEOUT 1200 "
             "COST ${cost} ENVIRONMENT \"GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}${filter}\")\n")
    endforeach()
  endforeach()
  get_property(smokes GLOBAL PROPERTY KS_SMOKE_PROGRAMS)
  # A smoke run's mutations scale with the processors (up to eight; the
  # table's seconds are an 8-processor run's): a run longer than a shard is
  # split into parts, each a process running every Nth target.
  set(smoke_cpus ${cpus})
  if(smoke_cpus GREATER 8)
    set(smoke_cpus 8)
  endif()
  foreach(stem IN LISTS smokes)
    # The long ones start with the long shards.
    set(cost ${KS_TEST_SECONDS_SMOKE_DEFAULT})
    if(DEFINED KS_TEST_SECONDS_${stem})
      set(cost ${KS_TEST_SECONDS_${stem}})
    endif()
    math(EXPR cost "${cost} * ${smoke_cpus} / 8 + 1")
    math(EXPR parts "(${cost} + ${KS_TEST_SHARD_SECONDS} - 1) / ${KS_TEST_SHARD_SECONDS}")
    if(parts LESS 2)
      string(APPEND text "add_test([=[${stem}]=] \"$<TARGET_FILE:${stem}>\")\n"
             "set_tests_properties([=[${stem}]=] PROPERTIES WORKING_DIRECTORY \"${dir}\" TIMEOUT 1200 COST ${cost})\n")
    else()
      math(EXPR cost "${cost} / ${parts} + 1")
      math(EXPR last "${parts} - 1")
      foreach(i RANGE ${last})
        string(APPEND text "add_test([=[${stem}.${i}]=] \"$<TARGET_FILE:${stem}>\" -part=${i}/${parts})\n"
               "set_tests_properties([=[${stem}.${i}]=] PROPERTIES WORKING_DIRECTORY \"${dir}\" TIMEOUT 1200 COST ${cost})\n")
      endforeach()
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/whole/CTestTestfile.cmake CONTENT "${text}")
endfunction()

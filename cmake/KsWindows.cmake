# The Windows build (cmake/mingw-w64-x86_64.cmake): the sound library with its
# Windows back-ends and the platform layer's Windows pieces (registry,
# clipboard, install integration, input methods, keyboard and mouse, plain
# dialog windows, the assertion's stack trace), and their tests as Windows
# programs (run under wine64 by scripts/run-windows-tests). Each module's win32/ folder holds the Windows
# side of its platform layer and replaces the files of the Linux side listed
# below; everything else is shared source.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "cmake/KsWindows.cmake is for the Windows cross build")
endif()

# GoogleTest from the distribution's sources, built by the cross compiler
# before the project's warning flags apply.
set(KS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${KS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_compile_options(-Wall -Wextra -Werror -fno-strict-aliasing)
# M_PI and friends; Windows 7 interfaces; no min/max macros.
add_compile_definitions(_USE_MATH_DEFINES _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN)

# The OpenAL output's headers are plain C and platform-neutral; the library
# itself is loaded at run time.
set(KS_WIN_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${KS_WIN_INCLUDE})
if(EXISTS /usr/include/AL/al.h AND NOT EXISTS ${KS_WIN_INCLUDE}/AL)
  file(CREATE_LINK /usr/include/AL ${KS_WIN_INCLUDE}/AL SYMBOLIC)
endif()

# The Linux side of the sound library's platform layer (ALSA, POSIX, the
# component-object emulation, the DirectSound runtime that loads nothing, the
# ASIO driver table that lists nothing, the back-ends written over them and
# the list of outputs offered).
set(KS_SONO_LINUX_FILES
  sono_pcm.cpp sono_os_file.cpp sono_os_misc.cpp sono_os_net.cpp sono_com.cpp
  sono_output_winmm.cpp sono_output_wasapi.cpp
  sono_asio_platform.cpp sono_dsound_platform.cpp sono_output_list.cpp)

file(GLOB_RECURSE ks_sono_all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/Sono/*.cpp)
set(ks_sono_srcs)
set(ks_sono_win_tests)
set(ks_sono_win_support)
foreach(f IN LISTS ks_sono_all)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src/Sono ${f})
  get_filename_component(base ${f} NAME)
  if(rel MATCHES "^win32/src/win32/")
    if(rel MATCHES "/testsupport/asiocard/")
      continue()  # a library of its own, below
    elseif(rel MATCHES "/testsupport/")
      list(APPEND ks_sono_win_support ${f})
    elseif(base MATCHES "_test\\.cpp$")
      list(APPEND ks_sono_win_tests ${f})
    elseif(NOT base MATCHES "_fuzz\\.cpp$")
      list(APPEND ks_sono_srcs ${f})
    endif()
  elseif(rel MATCHES "_test\\.cpp$|_fuzz\\.cpp$|/testsupport/|^src/write/")
    continue()
  elseif(rel MATCHES "^win32/src/[^/]+$" AND base IN_LIST KS_SONO_LINUX_FILES)
    continue()
  else()
    list(APPEND ks_sono_srcs ${f})
  endif()
endforeach()

# A header of the win32/ folder with the name of a Linux-side header replaces
# it: shared sources include it by the Linux side's path, which a forwarding
# header ahead of the source tree on the include path answers.
set(KS_WIN_PLATFORM_INCLUDE ${CMAKE_BINARY_DIR}/platform)
file(GLOB ks_sono_win_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/win32/*.h)
foreach(h IN LISTS ks_sono_win_headers)
  get_filename_component(name ${h} NAME)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/${name})
    file(CONFIGURE OUTPUT ${KS_WIN_PLATFORM_INCLUDE}/Sono/win32/src/${name}
         CONTENT "#include \"${h}\"\n" @ONLY)
  endif()
endforeach()

# The same for the platform layer's win32/ folders.
set(KS_OS_WIN_DIRS base/os base/os/exe/errdump base/rtl base/os/install base/os/ime)
foreach(dir IN LISTS KS_OS_WIN_DIRS)
  file(GLOB ks_win_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/win32/*.h)
  foreach(h IN LISTS ks_win_headers)
    get_filename_component(name ${h} NAME)
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${dir}/${name})
      file(CONFIGURE OUTPUT ${KS_WIN_PLATFORM_INCLUDE}/${dir}/${name} CONTENT "#include \"${h}\"\n" @ONLY)
    endif()
  endforeach()
endforeach()

add_library(kssono STATIC ${ks_sono_srcs})
target_include_directories(kssono BEFORE PUBLIC ${KS_WIN_PLATFORM_INCLUDE})
target_include_directories(kssono PUBLIC ${PROJECT_SOURCE_DIR}/src ${KS_WIN_INCLUDE})
target_link_libraries(kssono PUBLIC winmm ole32 uuid ksuser dxguid ws2_32 avrt)

if(KS_TESTS)
  enable_testing()
  # The test support reads the system's DirectSound by its own calls (dsound).
  add_executable(kssono_win_tests ${ks_sono_win_tests} ${ks_sono_win_support}
                 ${PROJECT_SOURCE_DIR}/src/Sono/src/testsupport/sonotestenv.cpp)
  target_link_libraries(kssono_win_tests PRIVATE kssono GTest::gtest_main dsound)
  # The ASIO output's tests play through a sound card driver of our own: an
  # in-process component library beside the test program, which registers
  # itself in the test prefix's registry as a driver's installer would. It
  # links nothing of the library.
  set(ks_card ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/win32/testsupport/asiocard)
  add_library(kssono_test_card SHARED ${ks_card}/sonotestcard.cpp ${ks_card}/sonotestcard.def)
  set_target_properties(kssono_test_card PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(kssono_test_card PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_options(kssono_test_card PRIVATE -static)
  target_link_libraries(kssono_test_card PRIVATE advapi32 uuid)
  add_dependencies(kssono_win_tests kssono_test_card)
  target_compile_options(kssono_win_tests PRIVATE -Wno-array-bounds)
  add_test(NAME kssono_win_tests COMMAND kssono_win_tests)

  # The sound library's shared tests, run on the Windows platform layer. Two
  # stay Linux-only: the stream test's loopback server is written on POSIX
  # sockets, and the OpenAL test sets the environment with setenv.
  set(KS_SONO_LINUX_ONLY_TESTS sono_file_net_test.cpp sono_output_openal_test.cpp)
  file(GLOB ks_sono_shared_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/Sono/src/*_test.cpp)
  foreach(t IN LISTS KS_SONO_LINUX_ONLY_TESTS)
    list(REMOVE_ITEM ks_sono_shared_tests ${PROJECT_SOURCE_DIR}/src/Sono/src/${t})
  endforeach()
  # The DirectSound output's tests on fake sound cards: the hardware voices,
  # EAX, lost buffers and capture cursors that wine does not give. The ASIO
  # list and output on drivers of their own (wine has no ASIO drivers).
  list(APPEND ks_sono_shared_tests ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/sono_output_dsound_test.cpp
       ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/sono_output_dsound_record_test.cpp
       ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/sono_asiolist_test.cpp
       ${PROJECT_SOURCE_DIR}/src/Sono/win32/src/sono_output_asio_test.cpp)
  file(GLOB ks_sono_write CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/Sono/src/write/*.cpp)
  list(FILTER ks_sono_write EXCLUDE REGEX "_test\\.cpp$")
  add_executable(kssono_shared_win_tests ${ks_sono_shared_tests} ${ks_sono_write} ${ks_sono_win_support}
                 ${PROJECT_SOURCE_DIR}/src/Sono/src/testsupport/sonotestenv.cpp)
  target_link_libraries(kssono_shared_win_tests PRIVATE kssono GTest::gtest_main dsound)
  target_compile_options(kssono_shared_win_tests PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
                         -Wno-stringop-overread)
  # Four tests assume the Linux test machine: no sound device (the automatic
  # choice falls back to the deviceless output, and three tests mix through
  # it), and '/' as the only path separator in a temporary file's name.
  # Two shards, so that the test command's two processes share the work.
  foreach(shard 0 1)
    add_test(NAME kssono_shared_win_tests_${shard} COMMAND kssono_shared_win_tests
             --gtest_filter=-SonoSystemTest.AutomaticOutputFallsBackToTheDevicelessOne:SoundTest.DiskSoundsAreNamedAfterTheirFile:SoundTest.PlayStealsTheLeastImportantChannelAndPositionsTakeUnits:SonoOutputTest.InitBuildsTheGraphRootAndUpdatesMixABlock)
    set_tests_properties(kssono_shared_win_tests_${shard} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=2;GTEST_SHARD_INDEX=${shard}")
  endforeach()
endif()

# The platform layer's Windows pieces: the win32/ folders of its modules with
# the shared headers they implement. The runtime and the rest of the layer
# are not built for Windows yet; the assertion routine and the log have
# Windows sides of their own here.
set(ks_os_srcs)
set(ks_os_tests)
foreach(dir IN LISTS KS_OS_WIN_DIRS)
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/win32/*.cpp)
  foreach(f IN LISTS found)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND ks_os_tests ${f})
    else()
      list(APPEND ks_os_srcs ${f})
    endif()
  endforeach()
endforeach()
# The platform-neutral halves of files the win32/ folders share with the
# Linux side; each win32/ file keeps only the system calls.
set(KS_OS_SHARED_FILES base/os/osmemshared.cpp base/os/osshellshared.cpp base/os/osdialogshared.cpp
    base/os/ossysinfoshared.cpp
    base/os/osregshared.cpp base/os/install/ininstallcore.cpp
    base/os/install/infoldercore.cpp base/os/install/inthumbnail.cpp base/os/ime/imeshared.cpp)
foreach(f IN LISTS KS_OS_SHARED_FILES)
  list(APPEND ks_os_srcs ${PROJECT_SOURCE_DIR}/src/${f})
endforeach()
add_library(ksos STATIC ${ks_os_srcs})
target_include_directories(ksos BEFORE PUBLIC ${KS_WIN_PLATFORM_INCLUDE})
target_include_directories(ksos PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ksos PUBLIC advapi32 shell32 ole32 oleaut32 uuid user32 version gdi32 comctl32)

if(KS_TESTS)
  add_executable(ksos_win_tests ${ks_os_tests})
  # The input-method test checks the layer against the system's IMM32 by its
  # own calls; the layer itself loads it at run time.
  target_link_libraries(ksos_win_tests PRIVATE ksos GTest::gtest_main imm32)
  # The input-method, input, install-dialog, plain-window and window-text tests need windows: they run in the second
  # wine prefix of scripts/run-windows-tests, the one with the display-less driver.
  add_test(NAME ksos_win_tests COMMAND ksos_win_tests --gtest_filter=-Ime*:OsInput*:InstallDialog*:OsDialog*:OsAnsi*)
  add_test(NAME ksos_win_ime_tests COMMAND ksos_win_tests --gtest_filter=Ime*:OsInput*:InstallDialog*:OsDialog*:OsAnsi*)
  set_tests_properties(ksos_win_ime_tests PROPERTIES ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-desktop")
endif()

# A program's window driven from outside under Wine and Xvfb: one test program, one ctest
# entry. Every such test shares the driver, the start and the probe, a hook library the test
# loads into the program to read its fonts and menu.
include_guard(GLOBAL)

add_library(GuiProbe SHARED ${CMAKE_CURRENT_LIST_DIR}/GuiProbe.cpp)
set_target_properties(GuiProbe PROPERTIES PREFIX "" SUFFIX .dll)
# Loaded into the program, so it must bring its runtime along.
target_link_options(GuiProbe PRIVATE -Wl,--kill-at -static -static-libgcc -static-libstdc++)
target_link_libraries(GuiProbe PRIVATE user32 gdi32)

# add_gui_test(<ctest name> EXECUTABLE <test program> PROGRAM <target under test> SOURCES <tests>...)
function(add_gui_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXECUTABLE;PROGRAM" "SOURCES")
  set(gui_test_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_executable(${arg_EXECUTABLE}
    ${arg_SOURCES}
    ${gui_test_dir}/GuiDriver.cpp
    ${gui_test_dir}/GuiMain.cpp
    ${gui_test_dir}/MainForm.cpp
    ${PROJECT_SOURCE_DIR}/tests/wine/TestFiles.cpp
    ${PROJECT_SOURCE_DIR}/tests/wine/MountedDrive.cpp
  )
  target_include_directories(${arg_EXECUTABLE} PRIVATE ${PROJECT_SOURCE_DIR} ${gui_test_dir} ${PROJECT_SOURCE_DIR}/tests/wine)
  target_compile_definitions(${arg_EXECUTABLE} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_options(${arg_EXECUTABLE} PRIVATE -municode)
  target_link_libraries(${arg_EXECUTABLE} PRIVATE chronoset_win32 GTest::gtest user32 gdi32)
  add_dependencies(${arg_EXECUTABLE} ${arg_PROGRAM} GuiProbe)

  gui_test_entry(${name} ${arg_EXECUTABLE} ${arg_PROGRAM} ${CMAKE_CURRENT_BINARY_DIR} "")
endfunction()

# add_gui_test_at_dpi(<ctest name> EXECUTABLE <test program of add_gui_test> PROGRAM <target under test>
#                     DPI <pixels per inch> TESTS <GoogleTest filter>)
# The cases TESTS names, again on a screen of DPI pixels per inch, in a Wine prefix of their own.
function(add_gui_test_at_dpi name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXECUTABLE;PROGRAM;DPI;TESTS" "")
  gui_test_entry(${name} ${arg_EXECUTABLE} ${arg_PROGRAM} ${CMAKE_CURRENT_BINARY_DIR}/dpi${arg_DPI}
                 "CHRONOSET_GUI_DPI=${arg_DPI}" --gtest_filter=${arg_TESTS})
endfunction()

function(gui_test_entry name executable program out environment)
  add_test(NAME ${name}
    COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-gui-test
            $<TARGET_FILE:${executable}> $<TARGET_FILE:${program}> $<TARGET_FILE:GuiProbe> ${out} ${ARGN}
  )
  set(env LANG=C.UTF-8 LC_ALL= ${environment})
  set_tests_properties(${name} PROPERTIES TIMEOUT 400 ENVIRONMENT "${env}")
endfunction()

# Shared build rules of the project.

# Warnings for our own targets (third-party headers are included as SYSTEM).
set(TESS_WARNINGS -Wall -Wextra)
if(TESS_WERROR)
  list(APPEND TESS_WARNINGS -Werror)
endif()

# ThreadSanitizer: a build of its own (scripts/test-sanitized builds the network
# transfers with it), never together with the other sanitizers.
option(TESS_TSAN "Build with ThreadSanitizer" OFF)
if(TESS_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TESS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tess_warnings(target): our own warning set on one target.
function(tess_warnings target)
  target_compile_options(${target} PRIVATE ${TESS_WARNINGS})
endfunction()

# tess_build_helper(target): a program the build runs to make its own files
# (not one of the system's tools, and not installed). It is written to
# helpers/ of the build tree, not beside the tools in bin/, where a person
# looking for a tool would find it.
function(tess_build_helper target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/helpers)
endfunction()

# tess_add_child_directories(): adds every direct sub-folder of the current
# folder that has a CMakeLists.txt, in name order, so that a component joins
# the build by existing.
function(tess_add_child_directories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tess_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...]
#               [QT_APP] [NO_MAIN])
# One GoogleTest binary per folder, run under the shared test main (German
# locale, offscreen Qt) and discovered by ctest. QT_APP gives the tests one
# QApplication for the whole run; NO_MAIN leaves main to the test.
function(tess_add_test)
  cmake_parse_arguments(T "NO_MAIN;QT_APP" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT TESS_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tess_warnings(${T_NAME})
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  elseif(T_QT_APP)
    target_link_libraries(${T_NAME} PRIVATE tess_qt_test_main ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE tess_test_main ${T_LIBS})
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    TESS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# tess_shared_library(target MAP version-script): the rules every shared
# library of the project follows: hidden symbols unless exported, exactly the
# names its version script lists, and no undefined symbols left for the
# program to supply.
function(tess_shared_library target)
  cmake_parse_arguments(L "" "MAP" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${L_MAP})
  target_link_options(${target} PRIVATE -Wl,--version-script=${L_MAP})
  # clang links the sanitizers' runtime into programs only, so a library of
  # a sanitized clang build (the fuzz build) takes it from the program.
  if(NOT (TESS_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# tess_layer_rule(FOLDER folder [TARGETS target ...] [FORBID_LIBS regex]
#                 [FORBID_INCLUDES regex] WHY text)
# A layer's rule, checked once the whole project is configured so that a link
# added anywhere is caught: none of TARGETS may link a library matching
# FORBID_LIBS, and no source below FOLDER may include a header matching
# FORBID_INCLUDES (matched against what stands between the quotes or angle
# brackets of an #include).
function(tess_layer_rule)
  cmake_parse_arguments(R "" "FOLDER;FORBID_LIBS;FORBID_INCLUDES;WHY" "TARGETS" ${ARGN})
  # A deferred call reads variables when it runs, so the values go in as
  # bracket arguments.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tess_check_layer_rule [[${R_FOLDER}]] [[${R_TARGETS}]] [[${R_FORBID_LIBS}]] [[${R_FORBID_INCLUDES}]] [[${R_WHY}]])")
endfunction()

function(tess_check_layer_rule folder targets forbid_libs forbid_includes why)
  if(forbid_libs)
    foreach(target IN LISTS targets)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(direct ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(lib IN LISTS direct interface)
        if(lib MATCHES "${forbid_libs}")
          message(FATAL_ERROR "${target} links ${lib}: ${why}")
        endif()
      endforeach()
    endforeach()
  endif()
  if(forbid_includes)
    file(GLOB_RECURSE sources ${folder}/*.cpp ${folder}/*.h ${folder}/*.c ${folder}/*.inc)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
        if(header MATCHES "${forbid_includes}")
          message(FATAL_ERROR "${source} includes ${header}: ${why}")
        endif()
      endforeach()
    endforeach()
  endif()
endfunction()

# tess_add_fuzz_target(NAME name SOURCES ... [LIBS ...])
# A libFuzzer target, built only with TESS_FUZZ (clang; tools/fuzz/run-all.sh
# configures and builds every target at once). The libraries it tests get
# the fuzzer's coverage instrumentation from the flags the script gives the
# whole build. The test build compiles its sources without linking them, so
# that a target cannot fall behind the code it calls unnoticed.
option(TESS_FUZZ "Build the libFuzzer targets of every parser (clang only)" OFF)
function(tess_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TESS_FUZZ)
    if(TESS_BUILD_TESTS)
      add_library(${F_NAME}_compiles OBJECT ${F_SOURCES})
      tess_warnings(${F_NAME}_compiles)
      # The libraries' include folders and definitions (an object library
      # links nothing).
      target_link_libraries(${F_NAME}_compiles PRIVATE ${F_LIBS})
      target_compile_definitions(${F_NAME}_compiles PRIVATE TESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
    endif()
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  tess_warnings(${F_NAME})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_definitions(${F_NAME} PRIVATE TESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

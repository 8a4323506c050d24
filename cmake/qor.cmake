# Build helpers shared by every folder.
#
# Three kinds of build use this file:
#   Windows (cross, x86_64 or i686): every module, the deliverables, tests run under wine.
#   Native (host clang, sanitizers): only the modules marked PORTABLE (no Windows header),
#          their tests, and the libFuzzer targets.
# A test or tool that names a module this build does not make is left out of this build.

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(QOR_WINDOWS ON)
  set(QOR_NATIVE OFF)
else()
  set(QOR_WINDOWS OFF)
  set(QOR_NATIVE ON)
endif()

option(QOR_BUILD_TESTS "Build the tests and test tools" ON)
option(QOR_BUILD_BENCH "Build the benchmarks" ON)
set(QOR_SANITIZE "address,undefined" CACHE STRING "Sanitizers of the native build (empty for none)")
set(QOR_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")

# Windows import libraries every program and library may use; unused ones cost nothing.
set(QOR_WIN_LIBS kernel32 user32 gdi32 winmm advapi32 ole32 comdlg32 shell32 comctl32 version)

if(QOR_NATIVE AND QOR_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QOR_FUZZ ON)
else()
  set(QOR_FUZZ OFF)
endif()

# One module = one object library. PORTABLE modules include no Windows header.
function(qor_module name)
  cmake_parse_arguments(M "PORTABLE" "" "SOURCES" ${ARGN})
  if(QOR_NATIVE AND NOT M_PORTABLE)
    return()
  endif()
  add_library(${name} OBJECT ${M_SOURCES})
endfunction()

# A named group of modules that programs link together (e.g. the whole decoder core);
# a group's name can stand wherever module names go.
function(qor_group name)
  set_property(GLOBAL PROPERTY QOR_GROUP_${name} ${ARGN})
endfunction()

function(qor_expand out)
  set(result "")
  foreach(m ${ARGN})
    get_property(members GLOBAL PROPERTY QOR_GROUP_${m})
    if(members)
      qor_expand(inner ${members})
      list(APPEND result ${inner})
    else()
      list(APPEND result ${m})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Adds the objects of the named modules to a program or library.
function(qor_link target)
  qor_expand(modules ${ARGN})
  foreach(m ${modules})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${m}>)
  endforeach()
  if(QOR_WINDOWS)
    target_link_libraries(${target} PRIVATE ${QOR_WIN_LIBS})
  endif()
endfunction()

function(qor_modules_built out)
  set(ok ON)
  qor_expand(modules ${ARGN})
  foreach(m ${modules})
    if(NOT TARGET ${m})
      set(ok OFF)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# A program made of the named modules, or nothing when this build lacks one of them; sets
# <out> to ON when the program was made.
function(qor_program_of_modules out name sources modules libs)
  set(${out} OFF PARENT_SCOPE)
  qor_modules_built(ok ${modules})
  if(NOT ok)
    return()
  endif()
  add_executable(${name} ${sources})
  qor_link(${name} ${modules})
  target_link_libraries(${name} PRIVATE ${libs})
  set(${out} ON PARENT_SCOPE)
endfunction()

# A GoogleTest program, registered with ctest (run under wine in Windows builds).
#   qor_test(name SOURCES ... MODULES ... [LIBS ...] [ARGS ...] [LABELS ...] [TIMEOUT s])
function(qor_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;MODULES;LIBS;ARGS;LABELS" ${ARGN})
  if(NOT QOR_BUILD_TESTS)
    return()
  endif()
  qor_program_of_modules(made ${name} "${T_SOURCES}" "${T_MODULES}" "gtest_main;${T_LIBS}")
  if(NOT made)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${QOR_TEST_ENV}" LABELS "${T_LABELS}")
endfunction()

# A console program of the test tools (not a deliverable).
#   qor_tool(name SOURCES ... MODULES ... [LIBS ...])
function(qor_tool name)
  cmake_parse_arguments(T "" "" "SOURCES;MODULES;LIBS" ${ARGN})
  if(QOR_BUILD_TESTS)
    qor_program_of_modules(made ${name} "${T_SOURCES}" "${T_MODULES}" "${T_LIBS}")
  endif()
endfunction()

# A plain benchmark program (bench/); built with everything, run only by the bench command.
function(qor_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;MODULES;LIBS" ${ARGN})
  qor_program_of_modules(made ${name} "${T_SOURCES}" "${T_MODULES}" "${T_LIBS}")
endfunction()

# A libFuzzer target of the native clang build, and a ctest entry (label "fuzz") that runs it
# for QOR_FUZZ_SECONDS on a working copy of its seed corpus.
#   qor_fuzz(name SOURCES ... MODULES ... [CORPUS dir])
function(qor_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;MODULES;LIBS" ${ARGN})
  if(NOT QOR_FUZZ)
    return()
  endif()
  qor_program_of_modules(made ${name} "${F_SOURCES}" "${F_MODULES}" "${F_LIBS}")
  if(NOT made)
    return()
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  set(seeds "")
  if(F_CORPUS)
    set(seeds ${F_CORPUS})
  endif()
  add_test(NAME fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
      ${CMAKE_SOURCE_DIR}/tools/run-fuzz.sh $<TARGET_FILE:${name}> ${work} ${QOR_FUZZ_SECONDS} ${seeds})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

# A deliverable: GUI or console program, or a DLL exporting by plain name through a .def file.
#   qor_deliverable(name EXE|GUI|DLL SOURCES ... MODULES ... [DEF file] [RC file])
function(qor_deliverable name kind)
  cmake_parse_arguments(D "" "DEF" "SOURCES;MODULES;LIBS" ${ARGN})
  if(NOT QOR_WINDOWS)
    return()
  endif()
  if(kind STREQUAL "DLL")
    add_library(${name} SHARED ${D_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
  elseif(kind STREQUAL "GUI")
    add_executable(${name} WIN32 ${D_SOURCES})
  else()
    add_executable(${name} ${D_SOURCES})
  endif()
  if(kind STREQUAL "DLL")
    # The import library beside the DLL, where a program that links it looks.
    set_target_properties(${name} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  if(D_DEF AND CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    qor_stdcall_exports(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${D_DEF})
  elseif(D_DEF)
    target_sources(${name} PRIVATE ${D_DEF})
  endif()
  if(D_DEF)
    # Exported by plain name: on i686 the stdcall @n suffixes are dropped from the export table.
    target_link_options(${name} PRIVATE -Wl,--kill-at)
  endif()
  qor_link(${name} ${D_MODULES})
  target_link_libraries(${name} PRIVATE ${D_LIBS})
  # A release build's deliverable carries no debug sections (the static C and C++ run-time
  # libraries bring theirs) and no symbol table: a DLL's exports live in its export table, and
  # its import library is made from the .def, so neither needs the symbols.
  target_link_options(${name} PRIVATE $<$<CONFIG:Release>:-Wl,--strip-all>)
endfunction()

# i686 exports: the .def lists plain names (as the DLL exports them); just before the link
# cmake/stdcall-def writes the form with each function's stdcall suffix, taken from the
# objects, which the link uses; after it dlltool makes the import library from that form, so
# that callers compiled against the public header (stdcall, decorated) link by the decorated
# names and import the plain ones. The linker's own import library would carry plain names.
function(qor_stdcall_exports name def)
  set(decorated ${CMAKE_CURRENT_BINARY_DIR}/${name}-stdcall.def)
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/stdcall-def ${CMAKE_NM} ${def} ${decorated}
      $<TARGET_OBJECTS:${name}> "$<FILTER:$<TARGET_PROPERTY:${name},SOURCES>,INCLUDE,\\.obj$>"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_link_options(${name} PRIVATE ${decorated})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${def})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --def ${decorated} --dllname $<TARGET_FILE_NAME:${name}> --kill-at
      --output-lib $<TARGET_LINKER_FILE:${name}> --temp-prefix ${name}-implib
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
endfunction()

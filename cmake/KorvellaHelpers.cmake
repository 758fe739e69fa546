# Shared build helpers. Every layer and test executable collects its sources by
# glob so that adding a file never needs an edit here.

set(KORVELLA_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# The ci preset turns every warning into an error, so the build stays warning-free.
option(KORVELLA_WERROR "Treat compiler warnings as errors" OFF)
if(KORVELLA_WERROR)
  list(APPEND KORVELLA_WARNINGS -Werror)
endif()

# Libraries and test executables compile in unity batches: one compiler start, one parse of the
# shared headers and one instantiation of the shared templates per batch of 16 files instead of per
# file. A batch is one translation unit, so two .cpp files of one target must not share a file-local
# name (scripts/check-unity-names finds such a pair); a file that needs compile settings of its own is
# marked SKIP_UNITY_BUILD_INCLUSION. The batch files include their members by paths relative to
# themselves, so a build of the same tree in another folder hits the compiler cache (CMake's own
# unity files name absolute paths). -DKORVELLA_UNITY=OFF gives one unit per file, for a fast
# edit-compile loop. The test executables take batches of 32: their files share more of the same
# templates (the test framework, the fixtures, the state container), and 32 cut their compile time by a
# fifth against 16 (CPU time of the same units side by side); the libraries stay at 16.
option(KORVELLA_UNITY "Build libraries and tests in unity batches" ON)
set(KORVELLA_UNITY_BATCH_SIZE 32 CACHE STRING "Files per unity batch")
set(KORVELLA_UNITY_TEST_BATCH_SIZE 32 CACHE STRING "Files per unity batch of a test executable")
function(korvella_unity target)
  if(NOT KORVELLA_UNITY)
    return()
  endif()
  set(batch_size ${KORVELLA_UNITY_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(batch_size ${ARGV1})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} in_source)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} generated)
    if(NOT in_source OR generated)
      continue()  # generated sources (resources, moc) compile on their own
    endif()
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT skip)
      list(APPEND members ${path})
    endif()
  endforeach()
  list(SORT members)
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  set(dir ${PROJECT_BINARY_DIR}/unity/${target})
  set(batches)
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(path IN LISTS members)
    file(RELATIVE_PATH relative ${dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL batch_size)
      file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}")
      list(APPEND batches ${dir}/unity_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${content}")
    list(APPEND batches ${dir}/unity_${index}.cpp)
  endif()
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
  # GCC takes a file-local type in a coroutine frame (or a test fixture) of an included file for a
  # header type leaking into a wider one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(korvella_collect out_var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND files ${found})
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# korvella_add_layer(NAME dir... EXCLUDE file... LINKS lib...)
function(korvella_add_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;LINKS;PCH" ${ARGN})
  korvella_collect(sources ${L_DIRS})
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(has_cpp ${sources})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(NOT has_cpp)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  # A layer sees only its own folder, through an include root in the build folder that holds
  # one link (include/core/core -> src/core); the layers below come with its links, so an
  # include of a layer above does not compile. scripts/check-layers holds the order inside core.
  list(GET L_DIRS 0 layer)
  set(root ${PROJECT_BINARY_DIR}/include/${layer})
  set(link ${root}/${layer})
  set(target_dir ${PROJECT_SOURCE_DIR}/src/${layer})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL target_dir)
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${target_dir} ${link} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
  target_compile_options(${name} PRIVATE ${KORVELLA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  if(L_PCH)
    target_precompile_headers(${name} PRIVATE ${L_PCH})
  endif()
  korvella_unity(${name})
endfunction()

# korvella_add_test(NAME DIRS dir... EXCLUDE regex... LINKS lib... [EXCLUSIVE gtest-filter lock])
# One executable per layer; tests are discovered at test time so a build never
# runs them. The tests EXCLUSIVE names hold `lock` while they run, so no two of
# them run at once (they share the keyring's one session).
function(korvella_add_test name)
  cmake_parse_arguments(T "" "" "DIRS;EXCLUDE;LINKS;EXCLUSIVE" ${ARGN})
  korvella_collect(sources ${T_DIRS})
  foreach(ex IN LISTS T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(has_cpp ${sources})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(NOT has_cpp)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KORVELLA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LINKS} GTest::gmock)
  if(T_EXCLUSIVE)
    list(GET T_EXCLUSIVE 0 exclusive_filter)
    list(GET T_EXCLUSIVE 1 exclusive_lock)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${exclusive_filter}"
      PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_HASH_SEED=0"
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${exclusive_filter}"
      PROPERTIES TIMEOUT 120 RESOURCE_LOCK ${exclusive_lock} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_HASH_SEED=0"
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_HASH_SEED=0"
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
endfunction()

# Shared build helpers. Every layer and test executable collects its sources by
# glob so that adding a file never needs an edit here.

set(KORVELLA_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# The ci preset turns every warning into an error, so the build stays warning-free.
option(KORVELLA_WERROR "Treat compiler warnings as errors" OFF)
if(KORVELLA_WERROR)
  list(APPEND KORVELLA_WARNINGS -Werror)
endif()

# Test executables compile in unity batches: one compiler start and one parse of the shared headers
# per batch instead of per file. Turn it off for a fast edit-compile loop on one test file.
option(KORVELLA_UNITY_TESTS "Build the test executables in unity batches" ON)
function(korvella_unity_batches target)
  if(KORVELLA_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 8)
    # In a batch every test file is an included file, so GCC takes a test's anonymous-namespace
    # fixture (or a coroutine frame over one) for a header type leaking into a wider one.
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
endfunction()

# korvella_add_test(NAME DIRS dir... EXCLUDE regex... LINKS lib...)
# One executable per layer; tests are discovered at test time so a build never
# runs them.
function(korvella_add_test name)
  cmake_parse_arguments(T "" "" "DIRS;EXCLUDE;LINKS" ${ARGN})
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_HASH_SEED=0"
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

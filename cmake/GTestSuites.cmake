# Run by ctest when it reads the build folder: registers one test per suite of a GoogleTest executable
# (`exe --gtest_filter=Suite.*`). A process per test costs about 0.1 s of start-up, Qt and fixtures, which
# was two thirds of the whole test run; a process per suite keeps a fault in one suite from hiding another's
# and still lets ctest run the suites side by side.
#
# Set by the including file (ctest defines no CMAKE_COMMAND): SUITES_EXE, SUITES_CMAKE, SUITES_PREFIX, SUITES_WORKDIR, SUITES_ENV, SUITES_TIMEOUT,
# SUITES_COST, SUITES_LOCKED (list of suites) and SUITES_LOCK (their resource lock).

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)

if(NOT EXISTS "${SUITES_EXE}")
  # Not built: one test that fails and says so, instead of silently running nothing.
  add_test("${SUITES_PREFIX}NOT_BUILT" "${SUITES_EXE}")
  cmake_policy(POP)
  return()
endif()

execute_process(
  COMMAND "${SUITES_CMAKE}" -E env ${SUITES_ENV} "${SUITES_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${SUITES_WORKDIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE listing_rc
  TIMEOUT 60)
if(NOT listing_rc EQUAL 0)
  add_test("${SUITES_PREFIX}LISTING_FAILED" "${SUITES_EXE}" --gtest_list_tests)
  message(WARNING "${SUITES_EXE} --gtest_list_tests failed (${listing_rc}): ${listing_error}")
  cmake_policy(POP)
  return()
endif()

# gtest's listing: a suite line "Suite." (maybe followed by "  # TypeParam = ..."), then indented test names.
# Semicolons would split the listing into list items in the wrong places: a parameter's printed value may hold one.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^ ")
    continue()
  endif()
  string(REGEX REPLACE "^([^ ]+)\\..*$" "\\1" suite "${line}")
  if(suite STREQUAL line)
    continue()
  endif()
  set(test_name "${SUITES_PREFIX}${suite}")
  add_test("${test_name}" "${SUITES_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${test_name}" PROPERTIES
    WORKING_DIRECTORY "${SUITES_WORKDIR}"
    ENVIRONMENT "${SUITES_ENV}"
    TIMEOUT "${SUITES_TIMEOUT}"
    COST "${SUITES_COST}"
    # gtest returns 0 for a filter that matched nothing; a suite that ran no test is a fault of the listing.
    FAIL_REGULAR_EXPRESSION "\\] 0 tests from 0 test suites ran")
  if(suite IN_LIST SUITES_LOCKED)
    set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK "${SUITES_LOCK}")
  endif()
endforeach()

cmake_policy(POP)

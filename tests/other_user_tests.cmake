# The tests that change user (tests/support/other_user.h) run as root alone, and CI runs them
# from a checkout that only root may enter: they are labelled `other-user`, so that
# `ctest -L other-user` picks them out. Every other test gets CONTACTBOOK_TEST_KEEPS_ITS_USER,
# under which changing user fails and names this list, so no such test goes unlabelled.
#
#   contactbook_discover_tests(TARGET
#     [EXCLUDE filter...]       GoogleTest filters of tests not to discover at all
#     OTHER_USER filter...      GoogleTest filters of the tests that change user
#     [ARGS ...])               passed on to gtest_discover_tests
function(contactbook_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 DISCOVER "" "" "EXCLUDE;OTHER_USER;ARGS")
  list(JOIN DISCOVER_OTHER_USER ":" other_user)
  set(excluded ${DISCOVER_EXCLUDE} ${DISCOVER_OTHER_USER})
  list(JOIN excluded ":" excluded)
  gtest_discover_tests(${target} ${DISCOVER_ARGS}
    TEST_FILTER "-${excluded}"
    TEST_LIST ${target}_TESTS_OF_ONE_USER
    PROPERTIES ENVIRONMENT "CONTACTBOOK_TEST_KEEPS_ITS_USER=1")
  if(DISCOVER_EXCLUDE)
    list(JOIN DISCOVER_EXCLUDE ":" excluded)
    set(other_user "${other_user}-${excluded}")
  endif()
  gtest_discover_tests(${target} ${DISCOVER_ARGS}
    TEST_FILTER "${other_user}"
    TEST_LIST ${target}_TESTS_OF_OTHER_USERS
    PROPERTIES LABELS other-user)
endfunction()

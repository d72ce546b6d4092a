# The registry reader, over registry editor exports written by the tests.
add_executable(test_registry ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp)
target_link_libraries(test_registry PRIVATE win GTest::gtest_main)
gtest_discover_tests(test_registry NO_PRETTY_VALUES)

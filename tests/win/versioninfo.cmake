# The PE version-resource reader (Qt-free).
add_executable(test_versioninfo ${CMAKE_CURRENT_LIST_DIR}/test_versioninfo.cpp)
target_link_libraries(test_versioninfo PRIVATE win GTest::gtest_main)
gtest_discover_tests(test_versioninfo NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)

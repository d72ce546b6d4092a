# The task dialog, the message box and the theme state, on real widgets.
add_executable(test_dialogs ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp)
target_link_libraries(test_dialogs PRIVATE vcl Qt6::Widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_dialogs NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

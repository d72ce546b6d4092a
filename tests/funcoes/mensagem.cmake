# The component's dialogs and the module version in their titles.
add_executable(test_mensagem ${CMAKE_CURRENT_LIST_DIR}/MensagemTest.cpp)
target_link_libraries(test_mensagem PRIVATE funcoes qtmain Qt6::Widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_mensagem NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The task dialog, the message box and the theme state, on real widgets.
add_executable(test_dialogs ${CMAKE_CURRENT_LIST_DIR}/test_dialogs.cpp)
target_link_libraries(test_dialogs PRIVATE vcl Qt6::Widgets Qt6::Test GTest::gtest)
gtest_discover_tests(test_dialogs NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# The buttons' language under three locales (the locale's own variables,
# nothing else set).
foreach(lingua "pt_BR.UTF-8;pt_BR" "C;C" "en_US.UTF-8;en_US")
  list(GET lingua 0 lang)
  list(GET lingua 1 nome)
  add_test(NAME "Lingua.${lang}" COMMAND test_dialogs --gtest_filter=Lingua.*)
  set_tests_properties("Lingua.${lang}" PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LANG=${lang};LC_ALL=;LC_MESSAGES=;LANGUAGE=;TERMINAIS_LINGUA=${nome}")
endforeach()
# The title bars at a scale other than 1: the whole title, the drag.
foreach(fator 1.25 2)
  add_test(NAME "Dialogs.${fator}x" COMMAND test_dialogs --gtest_filter=Dialogs.*)
  set_tests_properties("Dialogs.${fator}x" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${fator}")
endforeach()

# Dialog presentations and the theme state they are chosen by.
target_sources(vcl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Themes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogCaption.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogCaption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TaskDialog.cpp
)

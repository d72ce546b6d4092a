# The registry reader (HKEY_LOCAL_MACHINE from a registry editor export).
target_sources(win PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp)

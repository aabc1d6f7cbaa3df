# One library per subsystem folder, static unless CORVANE_SHARED_SUBSYSTEMS. Sources are
# collected from the folder so that parallel work on one subsystem does not fight over a list;
# Win32-only sources end in _win.cpp and are built only for Windows.
function(corvane_subsystem_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(ARG_EXCLUDE_REGEX)
    list(FILTER _sources EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  if(NOT WIN32)
    list(FILTER _sources EXCLUDE REGEX "_win\\.cpp$")
  else()
    list(FILTER _sources EXCLUDE REGEX "_posix\\.cpp$")
  endif()
  list(FILTER _sources INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    if(CORVANE_SHARED_SUBSYSTEMS)
      add_library(${name} SHARED ${_sources})
      # No <name>_EXPORTS define: nothing reads it, and without it the objects compile exactly as
      # in the static build, so a compiler cache serves both.
      set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    else()
      add_library(${name} STATIC ${_sources})
    endif()
    # Texts that must stay files of their own (shell scripts that tests run as they are) come
    # in as Qt resources; a topic that has any calls Q_INIT_RESOURCE before reading them.
    set_target_properties(${name} PROPERTIES AUTORCC ON)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A subsystem with no sources yet still takes part in the dependency chain.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# Every tst_*.cpp in a test folder is one test executable (one class or feature each).
function(corvane_test_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    set(_target ${_folder}_${_name})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} test_support Qt6::Test)
    target_compile_definitions(${_target} PRIVATE
      CORVANE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      CORVANE_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    add_test(NAME ${_folder}.${_name} COMMAND ${_target})
    set_tests_properties(${_folder}.${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 300)
  endforeach()
endfunction()

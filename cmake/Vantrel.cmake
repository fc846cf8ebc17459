# Shared helpers for every folder's CMakeLists.

# Warnings are errors in developer and CI builds (scripts/build, scripts/test), where a new
# warning must be fixed at once. A plain Release build, as a user makes it with another
# compiler version, only reports them: a warning that compiler adds must not stop it.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(vantrel_werror_default OFF)
else()
  set(vantrel_werror_default ON)
endif()
option(VANTREL_WERROR "Treat warnings in our own code as errors" ${vantrel_werror_default})

# Our own code builds with all warnings on; system headers are exempt.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<BOOL:${VANTREL_WERROR}>:-Werror>
    -Wno-missing-field-initializers
    # GCC 12 reports false positives through std::variant and std::optional, and, at -O3,
    # through std::string's copies (-Wrestrict, GCC bug 105651).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-restrict>)
endfunction()

# vantrel_library(name SOURCES a.cpp b.cpp DEPS x y [PUBLIC_DEPS z])
function(vantrel_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  vantrel_warnings(${name})
endfunction()

# vantrel_test(name SOURCES t.cpp DEPS lib [LABELS one_label] [TIMEOUT seconds])
# One GoogleTest executable, registered with CTest test by test.
function(vantrel_test name)
  if(NOT VANTREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  foreach(source ${A_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VANTREL_TEST_SOURCES ${source})
  endforeach()
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The headless environment is set by the test main itself: discovery splits list-valued
  # test properties, so an ENVIRONMENT list would not arrive whole.
  target_compile_definitions(${name} PRIVATE
    VANTREL_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}" VANTREL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vantrel_warnings(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(props TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    list(APPEND props LABELS ${A_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# vantrel_test_left_out(file.cpp "why"): a test file that this build knowingly does not build,
# said at configure time (vantrel_check_tests expects the reason).
function(vantrel_test_left_out file why)
  message(WARNING "tests/${file} is not built: ${why}")
  set_property(GLOBAL APPEND PROPERTY VANTREL_TEST_LEFT_OUT ${PROJECT_SOURCE_DIR}/tests/${file})
endfunction()

# With every folder built, every tests/*_test.cpp belongs to a test (or is named as left out):
# a file whose registration went missing stops the configuration instead of never running.
# Called once every folder has registered its tests.
function(vantrel_check_tests)
  if(NOT VANTREL_TESTS OR NOT VANTREL_FOLDERS STREQUAL VANTREL_ALL_FOLDERS)
    return()
  endif()
  get_property(registered GLOBAL PROPERTY VANTREL_TEST_SOURCES)
  get_property(left_out GLOBAL PROPERTY VANTREL_TEST_LEFT_OUT)
  file(GLOB test_files ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
  set(unregistered)
  foreach(t ${test_files})
    if(NOT t IN_LIST registered AND NOT t IN_LIST left_out)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${t})
      list(APPEND unregistered ${name})
    endif()
  endforeach()
  if(unregistered)
    message(FATAL_ERROR "test files without a test target: ${unregistered}")
  endif()
endfunction()

# Read-only data files keep one layout under a data root: the build tree itself, and
# <prefix>/${VANTREL_INSTALL_DATADIR} once installed (the program finds either from where
# it sits; platform/assets).
include(GNUInstallDirs)
set(VANTREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vantrel)
file(RELATIVE_PATH VANTREL_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VANTREL_INSTALL_DATADIR})

# The desktop's name for the game: the desktop entry, the icons and the AppStream metainfo
# are named after it.
set(VANTREL_APP_ID "org.vantrel.Vantrel" CACHE STRING "Reverse-DNS application id")
set(VANTREL_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# vantrel_asset(PATH [SOURCE file]): one data file the program needs, at PATH in the data
# layout ("assets/table"). With SOURCE it is copied into the build tree at configure time;
# without, a build step of its own writes <build>/PATH. Every asset is installed, and the
# program refuses to start, naming it, while it is missing.
function(vantrel_asset path)
  cmake_parse_arguments(A "" "SOURCE" "" ${ARGN})
  if(A_SOURCE)
    if(EXISTS ${A_SOURCE})
      configure_file(${A_SOURCE} ${PROJECT_BINARY_DIR}/${path} COPYONLY)
    else()
      message(WARNING "${path}: ${A_SOURCE} is missing; run scripts/setup")
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY VANTREL_ASSETS ${path})
endfunction()

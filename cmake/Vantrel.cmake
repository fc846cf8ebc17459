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
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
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

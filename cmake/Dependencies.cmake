# Every library comes from Debian's packages; scripts/setup.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(glm REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(OpenAL REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# The Vorbis header check before decoding (libvorbis-dev, which libsndfile1-dev pulls in).
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(CLI11 CONFIG QUIET)
if(RINGFALL_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()

# ringfall_add_test(name SOURCES... LIBS ...): one GoogleTest executable whose cases CTest
# lists one by one, so `ctest -j` spreads them over the cores.
function(ringfall_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  ringfall_test_headers(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()

function(ringfall_add_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark)
  ringfall_test_headers(${name})
endfunction()

# A folder library whose sources are every .cpp file of the folder (and of the sub-folders
# named in SUBDIRS), so that several people can add files to one folder without editing the
# same list. With no sources yet it is an interface library carrying its dependencies. LIBS
# are linked publicly; the layer table (cmake/Layers.cmake) decides which project libraries
# may appear there.
#   ringfall_add_folder_library(ringfall_gameplay FOLDER gameplay LIBS ringfall_runtime ringfall_tween)
function(ringfall_add_folder_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SUBDIRS;LIBS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    add_library(${name} ${sources})
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  ringfall_layer(${name} ${ARG_FOLDER})
endfunction()

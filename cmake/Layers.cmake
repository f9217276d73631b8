# The layers the build enforces (docs/ARCHITECTURE.md explains them).
#
# Headers: there is no include root shared by every target. Each library publishes its own
# folder through a directory of its own under the build tree (build/layers/<target>/), which
# holds nothing but a link to that folder, so "gameplay/GameController.h" resolves only for
# targets that link ringfall_gameplay. An include of a layer the target does not link fails:
#   fatal error: economy/MyGameControllerScript.h: No such file or directory
#
# Links: RINGFALL_MAY_LINK_<target> lists the project libraries a library may link. After the
# tree is configured, ringfall_check_layers() refuses any other link, so an arrow that points
# up (and with it every cycle) is a configure error, not a convention.

set(RINGFALL_PLATFORM_BASE ringfall_runtime)
set(RINGFALL_PLATFORM
  ringfall_runtime ringfall_tween ringfall_storage ringfall_net ringfall_render ringfall_audio
  ringfall_device ringfall_backend ringfall_ui ringfall_ads ringfall_providers)

# target                                   may link
set(RINGFALL_MAY_LINK_ringfall_runtime "")
set(RINGFALL_MAY_LINK_ringfall_tween       ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_storage     ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_net         ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_render      ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_audio       ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_device      ringfall_runtime ringfall_storage)
set(RINGFALL_MAY_LINK_ringfall_backend     ringfall_runtime ringfall_net)
set(RINGFALL_MAY_LINK_ringfall_ui          ringfall_runtime ringfall_render)
set(RINGFALL_MAY_LINK_ringfall_ads         ringfall_runtime ringfall_render ringfall_ui)
set(RINGFALL_MAY_LINK_ringfall_providers   ringfall_runtime ringfall_net ringfall_render ringfall_ui)
set(RINGFALL_MAY_LINK_ringfall_server      ringfall_runtime)
set(RINGFALL_MAY_LINK_ringfall_services    ${RINGFALL_PLATFORM})
set(RINGFALL_MAY_LINK_ringfall_gameplay    ${RINGFALL_PLATFORM} ringfall_services)
set(RINGFALL_MAY_LINK_ringfall_economy     ${RINGFALL_PLATFORM} ringfall_services ringfall_gameplay)
set(RINGFALL_MAY_LINK_ringfall_monetization
  ${RINGFALL_PLATFORM} ringfall_services ringfall_gameplay ringfall_economy)
set(RINGFALL_MAY_LINK_ringfall_shell
  ${RINGFALL_PLATFORM} ringfall_services ringfall_gameplay ringfall_economy ringfall_monetization)
# The interface kit (app/ui) every scene's pages are built from: platform, and the template
# services for the words of its texts.
set(RINGFALL_MAY_LINK_ringfall_kit ${RINGFALL_PLATFORM} ringfall_services)
# app/ builds the scenes from every layer and starts the embedded backend.
set(RINGFALL_MAY_LINK_ringfall_scenes
  ${RINGFALL_PLATFORM} ringfall_server ringfall_services ringfall_gameplay ringfall_economy
  ringfall_monetization ringfall_shell ringfall_kit)
set(RINGFALL_MAY_LINK_ringfall_levelrun ${RINGFALL_MAY_LINK_ringfall_scenes} ringfall_scenes)
# The backend's replay worker (server/replay) runs the game's scenes headless in a process of its own.
set(RINGFALL_MAY_LINK_ringfall_replayrun ${RINGFALL_MAY_LINK_ringfall_scenes} ringfall_scenes)
set(RINGFALL_MAY_LINK_soundsynth "")

set_property(GLOBAL PROPERTY RINGFALL_LAYER_TARGETS "")

# ringfall_layer(<target> <folder>...): <target> publishes <folder> (relative to the source
# root, e.g. platform/render) under its own include directory, and its links are checked
# against RINGFALL_MAY_LINK_<target>.
function(ringfall_layer target)
  if(NOT DEFINED RINGFALL_MAY_LINK_${target})
    message(FATAL_ERROR "${target} has no row in cmake/Layers.cmake: add it to the layer table first")
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(GLOBAL APPEND PROPERTY RINGFALL_LAYER_TARGETS ${target})
endfunction()

# ringfall_test_headers(<target>): test executables may also include the shared test helpers
# under tests/ (tests sit above every layer).
function(ringfall_test_headers target)
  set(root ${CMAKE_BINARY_DIR}/layers/tests)
  if(NOT IS_SYMLINK ${root}/tests)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/tests ${root}/tests SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

function(ringfall_check_layers)
  get_property(targets GLOBAL PROPERTY RINGFALL_LAYER_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^ringfall_" AND NOT lib IN_LIST RINGFALL_MAY_LINK_${target})
        message(FATAL_ERROR "Layer violation: ${target} links ${lib}, which is not below it "
                            "(cmake/Layers.cmake, docs/ARCHITECTURE.md). A lower layer that needs an "
                            "upper one owns a port the upper one implements.")
      endif()
    endforeach()
  endforeach()
endfunction()

# ringfall_layer_headers(<test> <library>): a test that compiles some of <library>'s sources in
# directly (instead of linking it) sees that library's headers.
function(ringfall_layer_headers target library)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/layers/${library})
endfunction()

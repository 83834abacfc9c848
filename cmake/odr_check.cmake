# The one-definition check (the odr preset builds the target odr_check).
#
# Every unit is compiled to GCC's link-time form only (-flto
# -fno-fat-lto-objects at -O0: no machine code). The check merges the units of
# the whole program in one incremental link that keeps that form
# (-flinker-output=rel: no code is generated): GCC compares every type defined
# in two units, every declaration with its definition, and the linker every
# symbol defined twice. Two units that each define their own `struct Entry`
# would otherwise share one destructor, one vtable and one layout in silence.
#
# The program checked is every static library of the tree, whole (units no
# executable reaches yet are held to the same rule), with the engine's main
# and every test executable's own units: the tests share the engine's names,
# and one test program's helpers may not take a name another one defines
# differently either. The tools that run during the build (the data-file
# tool, the font baker, the audio fixture maker) are linked for real from
# the same units, and that link makes the same check.
function(zr_odr_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zr_odr_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

zr_odr_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
set(archives)
set(archive_files)
set(objects $<TARGET_OBJECTS:rodoro>)
foreach(target ${all_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND archives ${target})
    list(APPEND archive_files $<TARGET_FILE:${target}>)
  elseif(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endif()
endforeach()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/odr_check.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/odr_merge.sh ${CMAKE_CXX_COMPILER} ${CMAKE_BINARY_DIR}/odr_check.o
          --archives "${archive_files}" --objects "${objects}"
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/odr_check.stamp
  DEPENDS ${archives} ${objects} ${PROJECT_SOURCE_DIR}/cmake/odr_merge.sh
  COMMENT "Checking the one-definition rule over the whole program"
  COMMAND_EXPAND_LISTS
  VERBATIM)
add_custom_target(odr_check DEPENDS ${CMAKE_BINARY_DIR}/odr_check.stamp)
add_dependencies(odr_check datapack fontbake make_audio_fixtures)

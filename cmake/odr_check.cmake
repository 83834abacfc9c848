# The one-definition check (the target odr_check; scripts/test builds it).
#
# With ZR_ODR_CHECK every unit is compiled once, to machine code and, beside
# it in the same object, to GCC's link-time form (-flto -ffat-lto-objects);
# the programs are linked from the machine code (-fno-lto), exactly as
# without the check. The check merges the link-time form of a whole program
# in an incremental link that generates no code (-flinker-output=rel): GCC
# compares every type defined in two units, every declaration with its
# definition, and the linker every symbol defined twice. Two units that each
# define their own `struct Entry` would otherwise share one destructor, one
# vtable and one layout in silence.
#
# The main merge is every static library of the tree, whole (units no program
# reaches yet are held to the same rule), with the game's main and every test
# executable's own units: the tests share the engine's names, and one test
# program's helpers may not take a name another one defines differently
# either. Every other program (the tools, the child programs and libraries
# the tests start or load) has a merge of its own: its units with the static
# libraries it links, members taken as its link takes them.
function(zr_odr_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zr_odr_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The static libraries of the tree that `target` links, directly or through
# other libraries.
function(zr_odr_static_libraries target out)
  set(found)
  set(visited ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item ${direct} ${interface})
      # Entries may be wrapped ($<LINK_ONLY:name>) or carry the directory
      # they were linked from (name::@(id)).
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "::@.*$" "" item "${item}")
      if(NOT item OR NOT TARGET ${item} OR item IN_LIST visited)
        continue()
      endif()
      list(APPEND visited ${item})
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(type ${item} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND found ${item})
      endif()
      list(APPEND queue ${item})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(odr_merge ${PROJECT_SOURCE_DIR}/cmake/odr_merge.sh)
set(odr_stamps)
# One merge: a stamp file under odr/ named `name`, remade when an input
# changes.
function(zr_odr_merge name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARCHIVES;OBJECTS;LIBRARIES;DEPENDS")
  set(stamp ${CMAKE_BINARY_DIR}/odr/${name}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${odr_merge} ${CMAKE_CXX_COMPILER} ${CMAKE_BINARY_DIR}/odr/${name}.o
            --archives "${arg_ARCHIVES}" --objects "${arg_OBJECTS}" --libraries "${arg_LIBRARIES}"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${arg_DEPENDS} ${arg_OBJECTS} ${odr_merge}
    COMMENT "Checking the one-definition rule over ${name}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  set(odr_stamps ${odr_stamps} ${stamp} PARENT_SCOPE)
endfunction()

zr_odr_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
set(archives)
set(archive_files)
set(objects $<TARGET_OBJECTS:rodoro>)
set(programs)
foreach(target ${all_targets})
  get_target_property(type ${target} TYPE)
  get_target_property(on_request ${target} EXCLUDE_FROM_ALL)
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND archives ${target})
    list(APPEND archive_files $<TARGET_FILE:${target}>)
  elseif(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  elseif(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT target STREQUAL "rodoro"
         AND NOT on_request)
    list(APPEND programs ${target})
  endif()
endforeach()

zr_odr_merge(the_whole_program ARCHIVES ${archive_files} OBJECTS ${objects} DEPENDS ${archives})
foreach(program ${programs})
  zr_odr_static_libraries(${program} libraries)
  list(TRANSFORM libraries REPLACE "^(.+)$" "$<TARGET_FILE:\\1>" OUTPUT_VARIABLE library_files)
  zr_odr_merge(${program} OBJECTS $<TARGET_OBJECTS:${program}> LIBRARIES ${library_files} DEPENDS ${libraries})
endforeach()
add_custom_target(odr_check DEPENDS ${odr_stamps})

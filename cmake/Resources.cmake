# Resources compiled into modules, and the entry objects that run a module's DllMain.

# The resource compiler (a host tool) and the module entry objects.
add_executable(platform_rescomp ${CMAKE_SOURCE_DIR}/platform/module/rescomp/rescomp.cpp)
target_include_directories(platform_rescomp PRIVATE ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(platform_rescomp PRIVATE project_warnings)

# A module links platform_module_entry (after its other libraries). The entry is a whole archive,
# so its static object is always part of the module, and it comes after the module's own objects
# on the link line, so its constructor (DllMain attach) runs after theirs and its destructor
# (DllMain detach) before theirs.
add_library(platform_module_entry_archive STATIC ${CMAKE_SOURCE_DIR}/platform/module/entry/module_entry.cpp)
target_include_directories(platform_module_entry_archive PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
target_link_libraries(platform_module_entry_archive PRIVATE project_warnings)
add_library(platform_module_entry INTERFACE)
target_link_libraries(platform_module_entry INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,platform_module_entry_archive>")

# platform_add_resources(<target>
#     [TYPELIB <id> <file>] [REGISTRY <id> <file.rgs>]... [DIALOG <id> <file>]...
#     [STRINGTABLE <file>] [VERSION <file>] [RESOURCE <type> <name> <file>]...
#     [DEPENDS <target>...])
# Compiles the resources into <target>. Relative files are taken from the current source
# directory. A file made at build time by another directory's target needs that target in DEPENDS.
#   STRINGTABLE: UTF-8 lines "<id> <text>" (\n, \t, \\ escapes; # starts a comment line).
#   VERSION: lines FILEVERSION a.b.c.d, PRODUCTVERSION a.b.c.d, VALUE <name> "<text>".
#   DIALOG: lines DIALOG x y cx cy, STYLE n, EXSTYLE n, CAPTION "text", FONT pt "face",
#           CONTROL "text" id class style x y cx cy (class Button, Edit, Static, ListBox,
#           ScrollBar, ComboBox or a class name); compiled into a DLGTEMPLATE.
function(platform_add_resources target)
  set(manifest_lines)
  set(files)
  set(deps)
  set(args ${ARGN})
  list(LENGTH args n)
  set(i 0)
  macro(_res_take var)
    if(i GREATER_EQUAL n)
      message(FATAL_ERROR "platform_add_resources(${target}): missing argument")
    endif()
    list(GET args ${i} ${var})
    math(EXPR i "${i} + 1")
  endmacro()
  macro(_res_file var)
    _res_take(${var})
    if(NOT IS_ABSOLUTE "${${var}}")
      set(${var} "${CMAKE_CURRENT_SOURCE_DIR}/${${var}}")
    endif()
    list(APPEND files "${${var}}")
  endmacro()
  while(i LESS n)
    _res_take(kind)
    if(kind STREQUAL "TYPELIB" OR kind STREQUAL "REGISTRY" OR kind STREQUAL "DIALOG")
      _res_take(id)
      _res_file(file)
      list(APPEND manifest_lines "${kind} ${id} \"${file}\"")
    elseif(kind STREQUAL "STRINGTABLE" OR kind STREQUAL "VERSION")
      _res_file(file)
      list(APPEND manifest_lines "${kind} \"${file}\"")
    elseif(kind STREQUAL "RESOURCE")
      _res_take(type)
      _res_take(name)
      _res_file(file)
      list(APPEND manifest_lines "RESOURCE ${type} ${name} \"${file}\"")
    elseif(kind STREQUAL "DEPENDS")
      while(i LESS n)
        _res_take(dep)
        list(APPEND deps ${dep})
      endwhile()
    else()
      message(FATAL_ERROR "platform_add_resources(${target}): unknown kind ${kind}")
    endif()
  endwhile()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(manifest ${dir}/resources.txt)
  set(output ${dir}/resources.cpp)
  list(JOIN manifest_lines "\n" manifest_text)
  file(GENERATE OUTPUT ${manifest} CONTENT "${manifest_text}\n")
  add_custom_command(OUTPUT ${output}
                     COMMAND platform_rescomp ${manifest} ${output}
                     DEPENDS platform_rescomp ${manifest} ${files} ${deps}
                     COMMENT "Compiling the resources of ${target}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

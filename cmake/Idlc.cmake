# Running the interface-definition compiler (platform/tools/idlc) at build time.
#
# idlc_compile(TARGET <target> IDL <file.idl> [BASENAME <name>])
#
# Compiles <file.idl> into ${CMAKE_CURRENT_BINARY_DIR}:
#   <name>.h       interfaces, enumerations, IID_/DIID_/CLSID_/LIBID_ declarations, and the
#                  declarations of <name>_ProxyFileInfo and <name>_ProxyFileList
#   <name>_i.cpp   the GUID definitions
#   <name>_p.cpp   the proxy table: <name>_ProxyFileInfo and <name>_ProxyFileList (rpcproxy.h)
#   <name>.tlb     the binary type library of the library block
# <name> defaults to the IDL file's name without its extension.
#
# The two .cpp files are added to <target>, the output directory to its include path. Other
# targets that only include <name>.h link the INTERFACE library <name>_idl, which carries the
# include path and makes them wait for the generated files. The type library's path is stored in
# the variable <name>_TLB (in the caller's scope) and in the property IDLC_TLB of <target>, for the
# module's TYPELIB resource.
#
# The command line behind it (every output is optional):
#   idlc INPUT.idl [--header OUT.h] [--iid OUT_i.cpp] [--proxy OUT_p.cpp] [--tlb OUT.tlb]
#        [--name BASENAME]
# An error in the input prints "file:line: message", exits non-zero and leaves no output file.
function(idlc_compile)
  cmake_parse_arguments(ARG "" "TARGET;IDL;BASENAME" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_IDL)
    message(FATAL_ERROR "idlc_compile: TARGET and IDL are required")
  endif()
  get_filename_component(idl "${ARG_IDL}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(name "${ARG_BASENAME}")
  if(NOT name)
    get_filename_component(name "${idl}" NAME_WE)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}")
  set(header "${out}/${name}.h")
  set(iid "${out}/${name}_i.cpp")
  set(proxy "${out}/${name}_p.cpp")
  set(tlb "${out}/${name}.tlb")

  if(TARGET ${name}_idlc)
    message(FATAL_ERROR "idlc_compile: ${name} is already compiled; give another BASENAME")
  endif()
  add_custom_command(
    OUTPUT "${header}" "${iid}" "${proxy}" "${tlb}"
    COMMAND idlc "${idl}" --header "${header}" --iid "${iid}" --proxy "${proxy}" --tlb "${tlb}"
            --name "${name}"
    DEPENDS idlc "${idl}"
    COMMENT "idlc ${name}"
    VERBATIM)
  add_custom_target(${name}_idlc DEPENDS "${header}" "${iid}" "${proxy}" "${tlb}")

  if(NOT TARGET ${name}_idl)
    add_library(${name}_idl INTERFACE)
    target_include_directories(${name}_idl INTERFACE "${out}")
    add_dependencies(${name}_idl ${name}_idlc)
  endif()

  target_sources(${ARG_TARGET} PRIVATE "${header}" "${iid}" "${proxy}")
  target_include_directories(${ARG_TARGET} PRIVATE "${out}")
  add_dependencies(${ARG_TARGET} ${name}_idlc)
  set_property(TARGET ${ARG_TARGET} PROPERTY IDLC_TLB "${tlb}")
  set(${name}_TLB "${tlb}" PARENT_SCOPE)
endfunction()

# vexa_add_private_bundle(<target>)
#
# Compiles every file under resources/ into <target> as a Qt resource under
# the prefix /bundle, keeping the folder layout of resources/. New files are
# picked up by globbing, so adding one needs no CMake change. For a static
# library Qt puts the resource into an object library that links into every
# program, so its initialiser is never dropped by the linker.
function(vexa_add_private_bundle TARGET)
  set(root "${CMAKE_SOURCE_DIR}/resources")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${root}/*")
  list(FILTER files EXCLUDE REGEX "/\\.[^/]*$")
  # Readers find a file by its name up to the first "." (ignoring case) and
  # its extension, whatever its folder; two files that share both would make
  # a lookup give either.
  set(keys "")
  foreach(file IN LISTS files)
    get_filename_component(leaf "${file}" NAME)
    string(REGEX REPLACE "\\..*$" "" name "${leaf}")
    string(TOLOWER "${name}" name)
    set(type "")
    if(leaf MATCHES "\\.([^.]*)$")
      string(TOUPPER "${CMAKE_MATCH_1}" type)
    endif()
    list(FIND keys "${name}|${type}" seen)
    if(NOT seen EQUAL -1)
      message(FATAL_ERROR "resources/ holds two files named ${name}.${type} (one is ${file})")
    endif()
    list(APPEND keys "${name}|${type}")
  endforeach()
  if(files)
    qt_add_resources(${TARGET} vexa_private_bundle
      PREFIX "/bundle" BASE "${root}" FILES ${files})
  endif()
endfunction()

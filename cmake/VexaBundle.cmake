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
  if(files)
    qt_add_resources(${TARGET} vexa_private_bundle
      PREFIX "/bundle" BASE "${root}" FILES ${files})
  endif()
endfunction()

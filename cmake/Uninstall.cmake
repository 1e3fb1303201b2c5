# Removes what the last install wrote: every file listed in MANIFEST (the build
# folder's install_manifest.txt), below $ENV{DESTDIR} when that is set, as the
# install put it there. Folders the removal leaves empty go too, but only the
# project's own: those at or below a folder named "quorvel" (share/doc/quorvel),
# never shared ones such as bin/ or share/man/man1.
#
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake
if(NOT MANIFEST)
  message(FATAL_ERROR "uninstall: give the install manifest as -DMANIFEST=FILE")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: ${MANIFEST} does not exist: nothing was installed from this build folder")
endif()

file(STRINGS "${MANIFEST}" installed)
set(folders)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# Each walk goes up from a file's folder while the folders are empty; a folder
# still holding another's subfolder is emptied when that subfolder's walk comes
# by. The name test looks at the installed path alone, not at DESTDIR.
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  while(folder MATCHES "/quorvel(/|$)")
    set(path "$ENV{DESTDIR}${folder}")
    file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
    if(left OR NOT IS_DIRECTORY "${path}")
      break()
    endif()
    file(REMOVE_RECURSE "${path}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

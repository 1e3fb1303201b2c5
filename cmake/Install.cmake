# Installing: the engine and every tool into bin/, a man page for each (written at
# build time from the program's own --help) into share/man/man1, the documentation
# into share/doc/quorvel, and a desktop entry with its icon, through which a desktop
# opens a game folder with the engine. The Makefile's install and uninstall targets
# wrap this; DESTDIR stages an install below another folder, as packages are made.
include(GNUInstallDirs)

install(TARGETS ${QUORVEL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# README.md, docs/ and the tools' own README files keep their places relative to
# each other, so the links between them still lead somewhere once installed.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg" PATTERN "*.jpg")
file(GLOB tool_readmes ${CMAKE_SOURCE_DIR}/tools/*/README.md)
foreach(readme IN LISTS tool_readmes)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${readme})
  get_filename_component(rel_dir ${rel} DIRECTORY)
  install(FILES ${readme} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${rel_dir})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/desktop/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/quorvel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Man pages. The NAME line of each needs a summary the usage text does not carry;
# a new tool without one here still gets a page, and a warning says what to add.
option(QUORVEL_MAN "Write a man page for every program from its --help text" ON)
if(QUORVEL_MAN)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(QUORVEL_MAN_SUMMARY_quorvel "run a script-driven visual novel or adventure game from its folder")
  set(QUORVEL_MAN_SUMMARY_quorvel-pack "create, list, extract and append the pack archives games ship in")
  set(QUORVEL_MAN_SUMMARY_quorvel-font "pre-render an installed font for a game through the engine's rasteriser")
  set(QUORVEL_MAN_SUMMARY_quorvel-mja "make motion-JPEG streams for the engine's movie player, and show one")
  set(QUORVEL_MAN_SUMMARY_quorvel-reference "write the tag and system.ini reference of the engine as Markdown")
  set(QUORVEL_MAN_SUMMARY_quorvel-lint "check a game's scripts and files without running it")
  string(REPLACE ";" "," see_also "${QUORVEL_PROGRAMS}")
  set(man_pages)
  foreach(program IN LISTS QUORVEL_PROGRAMS)
    set(summary "${QUORVEL_MAN_SUMMARY_${program}}")
    if(NOT summary)
      message(AUTHOR_WARNING "${program} has no man page summary: set QUORVEL_MAN_SUMMARY_${program} in cmake/Install.cmake")
      set(summary "a tool of the Quorvel engine")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    # Leak checks are off while the page is made: in a sanitizer build a leak
    # report would fail the build over a program that printed its usage.
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
        ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/scripts/make-man.py
        --name ${program} --summary ${summary} --version ${PROJECT_VERSION} --see-also ${see_also}
        --doc-dir ${CMAKE_INSTALL_DOCDIR} --output ${page} -- $<TARGET_FILE:${program}>
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/tools/scripts/make-man.py
      COMMENT "Writing the man page ${program}.1"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(quorvel_man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# What an install needs built, and no more (`make install` builds only this).
add_custom_target(quorvel_installables DEPENDS ${QUORVEL_PROGRAMS})
if(TARGET quorvel_man)
  add_dependencies(quorvel_installables quorvel_man)
endif()

# `cmake --build build --target uninstall` does what `make uninstall` does.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)

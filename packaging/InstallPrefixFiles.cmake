# Run by `cmake --install` (and by CPack): the files whose text or place depends on the
# prefix the installation ends up under, known only now. DESTDIR (CPack's staging
# directory) is where they are written; the texts name the final places.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "${prefix}/${SORBELIN_ROOT_DESTINATION}")
# The system-wide settings of a package installed under /usr go to /etc, where the
# programs and the automation library look for sorbelin.conf.
if(prefix STREQUAL "/usr")
  set(etc "/etc/sorbelin")
else()
  set(etc "${prefix}/etc/sorbelin")
endif()
set(staging "$ENV{DESTDIR}")

# The settings a site edits: kept under etc (a package's configuration files), linked
# from the installation directory where the programs read them.
file(MAKE_DIRECTORY "${staging}${etc}")
file(WRITE "${staging}${etc}/sorbelin.conf"
     "# The installation directory of Sorbelin, for programs and libraries started from\n"
     "# elsewhere (the automation library's clients). SORBELIN_ROOTDIR comes first.\n"
     "RootDir=${root}\n")
# The site's options, then the SQL syntax proposals of the configuration window.
file(READ "${SORBELIN_PACKAGING_DIR}/SORBELIN.INI" site_settings)
file(READ "${SORBELIN_SQL_PROPOSALS}" sql_proposals)
file(WRITE "${staging}${etc}/SORBELIN.INI" "${site_settings}\n${sql_proposals}")
file(WRITE "${staging}${etc}/ALIASES.INI"
     "; The databases of the site, one section per alias (Type=SQLITE and the Path of the\n"
     "; database file, or Type=STANDARD and a directory of table files). A user adds his\n"
     "; own in ~/.config/sorbelin/ALIASES.INI.\n"
     "[DEMO]\n"
     "Type=SQLITE\n"
     "Path=${prefix}/${SORBELIN_DOC_DESTINATION}/examples/data/DEMO.DB\n")
foreach(name SORBELIN.INI ALIASES.INI)
  message(STATUS "Installing: ${staging}${root}/${name} -> ${etc}/${name}")
  file(CREATE_LINK "${etc}/${name}" "${staging}${root}/${name}" SYMBOLIC)
endforeach()

# The programs on the user's path. /proc/self/exe names the linked file, so the
# programs still find their installation directory.
file(MAKE_DIRECTORY "${staging}${prefix}/bin")
foreach(program IN LISTS SORBELIN_PROGRAMS)
  message(STATUS "Installing: ${staging}${prefix}/bin/${program}")
  file(CREATE_LINK "../${SORBELIN_ROOT_DESTINATION}/${program}"
       "${staging}${prefix}/bin/${program}" SYMBOLIC)
endforeach()

# The automation interface for C programs: cc client.c $(pkg-config --cflags --libs
# sorbelin-mxi). The library stays in the installation directory; the run path lets the
# client find it there.
set(pkgconfig_dir "${staging}${prefix}/lib/pkgconfig")
file(MAKE_DIRECTORY "${pkgconfig_dir}")
message(STATUS "Installing: ${pkgconfig_dir}/sorbelin-mxi.pc")
file(WRITE "${pkgconfig_dir}/sorbelin-mxi.pc"
     "prefix=${prefix}\n"
     "libdir=\${prefix}/${SORBELIN_ROOT_DESTINATION}\n"
     "includedir=\${prefix}/${SORBELIN_INCLUDE_DESTINATION}\n"
     "\n"
     "Name: sorbelin-mxi\n"
     "Description: Sorbelin automation interface: load queries, run them, read their rows\n"
     "Version: ${SORBELIN_VERSION}\n"
     "Libs: -L\${libdir} -Wl,-rpath,\${libdir} -lsorbmxi\n"
     "Cflags: -I\${includedir}\n")

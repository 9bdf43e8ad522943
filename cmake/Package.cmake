# What `cmake --install` puts beside the programs (whose rules stand beside their targets): the
# manual pages, the documentation and the examples; and the Debian package that `make package`
# builds from the same rules with CPack.

# The package's documentation folder is named after the package, not the project.
set(LISTORA_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/listora")

# Manual pages and the package's change log, compressed as Debian keeps them (gzip -9, no name or
# time stamp inside, so the same page always gives the same bytes).
set(LISTORA_MAN_PAGES
  listora.1 listora-idx.1 mkbbs.1 listora.ini.5 sorvind.8 dicecast.8 gangway.8)
set(compressed_files)
foreach(page IN LISTS LISTORA_MAN_PAGES)
  string(REGEX MATCH "[0-9]$" section "${page}")
  set(source "${PROJECT_SOURCE_DIR}/doc/man/${page}")
  set(compressed "${PROJECT_BINARY_DIR}/doc/man/${page}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh "${source}" "${compressed}"
    DEPENDS "${source}" VERBATIM)
  list(APPEND compressed_files "${compressed}")
  install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endforeach()
configure_file(doc/debian/changelog.in "${PROJECT_BINARY_DIR}/doc/debian/changelog" @ONLY)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/doc/debian/changelog.gz"
  COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh "${PROJECT_BINARY_DIR}/doc/debian/changelog"
    "${PROJECT_BINARY_DIR}/doc/debian/changelog.gz"
  DEPENDS "${PROJECT_BINARY_DIR}/doc/debian/changelog" VERBATIM)
list(APPEND compressed_files "${PROJECT_BINARY_DIR}/doc/debian/changelog.gz")
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(FILES README.md doc/debian/copyright "${PROJECT_BINARY_DIR}/doc/debian/changelog.gz"
  DESTINATION "${LISTORA_INSTALL_DOCDIR}")

install(FILES doc/debian/README.Debian DESTINATION "${LISTORA_INSTALL_DOCDIR}")
install(FILES doc/debian/lintian-overrides DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
  RENAME listora)

# What the units and examples name: the programs by their installed paths, the configuration in
# the system configuration folder of the prefix (/etc for /usr, /usr/local/etc for /usr/local).
# The units go where systemd looks below the prefix; none of them is enabled by installing it.
set(LISTORA_INSTALL_UNITDIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd units below the prefix")
set(LISTORA_INSTALL_TMPFILESDIR "lib/tmpfiles.d" CACHE STRING
    "Folder of the systemd-tmpfiles entries below the prefix")
install(FILES examples/listora.tmpfiles DESTINATION "${LISTORA_INSTALL_TMPFILESDIR}"
  RENAME listora.conf)
install(FILES examples/listora.timer examples/sorvind.socket examples/gangway.socket
  examples/dicecast.socket DESTINATION "${LISTORA_INSTALL_UNITDIR}")

# The sample configuration and BBS as they are; the sample's real archives, which `make demo`
# also writes (examples/archives.sh, with Debian's zip, tar, gzip and 7z), in the folders of the
# BBS that mkbbs writes, to be copied over its placeholders.
install(FILES examples/Listora.Ini examples/sample-bbs.txt
  DESTINATION "${LISTORA_INSTALL_DOCDIR}/examples")
set(sample_archives "${PROJECT_BINARY_DIR}/sample-archives")
set(sample_archive_files c/max/file/dosarc/ARCE41A.ZIP c/max/file/os2c/CLIBSRC.TGZ
  c/max/file/os2util/OS2TOOLS.7Z)
list(TRANSFORM sample_archive_files PREPEND "${sample_archives}/" OUTPUT_VARIABLE archive_outputs)
add_custom_command(OUTPUT ${archive_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${sample_archives}/c/max/file/dosarc"
    "${sample_archives}/c/max/file/os2c" "${sample_archives}/c/max/file/os2util"
  COMMAND bash "${PROJECT_SOURCE_DIR}/examples/archives.sh" "${sample_archives}"
  DEPENDS examples/archives.sh VERBATIM)
find_program(LISTORA_ZIP zip)
find_program(LISTORA_7Z 7z)
if(LISTORA_ZIP AND LISTORA_7Z)
  add_custom_target(sample_archives ALL DEPENDS ${archive_outputs})
  install(DIRECTORY "${sample_archives}/"
    DESTINATION "${LISTORA_INSTALL_DOCDIR}/examples/sample-archives")
else()
  message(WARNING "zip or 7z is missing (tools/setup.sh installs them): the installed sample "
                  "comes without its archives")
endif()

# Files that name installed paths, filled in when they are installed, so that `cmake --install
# --prefix` and the package each get their own: each as destination folder (below the prefix, or
# <sysconf> for the system configuration folder), source name (examples/NAME.in, or NAME copied as
# it is) and installed name.
set(LISTORA_FILLED_IN
  "${LISTORA_INSTALL_UNITDIR}|listora.service|listora.service"
  "${LISTORA_INSTALL_UNITDIR}|sorvind.service|sorvind.service"
  "${LISTORA_INSTALL_UNITDIR}|gangway.service|gangway.service"
  "${LISTORA_INSTALL_UNITDIR}|dicecast.service|dicecast.service"
  "<sysconf>/default|listora.default|listora"
  "<sysconf>/listora|Listora.Ini|Listora.Ini"
  "${LISTORA_INSTALL_DOCDIR}/examples|lighttpd-listora.conf|lighttpd-listora.conf"
  "${LISTORA_INSTALL_DOCDIR}/examples|nginx-listora.conf|nginx-listora.conf"
  "${LISTORA_INSTALL_DOCDIR}/examples|apache-listora.conf|apache-listora.conf")
set(install_filled_in "
  set(source_dir \"${PROJECT_SOURCE_DIR}/examples\")
  set(filled_in \"${LISTORA_FILLED_IN}\")
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(webdir \"${LISTORA_INSTALL_PROGRAMDIR}\")
  set(sysconfdir \"${CMAKE_INSTALL_SYSCONFDIR}\")
")
string(APPEND install_filled_in [[
  foreach(dir IN ITEMS bindir webdir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  # The system configuration folder follows the prefix the install is made for, as
  # GNUInstallDirs has it: /etc for /usr, else below the prefix.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND sysconfdir STREQUAL "etc")
    set(sysconfdir "/etc")
  elseif(NOT IS_ABSOLUTE "${sysconfdir}")
    set(sysconfdir "${CMAKE_INSTALL_PREFIX}/${sysconfdir}")
  endif()
  set(LISTORA_BINDIR "${bindir}")
  set(LISTORA_WEBDIR "${webdir}")
  set(LISTORA_SYSCONFDIR "${sysconfdir}")
  foreach(entry IN LISTS filled_in)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 source)
    list(GET entry 2 name)
    string(REPLACE "<sysconf>" "${sysconfdir}" folder "${folder}")
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    set(target "$ENV{DESTDIR}${folder}/${name}")
    message(STATUS "Installing: ${target}")
    if(EXISTS "${source_dir}/${source}.in")
      configure_file("${source_dir}/${source}.in" "${target}" @ONLY)
    else()
      configure_file("${source_dir}/${source}" "${target}" COPYONLY)
    endif()
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
  endforeach()
]])
install(CODE "${install_filled_in}")

# The Debian package: listora_<version>_<architecture>.deb, its dependencies found by
# dpkg-shlibdeps from the programs themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME listora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Listora developers <${LISTORA_CONTACT_EMAIL}>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LISTORA_HOME_URL}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lighttpd | nginx | apache2")
# The maintainer scripts make the account and the sockets' folder and tell systemd of the units;
# the two files in /etc are the operator's to edit, kept over upgrades and removed by a purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/doc/debian/postinst"
  "${PROJECT_SOURCE_DIR}/doc/debian/prerm" "${PROJECT_SOURCE_DIR}/doc/debian/postrm"
  "${PROJECT_SOURCE_DIR}/doc/debian/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "publish the file areas of a Maximus BBS on the web")
file(READ doc/debian/description CPACK_PACKAGE_DESCRIPTION)
include(CPack)

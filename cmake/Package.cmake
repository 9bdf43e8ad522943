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

# Examples. The sample configuration and BBS are copied as they are; the web server
# configurations and the systemd service name the programs by their installed paths, which are
# filled in when they are installed, so that `cmake --install --prefix` and the package each get
# their own.
install(FILES examples/Listora.Ini examples/sample-bbs.txt examples/listora.default
  examples/listora.timer examples/sorvind.socket DESTINATION "${LISTORA_INSTALL_DOCDIR}/examples")
set(LISTORA_EXAMPLE_TEMPLATES
  listora.service sorvind.service lighttpd-listora.conf nginx-listora.conf apache-listora.conf)
set(install_examples "
  set(source_dir \"${PROJECT_SOURCE_DIR}/examples\")
  set(templates \"${LISTORA_EXAMPLE_TEMPLATES}\")
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(webdir \"${LISTORA_INSTALL_WEBDIR}\")
  set(exampledir \"${LISTORA_INSTALL_DOCDIR}/examples\")
")
string(APPEND install_examples [[
  foreach(dir IN ITEMS bindir webdir exampledir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  set(LISTORA_BINDIR "${bindir}")
  set(LISTORA_WEBDIR "${webdir}")
  foreach(name IN LISTS templates)
    set(target "$ENV{DESTDIR}${exampledir}/${name}")
    message(STATUS "Installing: ${target}")
    configure_file("${source_dir}/${name}.in" "${target}" @ONLY)
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
  endforeach()
]])
install(CODE "${install_examples}")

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
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lighttpd | nginx | apache2, spawn-fcgi")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "publish the file areas of a Maximus BBS on the web")
file(READ doc/debian/description CPACK_PACKAGE_DESCRIPTION)
include(CPack)

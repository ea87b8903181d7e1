# Installation (cmake --install) et paquet Debian (cpack -G DEB, voir
# scripts/package.sh) : l'exécutable, l'entrée de menu, l'icône, les
# métadonnées AppStream, la page de manuel et la documentation du paquet.
include(GNUInstallDirs)

set(MARVESTO_ID org.marvesto.marvesto)
install(TARGETS marvesto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${MARVESTO_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${MARVESTO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Les PNG sont tirés du SVG : rsvg-convert -w N -h N marvesto.svg -o marvesto-N.png
install(FILES data/icones/marvesto.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(t 48 256)
  install(FILES data/icones/marvesto-${t}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${t}x${t}/apps RENAME marvesto.png)
endforeach()

# Debian veut la page de manuel et le journal des versions compressés,
# sans date dans l'en-tête gzip pour que deux constructions se ressemblent.
find_program(GZIP gzip REQUIRED)
set(compresses)
foreach(f marvesto.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${f}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/data/doc/${f} > ${CMAKE_BINARY_DIR}/doc/${f}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/data/doc/${f} VERBATIM)
  list(APPEND compresses ${CMAKE_BINARY_DIR}/doc/${f}.gz)
endforeach()
add_custom_target(documentation ALL DEPENDS ${compresses})
install(FILES ${CMAKE_BINARY_DIR}/doc/marvesto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz data/doc/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/marvesto)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvesto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal de test des liaisons industrielles")
# Le résumé fait la première ligne ; ceci, la description longue.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Marvesto ouvre une fenêtre par liaison avec un équipement industriel (port
série, client TCP, serveur TCP à plusieurs clients), envoie les trames tapées
ou composées dans ses constructeurs avec les caractères de contrôle attendus,
et montre chaque réponse dans une trace en couleur.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
  "Équipe Marvesto <maintainers@users.noreply.c-seed-dde69174.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Les dépendances viennent des bibliothèques liées (dpkg-shlibdeps) ; sans
# police, Qt n'écrirait rien.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Les textes de Qt (menus contextuels, dialogues de fichiers) en français ;
# ajouté à ce que dpkg-shlibdeps trouve.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

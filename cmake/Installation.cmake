# Installation (cmake --install) : l'exécutable, l'entrée de menu, l'icône, les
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

# La page de manuel et le journal des versions compressés comme Debian le veut,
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

# What `cmake --install` (and `make install`) puts in place: the two programs, the help pages,
# the launcher with its icon, the AppStream metadata, the MIME types of backup and parameter
# files, the manual page of kvb and its bash completion. Nothing of it is needed to run from
# the build folder.
set(desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)

install(TARGETS kavoren kvb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${KAVOREN_HELP_DIR})
install(FILES ${desktop_dir}/${KAVOREN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${KAVOREN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/kavoren-kvb.xml ${desktop_dir}/kavoren-kvp.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/${KAVOREN_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/man/kvb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/kvb
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Fixed sizes for launchers and panels that do not scale SVG, rendered from the one SVG at
# build time where rsvg-convert is there (scripts/setup installs it); else scalable only.
find_program(KAVOREN_RSVG_CONVERT rsvg-convert)
if(KAVOREN_RSVG_CONVERT)
  set(icon_pngs "")
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${KAVOREN_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${KAVOREN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
              ${desktop_dir}/${KAVOREN_APP_ID}.svg
      DEPENDS ${desktop_dir}/${KAVOREN_APP_ID}.svg
      COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kavoren_icons ALL DEPENDS ${icon_pngs})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()

# Installed into the running system (no DESTDIR, as `make install` does): the desktop's caches
# are brought up to date so that the launcher, the icon and the file types show at once. A
# package build (with DESTDIR) leaves that to the package's own triggers.
install(CODE "set(kavoren_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(share "${CMAKE_INSTALL_PREFIX}/${kavoren_datadir}")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    find_program(update_icons gtk-update-icon-cache)
    if(update_mime)
      execute_process(COMMAND ${update_mime} "${share}/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND ${update_desktop} -q "${share}/applications")
    endif()
    if(update_icons AND EXISTS "${share}/icons/hicolor/index.theme")
      execute_process(COMMAND ${update_icons} -q -t -f "${share}/icons/hicolor")
    endif()
  endif()
]])

# Qt's own Chinese translations (the buttons of message boxes, the standard context
# menus of text fields), embedded in the console so that the Windows program needs no
# file beside it. The .qm files are the same on every platform, so the Windows build takes
# them from the build machine too (Debian: qt6-translations-l10n). Without them the
# console builds all the same, and says so: its boxes then keep Qt's English buttons.
find_file(KRV_QTBASE_ZH_QM qtbase_zh_CN.qm
  PATHS /usr/share/qt6/translations "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KRV_QTBASE_ZH_QM)
  message(STATUS "Qt's Chinese translations: ${KRV_QTBASE_ZH_QM}")
  # A resource file of the build; the program initialises it by name (Q_INIT_RESOURCE),
  # since a static library's unreferenced resource object would not be linked.
  set(krv_qrc "${CMAKE_CURRENT_BINARY_DIR}/krv_translations.qrc")
  file(WRITE "${krv_qrc}"
       "<RCC><qresource prefix=\"/translations\"><file alias=\"qtbase_zh_CN.qm\">${KRV_QTBASE_ZH_QM}</file></qresource></RCC>\n")
  qt_add_resources(krv_translations_sources "${krv_qrc}")
  target_sources(krv_manager_lib PRIVATE ${krv_translations_sources})
  target_compile_definitions(krv_manager_lib PUBLIC KRV_QT_TRANSLATIONS=1)
else()
  message(WARNING "qtbase_zh_CN.qm not found (Debian package qt6-translations-l10n): the console is "
                  "built without Qt's Chinese translations, and its message boxes keep English buttons")
endif()

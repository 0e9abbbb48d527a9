# The Debian packages (make pacote): CPack's DEB generator over the install rules below, one
# component per package: "scanner" (oskel-scanner_<versão>_amd64.deb) and, when the hub is
# built, "hub" (oskel-hub_<versão>_amd64.deb).
set(OSKEL_MANTENEDOR "Oskel Scanner <pacotes@oskel.invalid>" CACHE STRING "Maintainer of the Debian packages")

# The package's version is the program's.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/core/base/versao.hpp linha_versao REGEX "VERSAO = \"")
string(REGEX MATCH "[0-9][0-9.]*" versao_programa "${linha_versao}")
if(NOT versao_programa STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "versao.hpp diz ${versao_programa}, CMakeLists.txt diz ${PROJECT_VERSION}")
endif()

set(PACOTE_GERADO ${PROJECT_BINARY_DIR}/pacote)
file(MAKE_DIRECTORY ${PACOTE_GERADO})

# What the package holds besides the executable, made at build time: the icon for the desktop's
# theme, the compressed man page and changelog (a native package's), the agent's unit for /usr/bin/oskel-scanner.
set(ICONES)
foreach(lado 128 256)
  set(png ${PACOTE_GERADO}/icone-${lado}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND icone_png ${PROJECT_SOURCE_DIR}/data/icone.ico ${lado} ${png}
    DEPENDS icone_png ${PROJECT_SOURCE_DIR}/data/icone.ico)
  list(APPEND ICONES ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${lado}x${lado}/apps RENAME oskel-scanner.png
    COMPONENT scanner)
endforeach()
add_custom_command(OUTPUT ${PACOTE_GERADO}/oskel-scanner.1.gz
  COMMAND gzip -9n -c ${OSKEL_MANUAL} > ${PACOTE_GERADO}/oskel-scanner.1.gz
  DEPENDS ${OSKEL_MANUAL})
add_custom_command(OUTPUT ${PACOTE_GERADO}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${PACOTE_GERADO}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set(UNIDADE_AGENTE ${PACOTE_GERADO}/corvexapro-agente.service)
add_custom_command(OUTPUT ${UNIDADE_AGENTE}
  COMMAND gerar_unidade /usr/bin/oskel-scanner ${UNIDADE_AGENTE}
  DEPENDS gerar_unidade)
add_custom_target(pacote_gerado ALL DEPENDS ${ICONES} ${PACOTE_GERADO}/oskel-scanner.1.gz
  ${PACOTE_GERADO}/changelog.gz ${UNIDADE_AGENTE})
add_dependencies(pacote_gerado ajuda_gerada)

install(TARGETS oskel-scanner RUNTIME DESTINATION bin COMPONENT scanner)
install(FILES ${PROJECT_SOURCE_DIR}/data/oui.dat.gz ${PROJECT_SOURCE_DIR}/data/logo_oskel.jpg
  ${PROJECT_SOURCE_DIR}/data/icone.ico DESTINATION share/oskel-scanner/data COMPONENT scanner)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/oskel-scanner.desktop DESTINATION share/applications COMPONENT scanner)
# The technician's guide as HTML (make guia), which the window's Ajuda opens from
# share/oskel-scanner/guia; scripts/pacote.sh lays it here before CPack runs, and checks it.
install(DIRECTORY ${PACOTE_GERADO}/guia/ DESTINATION share/oskel-scanner/guia COMPONENT scanner OPTIONAL)
install(FILES ${PACOTE_GERADO}/oskel-scanner.1.gz DESTINATION share/man/man1 COMPONENT scanner)
install(FILES ${OSKEL_COMPLETAR} DESTINATION share/bash-completion/completions COMPONENT scanner)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PACOTE_GERADO}/changelog.gz
  DESTINATION share/doc/oskel-scanner COMPONENT scanner)
# Debian 12 keeps the units of packages in /lib.
install(FILES ${UNIDADE_AGENTE} DESTINATION /lib/systemd/system COMPONENT scanner)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oskel-scanner)
set(CPACK_PACKAGE_VENDOR "Oskel")
set(CPACK_PACKAGE_CONTACT "${OSKEL_MANTENEDOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL scanner)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSKEL_MANTENEDOR}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_SCANNER_PACKAGE_NAME oskel-scanner)
set(CPACK_DEBIAN_SCANNER_FILE_NAME oskel-scanner_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_SCANNER_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_SCANNER_PACKAGE_SHLIBDEPS ON)
# Besides the libraries it links: the maintainer scripts' adduser, the PDF's font, the system's
# ping and arping that a technician without root scans with.
set(CPACK_DEBIAN_SCANNER_PACKAGE_DEPENDS "adduser, fonts-liberation2, iputils-ping, iputils-arping")
set(CPACK_DEBIAN_SCANNER_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-symbola, fonts-dejavu-core, qt6-translations-l10n")
# The first line is the synopsis; CPack indents the others.
set(CPACK_COMPONENT_SCANNER_DESCRIPTION
  "varredura e documentação de redes de segurança eletrônica
Ferramenta dos técnicos que instalam e mantêm sistemas de segurança
eletrônica: varre uma faixa, identifica câmeras, gravadores e demais
equipamentos, aponta conflitos de endereço, documenta o local em PDF e
CSV, compara visitas, planeja endereços livres, importa listas de outros
programas e monitora os equipamentos ao vivo.
.
Traz também o agente que roda sem ninguém (serviço corvexapro-agente) e
informa o Oskel Hub.")
set(CPACK_DEBIAN_SCANNER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)

# The hub: the program, its man page, its unit, the configuration (a conffile) and its README
# section as its documentation; the maintainer scripts of packaging/debian/hub make its user, data
# folder and certificate.
if(TARGET oskel-hub)
  set(HUB_DEBIAN ${CMAKE_CURRENT_LIST_DIR}/debian/hub)
  add_custom_command(OUTPUT ${PACOTE_GERADO}/hub-changelog.gz
    COMMAND gzip -9n -c ${HUB_DEBIAN}/changelog > ${PACOTE_GERADO}/hub-changelog.gz
    DEPENDS ${HUB_DEBIAN}/changelog)
  add_custom_command(OUTPUT ${PACOTE_GERADO}/hub-README.md
    COMMAND awk "/^## /{f=/^## Oskel Hub/} f" ${PROJECT_SOURCE_DIR}/README.md > ${PACOTE_GERADO}/hub-README.md
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md VERBATIM)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/oskel-hub.1 ${PACOTE_GERADO}/oskel-hub.1 @ONLY)
  add_custom_command(OUTPUT ${PACOTE_GERADO}/oskel-hub.1.gz
    COMMAND gzip -9n -c ${PACOTE_GERADO}/oskel-hub.1 > ${PACOTE_GERADO}/oskel-hub.1.gz
    DEPENDS ${PACOTE_GERADO}/oskel-hub.1)
  add_custom_target(pacote_hub_gerado ALL DEPENDS ${PACOTE_GERADO}/hub-changelog.gz ${PACOTE_GERADO}/hub-README.md
    ${PACOTE_GERADO}/oskel-hub.1.gz)

  install(FILES ${CMAKE_CURRENT_LIST_DIR}/oskel-hub.service DESTINATION /lib/systemd/system COMPONENT hub)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/oskel-hub.json DESTINATION /etc/oskel-hub RENAME hub.json COMPONENT hub)
  install(FILES ${PACOTE_GERADO}/oskel-hub.1.gz DESTINATION share/man/man1 COMPONENT hub)
  install(FILES ${HUB_DEBIAN}/copyright DESTINATION share/doc/oskel-hub COMPONENT hub)
  install(FILES ${PACOTE_GERADO}/hub-changelog.gz DESTINATION share/doc/oskel-hub RENAME changelog.gz COMPONENT hub)
  install(FILES ${PACOTE_GERADO}/hub-README.md DESTINATION share/doc/oskel-hub RENAME README.md COMPONENT hub)

  list(APPEND CPACK_COMPONENTS_ALL hub)
  set(CPACK_DEBIAN_HUB_PACKAGE_NAME oskel-hub)
  set(CPACK_DEBIAN_HUB_FILE_NAME oskel-hub_${PROJECT_VERSION}_amd64.deb)
  set(CPACK_DEBIAN_HUB_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_HUB_PACKAGE_SHLIBDEPS ON)
  # Besides the libraries: the maintainer scripts' adduser and openssl (the first certificate).
  set(CPACK_DEBIAN_HUB_PACKAGE_DEPENDS "adduser, openssl")
  set(CPACK_DEBIAN_HUB_PACKAGE_SUGGESTS "postgresql")
  set(CPACK_COMPONENT_HUB_DESCRIPTION
    "painel dos locais monitorados pelo agente do Oskel Scanner
O hub que a empresa de segurança eletrônica roda no seu próprio
servidor: os agentes dos locais se registram com um código de
instalação, enviam o estado dos equipamentos e recebem alterações,
configurações e comandos; a equipe acompanha todos os locais num painel
no navegador, com alertas por webhook.
.
Guarda os dados em SQLite (padrão) ou PostgreSQL. Roda como o serviço
oskel-hub, configurado em /etc/oskel-hub/hub.json.")
  set(CPACK_DEBIAN_HUB_PACKAGE_CONTROL_EXTRA
    ${HUB_DEBIAN}/postinst ${HUB_DEBIAN}/prerm ${HUB_DEBIAN}/postrm ${HUB_DEBIAN}/conffiles)
endif()

include(CPack)

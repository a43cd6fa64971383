# Where an install puts each part of Tarnwick (Debian layout under the install prefix). The
# launcher lives in a folder of its own because prog.inf must lie beside it; /usr/bin gets a
# link to it.
include(GNUInstallDirs)
set(TARNWICK_LAUNCHER_DIR "${CMAKE_INSTALL_LIBEXECDIR}/tarnwick")
set(TARNWICK_DATA_DIR "${CMAKE_INSTALL_DATADIR}/tarnwick")

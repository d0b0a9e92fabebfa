# The Debian package: everything `cmake --install` puts in place, as oxa_<version>_amd64.deb.
# `cmake --preset package && cmake --build --preset package && cpack --preset package` writes
# it to build/. Another program joins the package by installing its files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oxa)
set(CPACK_PACKAGE_VENDOR "Corvane Halden")
set(CPACK_PACKAGE_CONTACT "oxa maintainers <printing@corvane-halden.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer driver for the oxa PJL/JBIG printer")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
     "The oxa render plug-in turns every page into a PJL job with JBIG-compressed"
     "bands. This package holds the plug-in, the oxa command (print PDF, PNG, PNM"
     "and TIFF documents, inspect and decode printer streams) and a CUPS driver"
     "(the rastertooxa filter and a PPD), so that every application prints to"
     "the printer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from what the programs link (dpkg-shlibdeps); CUPS's scheduler
# and its PDF-to-raster filters are what a printer queue needs besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The printer application replaces PAPPL 1.3's check for new jobs (job_starts.h), which a later
# PAPPL may rework: the package holds to the series it was built and tested with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpappl1 (<< 1.4)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, cups-filters")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build)
include(CPack)

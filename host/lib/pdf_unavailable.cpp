// The PDF reader of builds without poppler's C++ library (the Windows build: there is no
// mingw build of it to link). PDF input is refused with what to do instead.
#include "host_error.h"
#include "pdf_page.h"

Document LoadPdf(const std::string&, const std::string& name, PageWarnings*) {
    throw HostError(name + ": PDF input is not available in this build of oxa; print the pages "
                           "as PNG, PNM or TIFF files instead");
}

// `oxa decode`: every page's planes as PBM and PNG files, checked as `inspect` checks them.
#include "commands.h"
#include "decode_pages.h"
#include "file_io.h"
#include "host_error.h"

#include <cstdio>

int RunDecode(const Command& command) {
    std::vector<uint8_t> stream = ReadWholeFile(command.file);
    size_t pages = DecodePagesToFiles(stream, InputName(command.file), command.outputDir);
    std::fprintf(stderr, "oxa: %zu page%s decoded into %s\n", pages, pages == 1 ? "" : "s",
                 command.outputDir.c_str());
    return 0;
}

// gen_drv VERSION FILE: writes the printer's driver description for ppdc, from the same
// tables that read a job's choices back.
#include "ppd_options.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_drv VERSION FILE\n");
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << DriverDescription(argv[1]);
    out.close();
    if (!out) {
        std::fprintf(stderr, "gen_drv: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

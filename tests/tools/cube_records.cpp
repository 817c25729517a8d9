// kelmu_cube_records FOLDER N
// Writes an AE experiment of the six-sensor cube for the window tests: the numbered SEG-2 records
// 000001.sg2 .. N (one event each, at a different place) and the location set-up cube.pad in FOLDER
// (which must exist, with its trailing separator). Exit status 0 when everything was written.

#include "formats/seg2.h"
#include "support/experiment_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelmu_cube_records FOLDER N\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int n = std::atoi(argv[2]);
    for (int k = 1; k <= n; ++k) {
        auto record = kelmu_test::MakeCubeRecord(kelmu_test::CubePickTimes({0.4 * (k - 2), 0.3, -0.2 * k}),
                                                 static_cast<std::uint32_t>(k));
        char name[32];
        std::snprintf(name, sizeof name, "%06d.sg2", k);
        if (!record || SaveSeg2(*record, folder + name, 0, 0, 4) != 1) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    std::ofstream pad(folder + "cube.pad");
    pad << kelmu_test::CubePadText();
    return pad.good() ? 0 : 1;
}

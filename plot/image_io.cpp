#include "plot/image_io.h"

#include "core/text_scan.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace image_io {

bool ReadGeoSidecar(const std::string& path, char title[128], double& west, double& east, double& south,
                    double& north) {
    west = east = south = north = 0.0;
    QZ_TextFile header;
    if (path.size() < 3 || !header.Open(path.substr(0, path.size() - 3) + "hdr", kOpenRead))
        return false;
    std::string line;
    title[0] = '\0';
    if (header.ReadString(line))
        std::snprintf(title, 128, "%s", line.substr(0, 127).c_str());
    float w = 0, n = 0, e = 0, s = 0;
    if (header.ReadString(line))
        std::sscanf(line.c_str(), "%f %f %f %f\n", &w, &n, &e, &s);
    west = w;
    north = n;
    east = e;
    south = s;
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && static_cast<std::uint64_t>(length) <= limit && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok && length > 0)
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

std::uint64_t FileLength(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace image_io

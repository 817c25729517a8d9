#include "core/save_file.h"

int SaveThroughTemporary(const std::string& path, const std::function<int(std::FILE*)>& write) {
    if (path.empty())
        return 0;
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return 0;
    bool ok = write(f) != 0;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

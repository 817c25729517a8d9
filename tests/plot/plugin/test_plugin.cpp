// A picture plug-in for the loader's tests. GetPicture answers every name with the same 3 x 2
// 24-bit picture (top row red, green, blue; bottom row white, black, grey), except:
//   a name containing "fail" gives 1 and no blocks;
//   a name containing "short" gives a header of 200 rows over the same 2-row pixel block.
// Built with KELMU_TEST_PLUGIN_NO_ENTRY it exports no entry at all.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef KELMU_TEST_PLUGIN_NO_ENTRY

namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetPicture(char* path, std::int32_t /*length*/,
                                                                 std::uint32_t /*flags*/, void** info,
                                                                 void** bits, void* /*progress*/,
                                                                 std::int32_t /*userData*/) {
    if (std::strstr(path, "fail"))
        return 1;
    auto* header = static_cast<std::uint8_t*>(std::calloc(40, 1));
    if (!header)
        return 2;
    Put32(header, 40);
    Put32(header + 4, 3);
    const bool shortBlock = std::strstr(path, "short") != nullptr;
    Put32(header + 8, shortBlock ? 200 : 2);
    header[12] = 1;
    header[14] = 24;
    // Rows of 3 pixels padded to 12 bytes, bottom row first, blue-green-red.
    static const std::uint8_t rows[24] = {255, 255, 255, 0, 0,   0, 128, 128, 128, 0, 0, 0,
                                          0,   0,   255, 0, 255, 0, 255, 0,   0,   0, 0, 0};
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(sizeof rows));
    if (!pixels) {
        std::free(header);
        return 2;
    }
    std::memcpy(pixels, rows, sizeof rows);
    *info = header;
    *bits = pixels;
    return 0;
}

#else

extern "C" __attribute__((visibility("default"))) int NotThePictureEntry() {
    return 0;
}

#endif

#pragma once
// The event description that the SAC and WIN readers attach to a record (its readerLink) and that the
// list and SAC writers read.

#include <cstdint>

struct HypocentreRecord {
    std::int16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0;
    float magnitude = 0.0f;
    float second = 0.0f;
    float depth = 0.0f; // km, positive downwards
    double latitude = 0.0;
    double longitude = 0.0;
    float extraA = 0.0f, extraB = 0.0f;
    std::int32_t eventNumber = 0;
};

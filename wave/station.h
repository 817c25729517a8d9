#pragma once
// The station record: identity, location, sensor and recorder, and per-station picks and amplitudes.
// The waveform record owns its stations; traces only point to them.

#include <cstdint>
#include <memory>
#include <string>

class CStationObj {
public:
    CStationObj(const std::string& net, const std::string& code);
    virtual ~CStationObj() = default;
    CStationObj(const CStationObj&) = delete;
    CStationObj& operator=(const CStationObj&) = delete;

    // Copies every field except pzValue, bestSnP, bestSnS, respA .. respC and the counters (of which
    // the first three are cleared); returns this station.
    CStationObj& CopyFrom(const CStationObj& other);
    // A new station with empty NET and CODE, then CopyFrom; null when out of memory.
    static std::unique_ptr<CStationObj> Clone(const CStationObj& other);
    std::string GetIdText() const { return stationId; }
    // Reads a "PONDRIX_STATION" text file. 1 on success (fromFile becomes 1); 0 when the file cannot be
    // opened or its first line lacks the marker (the station unchanged).
    int ReadStationFile(const std::string& path);

    std::string NET;
    std::string CODE;
    std::string stationId;     // NET followed by CODE
    float longitude = -181.0f; // -181: no location
    float latitude = 0.0f;
    float elevation = 0.0f;
    std::int16_t stationKind = 0;
    std::int16_t AD_BIT = 0;
    float SENSITIV = 1.0f;
    float gainA = 0.0f, gainB = 0.0f;
    float pzValue = 0.0f;
    float Mfp_C = 1.5f;
    float pickP = 0.0f; // seconds on the SAC time base
    float ampP = 0.0f;
    float pickS = 0.0f;
    float ampS = 0.0f;
    float auxA = 0.0f, auxB = 0.0f; // angles of the S-amplitude vector, degrees
    float distance = 0.0f, azimuth = 0.0f;
    float spare1 = 0.0f, spare2 = 0.0f;
    float bestSnP = 0.0f, bestSnS = 0.0f;
    float respA = 0.0f, respB = 0.0f, respC = 0.0f;
    char locationCode[8] = "99555";
    char componentName[8] = "???";
    float extraA = 0.0f, extraB = 0.0f;
    std::int16_t fromFile = 0;
    std::int16_t stationFlag2 = 0, stationFlag3 = 0;
    std::string SENSOR = "Unknown";
    std::string sensitivityUnit = "Unknown";
    std::string RECORDER = "Unknown";
    std::string NOTE;
    std::string noteExtra;
    std::uint8_t marked = 0;
    std::int16_t counters[8] = {};
};

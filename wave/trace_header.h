#pragma once
// The trace header, laid out after the SEG-2 trace descriptor. It is a value: copying a header copies
// its SAC header too (the pointer owns a copy), so two traces never share one. The header is never
// written to a file as it stands; the formats write its fields one by one.

#include "wave/sac_header.h"

#include <cstdint>
#include <memory>

// An owning pointer that copies what it points to.
template <class T> class CopiedPtr {
public:
    CopiedPtr() = default;
    CopiedPtr(std::nullptr_t) {}
    explicit CopiedPtr(std::unique_ptr<T> p) : p_(std::move(p)) {}
    CopiedPtr(const CopiedPtr& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    CopiedPtr(CopiedPtr&&) noexcept = default;
    CopiedPtr& operator=(const CopiedPtr& other) {
        if (this != &other)
            p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    CopiedPtr& operator=(CopiedPtr&&) noexcept = default;
    CopiedPtr& operator=(std::nullptr_t) {
        p_.reset();
        return *this;
    }

    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(T* p = nullptr) { p_.reset(p); }

private:
    std::unique_ptr<T> p_;
};

struct TraceHeader {
    char LINE_ID[32] = {}; // at most 31 characters
    char NOTE[256] = {};   // at most 255 characters
    std::uint16_t CHANNEL_NUMBER = 0;
    std::int16_t channelCode = 0;
    double RECEIVER_LOCATION[3] = {}; // RCV-X, RCV-Y, RCV-Z
    double SOURCE_LOCATION[3] = {};   // SOU-X, SOU-Y, SOU-Z
    double SOU_MAG = 0.0;
    double DESCALING_FACTOR = 0.0; // stored sample x factor = physical value
    double DRAW_SIZE_FACTOR = 0.0;
    double MAX = 0.0; // physical units
    double MIN = 0.0;
    double AVG = 0.0;
    double SAMPLE_INTERVAL = 0.0; // seconds for file records
    double SKEW = 0.0;
    double DELAY = 0.0;        // time of sample 0
    std::int32_t PICKUP = 0;   // P onset sample; 0: no pick
    std::int32_t PICKUP_S = 0; // S onset sample
    std::int16_t P_POLARITY = 0;
    std::int16_t S_POLARITY = 0;
    double AMPPICKUP = 0.0;
    double AMPPICKUP_S = 0.0;
    double NSRATIO = 0.0; // S/N of the P pick
    double SN_S = 0.0;    // S/N of the S pick
    std::int16_t STACK = 0;
    std::int16_t FORMAT = 0; // SEG-2 data format code of the source file
    std::int32_t SAMPLES = 0;
    std::int32_t CAPACITY = 0;
    double CALC_ARRIVAL = 0.0;
    char UNIT[8] = {};         // at most 7 characters
    char CHANNEL_NAME[8] = {}; // third character: component letter
    double CALIB = 0.0;
    double CALPER = 0.0;
    double HANG = 0.0;
    double VANG = 0.0;
    double TIME_BEGIN = 0.0; // Julian day with fraction
    float SERIES_LENGTH = 0.0f;
    CopiedPtr<SacHeader> sacHeader;

    // The start values of a new trace (every other field 0): DESCALING_FACTOR and DRAW_SIZE_FACTOR 1,
    // MAX 1, MIN -1, SAMPLE_INTERVAL 0.01.
    void SetStartValues();
};

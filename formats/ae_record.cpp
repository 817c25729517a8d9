#include "formats/ae_record.h"

#include "formats/ae_locator.h"

QZ_WaveDataAE::QZ_WaveDataAE(AELocator* locator) : locator_(locator) {
    recordKind = 1;
}

QZ_WaveDataAE::~QZ_WaveDataAE() = default;

const char* QZ_WaveDataAE::GetRuntimeClassName() const {
    return "QZ_WaveDataAE";
}

bool QZ_WaveDataAE::CanLocateWindow() {
    return false;
}

int QZ_WaveDataAE::Read(const std::string&, int, std::int64_t, std::int64_t) {
    return 0;
}

#pragma once
// The location engine behind the AE record's locator interface: an AE record (and the SEG-2 record
// derived from it) reaches a document's CAEHypo through an AEHypoLocator over it.

#include "ae/ae_hypo.h"
#include "formats/ae_locator.h"

#include <memory>

class AEHypoLocator : public AELocator {
public:
    // Over an engine that the caller keeps alive (the document's own).
    explicit AEHypoLocator(CAEHypo& hypo);
    // Over an engine of its own.
    AEHypoLocator();
    ~AEHypoLocator() override;
    CAEHypo& GetHypo() { return *hypo_; }

    bool ReadPad(const std::string& path) override;
    bool HasSensorSet() const override;
    int GetSensorCount() const override;
    void GetSensorPosition(int i, double xyz[3]) const override;
    std::string GetSensorName(int i) const override;
    float GetSensorFactor(int i) const override;
    float GetSensorConversion(int i) const override;
    int GetSensorAdChannel(int i) const override;
    TriggerSettings* GetTriggerSettings() override;
    int GetLocationMethod() const override;
    int GetPickingParameter() const override;
    AEEventValues GetEvent() const override;
    void SetEvent(const AEEventValues& event) override;
    void ClearEvent() override;
    void SetPick(float arrival, float amplitude, float travelTime, float quality, std::int8_t polarity,
                 int channel) override;
    int Locate(float* residuals) override;
    int LocateByOppositePairs(float* residuals) override;
    bool IsEventFileOpen() const override;
    bool ReadEventRecord(int n, AEEventValues& out) override;
    int StoreEvent(int n) override;

private:
    std::unique_ptr<CAEHypo> own_;
    CAEHypo* hypo_;
};

// Installs the factory by which AE records make locators of their own (AEHypoLocator over a new
// engine) for LoadPad.
void InstallAEHypoLocatorFactory();

// The event values of an engine record and back (the fields the record uses; the others stay).
AEEventValues EventValuesOf(const AEEventRecord& r);
void StoreEventValues(const AEEventValues& v, AEEventRecord& r);

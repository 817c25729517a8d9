#pragma once
// The location engine as an AE record reaches it. The engine lives above the formats; it implements
// this interface (ae/ae_record_link.h), so that the record and its files stay among the formats.
class AELocator {
public:
    virtual ~AELocator() = default;
};

#pragma once
// The pages of the plot property sheets, each on its template in resources/ with its members public:
// the caller sets them, shows the page in a platform::PropertySheet and reads them after OK.

#include "platform/qt/property_sheet.h"

// "Map": the graph view's page size and margins in whole millimetres (size 10 .. 320, margin
// 0 .. 50) and the x and y ranges of a geomodel in metres.
class CPPMap : public platform::PropertyPage {
    Q_OBJECT

public:
    static constexpr int kSizeX = 7532;
    static constexpr int kSizeY = 7633;
    static constexpr int kXMin = 7734;
    static constexpr int kXMax = 7835;
    static constexpr int kYMin = 7936;
    static constexpr int kYMax = 8037;
    static constexpr int kMarginX = 1158;
    static constexpr int kMarginY = 1199;

    explicit CPPMap(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    unsigned int sizeX = 0;
    unsigned int sizeY = 0;
    float xMin = 0, xMax = 0;
    float yMin = 0, yMax = 0;
    int marginX = 0;
    int marginY = 0;
};

// "Genneral": height and width in millimetres (40 .. 300) and the x and y ranges.
class CPropGen : public platform::PropertyPage {
    Q_OBJECT

public:
    static constexpr int kHeight = 2110;
    static constexpr int kWidth = 2670;
    static constexpr int kXMax = 2710;
    static constexpr int kXMin = 2720;
    static constexpr int kYMax = 2750;
    static constexpr int kYMin = 2770;

    explicit CPropGen(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    unsigned int height = 0;
    unsigned int width = 0;
    float xMax = 0, xMin = 0;
    float yMax = 0, yMin = 0;
};

// "Palette": the range of a colour-rank table, its ranks (8 .. 250) and the value that means
// undefined.
class CPropPal : public platform::PropertyPage {
    Q_OBJECT

public:
    static constexpr int kMaximum = 1880;
    static constexpr int kMinimum = 1890;
    static constexpr int kRanks = 1900;
    static constexpr int kUndefined = 1910;

    explicit CPropPal(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    float maximum = 0;
    float minimum = 0;
    unsigned int ranks = 0;
    float undefined = 0;
};

// "Style": one check box, "Highquality"; the page exchanges nothing.
class CPropStyl : public platform::PropertyPage {
    Q_OBJECT

public:
    static constexpr int kHighQuality = 1420;

    explicit CPropStyl(QWidget* parent = nullptr);
};

/*
 * Connects the edit fields of the property pages to their public members. DoDataExchange lists the
 * fields of a page once, and each range check comes right after the transfer of its own field, so
 * it tests the value that was just exchanged.
 */
#include "app/prop_pages.h"

#include "resources/ids.h"

using platform::DataExchange;

CPPMap::CPPMap(QWidget* parent) : PropertyPage(ids::kPageMap, parent) {}

void CPPMap::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kSizeX, sizeX);
    DDV_MinMaxUInt(dx, sizeX, 10, 320);
    DDX_Text(dx, kSizeY, sizeY);
    DDV_MinMaxUInt(dx, sizeY, 10, 320);
    // The x and y limits pass without a range check, so the caller receives them as typed and has
    // to judge their order itself.
    DDX_Text(dx, kXMin, xMin);
    DDX_Text(dx, kXMax, xMax);
    DDX_Text(dx, kYMin, yMin);
    DDX_Text(dx, kYMax, yMax);
    DDX_Text(dx, kMarginX, marginX);
    DDV_MinMaxInt(dx, marginX, 0, 50);
    DDX_Text(dx, kMarginY, marginY);
    DDV_MinMaxInt(dx, marginY, 0, 50);
}

CPropGen::CPropGen(QWidget* parent) : PropertyPage(ids::kPageGen, parent) {}

void CPropGen::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kHeight, height);
    DDV_MinMaxUInt(dx, height, 40, 300);
    DDX_Text(dx, kWidth, width);
    DDV_MinMaxUInt(dx, width, 40, 300);
    DDX_Text(dx, kXMax, xMax);
    DDX_Text(dx, kXMin, xMin);
    DDX_Text(dx, kYMax, yMax);
    DDX_Text(dx, kYMin, yMin);
}

CPropPal::CPropPal(QWidget* parent) : PropertyPage(ids::kPagePal, parent) {}

void CPropPal::DoDataExchange(DataExchange& dx) {
    // Only the number of ranks is limited on this page; maximum, minimum and the undefined value
    // may be any float.
    DDX_Text(dx, kMaximum, maximum);
    DDX_Text(dx, kMinimum, minimum);
    DDX_Text(dx, kRanks, ranks);
    DDV_MinMaxUInt(dx, ranks, 8, 250);
    DDX_Text(dx, kUndefined, undefined);
}

CPropStyl::CPropStyl(QWidget* parent) : PropertyPage(ids::kPageStyl, parent) {}

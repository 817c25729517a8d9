#pragma once
// The "X-Ys graph" page of the waveform window: a plot view that draws a data table handed to it by
// the frame or by the data sheet, as an x-y plot, a polar plot or a rose diagram by the table's own
// plot type; or an elevation grid as a coloured image; or a drawing routine. A drag across an x-y
// plot sets a new range of its x column (the values shown in the status bar while moving, copied to
// the clipboard as text on release). The table is not owned.

#include "plot/image_kit.h"
#include "plot/ui/qz_view.h"
#include "plot/ui/table_graph.h"

class QZ_DemEx;
class QZ_MultiVarObj;
class QZ_Pal1C;

enum GraphKind { kGraphRoutine = -1, kGraphXY = 0, kGraphPolar = 1, kGraphRose = 2, kGraphImage = 8 };

class CGraphView : public QZ_View, public TableGraph {
    Q_OBJECT

public:
    // The pop-up's commands.
    static constexpr int kDrawPolar = 33850;
    static constexpr int kDrawXY = 33852;
    static constexpr int kProperty = 33853;
    static constexpr int kDrawRose = 33854;
    static constexpr int kFont = 35210;
    static constexpr int kExportPicture = 32771;
    static constexpr int kCopyGraphDib = 32772;
    static constexpr int kCopyGraphEmf = 32773;
    // A release closer than this to the left margin (page units) sets no range.
    static constexpr int kMinimumDrag = 300;

    CGraphView();
    ~CGraphView() override;

    // Draws the table from now on; an image or routine kind goes back to the x-y kind.
    void SetTable(QZ_MultiVarObj* table) override;
    QZ_MultiVarObj* GetTable() const { return m_table; }
    // The grid as an image coloured by the colour settings' hue ends and scale (240 and 20 degrees,
    // scale 3 without them); without a grid only a refresh.
    void ShowElevationImage(const QZ_DemEx* grid, const QZ_Pal1C* colors);
    void SetDrawRoutine(DrawCallback routine, void* data);
    int Kind() const { return m_kind; }
    const ImageDesc& Image() const { return m_image; }
    double ZoomStart() const { return m_zoomStart; }
    double ZoomEnd() const { return m_zoomEnd; }

    void OnInitialUpdate() override;
    // Only the graph's own bit acts (not hint 0).
    void OnUpdate(platform::View* sender, long hint) override;
    void Draw(platform::DC& dc) override;

    void OnGraphXY();
    void OnGraphPolar();
    void OnGraphRose();
    // The "Map" page of the page size and margins; OK applies them and updates the graph views.
    void OnGraphProperty();
    void OnFont();
    void OnExport();
    void OnCopyDib();
    void OnCopyEmf();

    ContextPopup GetContextPopup() const override;

protected:
    void OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnMouseMove(platform::Point p, Qt::MouseButtons buttons) override;
    void OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    // The property sheet, modally: 1 on OK. Tests answer it.
    virtual int RunPropertySheet(class CPPMap& page);

private:
    void SetKind(int kind, int plotType);
    void DrawImage(platform::DC& dc);
    // The x column under the mouse's conditions (an x-y table with an x column, not a grid table:
    // a column axis of three components, for the buttons one that holds values); null when they do
    // not hold.
    class QZ_Var1D* ZoomColumn(bool button) const;
    double ValueAt(const QZ_Var1D& column, int x) const;

    int m_kind = kGraphXY;
    QZ_MultiVarObj* m_table = nullptr;
    ImageDesc m_image;
    double m_zoomStart = 0.0;
    double m_zoomEnd = 0.0;
};

// The header grid, the data sheet and the X-Y graph in the waveform window, offscreen: the header
// sheets follow the record and the selection and take edits; a table shown by the frame or loaded
// from the sheet's corner menu fills the sheet and reaches the graph; the graph answers only its own
// hint, draws by the table's plot type, takes its page from the property sheet, and a drag sets the
// x range and copies it as text.
#include "app/graph_view.h"
#include "app/prop_pages.h"
#include "gui/modal_script.h"
#include "gui/wave_window_fixture.h"
#include "maps/dem_ex.h"
#include "platform/clipboard.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/resources.h"
#include "platform/qt/scroll_view.h"
#include "tables/multi_var.h"
#include "tables/ui/grid_data.h"
#include "tables/ui/grid_head.h"

#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>
#include <filesystem>

using namespace platform;
using wave_window::RampRecord;

namespace {

class DataSheetWindowTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        head_ = frame_->findChild<CGridHeadView*>();
        sheet_ = qobject_cast<CGridViewData*>(frame_->GetDataSheetView(0));
        graph_ = qobject_cast<CGraphView*>(frame_->GetGraphView(0));
        ASSERT_NE(head_, nullptr);
        ASSERT_NE(sheet_, nullptr);
        ASSERT_NE(graph_, nullptr);
    }
    CGridHead& Head() const { return head_->Grid(); }
    QZ_GridData& Sheet() const { return sheet_->Grid(); }
    // A cell of a header sheet, the shown sheet left as it was.
    std::string HeadText(int sheet, int col, int row) const {
        const int shown = Head().GetSheetNumber();
        Head().SetSheetNumber(sheet);
        std::string text = Head().QuickGetText(col, row);
        Head().SetSheetNumber(shown);
        return text;
    }
    // The graph page in front, painted.
    QImage Graph() {
        frame_->GetGraphView(1);
        graph_->resize(800, 600);
        return graph_->RenderBacking().copy();
    }
    QPoint At(int x) const { return graph_->LogicalToDevice(Point{x, -3000}); }
    QWidget* GraphPort() const { return graph_->ScrollArea()->viewport(); }

    RecordingClipboard clipboard_;
    ScopedClipboard scopedClipboard_{clipboard_};
    CGridHeadView* head_ = nullptr;
    CGridViewData* sheet_ = nullptr;
    CGraphView* graph_ = nullptr;
};

// A table of a ramp against its index, x-y plot type.
void Ramp(QZ_MultiVarObj& t, double slope) {
    t.Resize(3, 50);
    t.columnsInUse = 2;
    for (int c = 0; c < 2; ++c) {
        QZ_Var1D& v = t.GetVars()[c];
        v.count = 50;
        v.tag = c + 1;
        v.name = c == 0 ? "t" : "a";
        for (int i = 0; i < 50; ++i)
            t.GetData()[c][i] = c == 0 ? i : slope * i;
        v.SetRange(0, c == 0 ? 49 : 100);
    }
    t.plotType = 0;
}

} // namespace

TEST_F(DataSheetWindowTest, TheHeaderGridShowsTheRecordAndTheSelectedTraceAndTakesEdits) {
    Load(RampRecord(3));
    ASSERT_EQ(Head().GetNumberSheets(), 2);
    ASSERT_EQ(Head().GetTabs().size(), 2u);
    EXPECT_EQ(Head().GetTabs()[0].label, "File HD");
    EXPECT_EQ(Head().GetTabs()[1].label, "Trace HD");
    EXPECT_EQ(HeadText(0, 0, 0), "ID Code");
    EXPECT_EQ(HeadText(0, 0, 15), "Time(usec)");
    EXPECT_EQ(HeadText(0, 1, -1), "Valuse");
    EXPECT_EQ(HeadText(1, 0, 27), "TIME_BEGIN");
    EXPECT_EQ(HeadText(1, 0, 29), "Do..");
    EXPECT_EQ(HeadText(1, 1, 29), "-1.0");
    EXPECT_EQ(HeadText(1, 2, 29), "Amplitude correction!");
    EXPECT_EQ(Head().SheetAt(1).rows, 33);
    EXPECT_EQ(Head().SheetAt(0).rows, 21);

    // "*STACK" of trace 0 edited on "Trace HD", then trace 2 selected.
    Head().SetSheetNumber(1);
    const int count = doc_->GetWaveData()->GetModCount();
    Head().FinishEdit(1, 11, "9", false);
    EXPECT_EQ(doc_->GetWaveData()->GetTrace(0)->GetHeader().STACK, 9);
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count + 1);
    doc_->SelectTrace(2);
    doc_->UpdateAllViews(nullptr, kHintSelectionChanged);
    std::string other;
    doc_->GetWaveData()->GetTrace(2)->GetFieldText(11, other);
    EXPECT_EQ(Head().QuickGetText(1, 11), other);
    EXPECT_NE(other, "9");
    EXPECT_EQ(doc_->GetWaveData()->GetTrace(0)->GetHeader().STACK, 9);

    // The correction "-1.0" inverts the selected trace; 1.0 changes and counts nothing.
    const float sample = doc_->GetWaveData()->GetTrace(2)->GetSample(7);
    Head().NotifyCellType(0, CGridHead::kCorrectionRow, kGridButtonUp);
    EXPECT_EQ(doc_->GetWaveData()->GetTrace(2)->GetSample(7), -sample);
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count + 2);
    Head().QuickSetText(1, CGridHead::kCorrectionRow, "1.0");
    Head().NotifyCellType(0, CGridHead::kCorrectionRow, kGridButtonUp);
    Head().NotifyCellType(0, CGridHead::kCorrectionRow, kGridButtonDown);
    EXPECT_EQ(doc_->GetWaveData()->GetTrace(2)->GetSample(7), -sample);
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count + 2);

    // "File HD": a record-header field.
    Head().SetSheetNumber(0);
    Head().FinishEdit(1, 8, "a comment", false);
    std::string comment;
    doc_->GetWaveData()->GetFileFieldText(8, comment);
    EXPECT_EQ(comment, "a comment");
    // A value shown as "-" cannot be edited.
    Head().SetRow(18, "x", "-", " ");
    EXPECT_EQ(Head().OnEditStart(1, 18), 0);
    EXPECT_EQ(Head().OnEditStart(1, 8), 1);
}

TEST_F(DataSheetWindowTest, AHintOfBothHeaderBitsRefreshesOnlyTheShownSheet) {
    Load(RampRecord(2));
    QZ_WaveData& wave = *doc_->GetWaveData();
    wave.SetFileFieldText(8, "first");
    wave.GetTrace(0)->SetFieldText(11, "5");
    Head().SetSheetNumber(0);
    doc_->UpdateAllViews(nullptr, kHintTraceHeader | kHintFileHeader);
    EXPECT_EQ(HeadText(0, 1, 8), "first");
    EXPECT_NE(HeadText(1, 1, 11), "5");
    Head().SetSheetNumber(1);
    wave.SetFileFieldText(8, "second");
    doc_->UpdateAllViews(nullptr, kHintTraceHeader | kHintFileHeader);
    EXPECT_EQ(HeadText(1, 1, 11), "5");
    EXPECT_EQ(HeadText(0, 1, 8), "first");
    // A record without traces leaves the sheets as they were; an edit there changes nothing.
    doc_->SetWaveData(std::make_unique<QZ_WaveData>());
    doc_->UpdateAllViews(nullptr, 0);
    EXPECT_EQ(HeadText(1, 1, 11), "5");
    const int count = doc_->GetWaveData()->GetModCount();
    Head().FinishEdit(1, 11, "8", false);
    Head().NotifyCellType(0, CGridHead::kCorrectionRow, kGridButtonUp);
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count);
}

TEST_F(DataSheetWindowTest, ShowDataTableFillsTheSheetAndTheGraphWithTheGraphInFront) {
    QZ_MultiVarObj* table = doc_->GetMultiVar();
    ASSERT_NE(table, nullptr);
    Ramp(*table, 2.0);
    frame_->ShowDataTable();
    EXPECT_EQ(Sheet().MainTable(), table);
    EXPECT_EQ(Sheet().GraphView(), graph_);
    EXPECT_EQ(graph_->GetTable(), table);
    EXPECT_EQ(frame_->LowerLeftTabs()->currentIndex(), 1);
    EXPECT_EQ(frame_->MainTabs()->currentIndex(), 5);
    EXPECT_EQ(Sheet().QuickGetText(1, 0), "a");
    EXPECT_EQ(Sheet().QuickGetText(1, 6), "4");
    // What the graph draws is the table: a flat copy draws another picture.
    const QImage ramp = Graph();
    Ramp(*table, 0.0);
    graph_->SetTable(table);
    EXPECT_NE(Graph(), ramp);
}

TEST_F(DataSheetWindowTest, LoadPs0FromTheCornerMenuFillsTheSheetAndHandsTheTableToTheGraph) {
    // A fresh window: the sheet holds the document's empty table, and its corner menu loads into it.
    dialogs_.QueueFile(kelmu_test::DataPath("psdata", "spectrum.ps0"));
    ASSERT_EQ(Sheet().OnMenuStart(-1, -1, kGridSectionCorner), 1);
    Sheet().OnMenuCommand(-1, -1, kGridSectionCorner, QZ_GridData::kLoad);
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Load PS0 file");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "(*.ps0;*.txt)|*.ps0;*.txt||");
    QZ_MultiVarObj* table = doc_->GetMultiVar();
    EXPECT_EQ(table->GetCount(), 4);
    EXPECT_EQ(Sheet().QuickGetText(0, 0), "Freq");
    EXPECT_EQ(Sheet().QuickGetText(0, 1), "Hz");
    EXPECT_EQ(Sheet().QuickGetText(0, -1), "X:1");
    EXPECT_EQ(Sheet().QuickGetText(1, -1), "Y:1");
    EXPECT_EQ(Sheet().QuickGetText(0, 4), "0.9766");
    EXPECT_EQ(Sheet().FilledRows(0), 4 + 6);
    EXPECT_EQ(graph_->GetTable(), table);
    // A cancelled dialog leaves everything.
    dialogs_.QueueCancel();
    EXPECT_FALSE(Sheet().LoadTable());
    EXPECT_EQ(table->GetCount(), 4);
}

TEST_F(DataSheetWindowTest, TheGraphAnswersOnlyItsOwnHintAndDrawsByTheTablesPlotType) {
    QZ_MultiVarObj* table = doc_->GetMultiVar();
    Ramp(*table, 2.0);
    graph_->SetTable(table);
    const QImage before = Graph();
    Ramp(*table, -1.0);
    doc_->UpdateAllViews(nullptr, 0);
    EXPECT_EQ(Graph(), before);
    doc_->UpdateAllViews(nullptr, kHintGraph);
    const QImage after = Graph();
    EXPECT_NE(after, before);

    // "Draw V-ang" without a table changes the kind and draws nothing.
    CGraphView alone;
    alone.resize(800, 600);
    alone.show();
    alone.OnInitialUpdate();
    const QImage blank = alone.RenderBacking().copy();
    alone.OnGraphRose();
    EXPECT_EQ(alone.Kind(), kGraphRose);
    EXPECT_EQ(alone.RenderBacking(), blank);
    // The polar table attached then draws as a polar plot, as it does on the polar kind.
    table->plotType = 1;
    alone.SetTable(table);
    EXPECT_EQ(alone.Kind(), kGraphRose);
    const QImage polar = alone.RenderBacking().copy();
    EXPECT_NE(polar, blank);
    alone.OnGraphPolar();
    EXPECT_EQ(table->plotType, 1);
    EXPECT_EQ(alone.RenderBacking(), polar);
    alone.OnGraphXY();
    EXPECT_EQ(table->plotType, 0);
    EXPECT_NE(alone.RenderBacking(), polar);
    // The pop-up "Graph": the current kind's item is checked and disabled, the copies bound.
    graph_->OnGraphPolar();
    std::unique_ptr<QMenu> menu = graph_->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled.push_back(action->text().toStdString());
    EXPECT_EQ(enabled, (std::vector<std::string>{"Draw V-ang", "Draw YY-X plot", "Property", "Copy graph as DIB",
                                                 "Copy graph as EMF", "Export Picture..."}));
    // The plot commands set the table's type; a routine or image kind goes back to x-y.
    graph_->OnGraphRose();
    EXPECT_EQ(table->plotType, 2);
    graph_->SetDrawRoutine(nullptr, nullptr);
    EXPECT_EQ(graph_->Kind(), kGraphRoutine);
    graph_->SetTable(table);
    EXPECT_EQ(graph_->Kind(), kGraphXY);
}

TEST_F(DataSheetWindowTest, PropertySetsPageAndMarginsAndRefusesATooSmallSize) {
    EXPECT_EQ(graph_->m_page.cx, 10000);
    EXPECT_EQ(graph_->m_marginY, -1500);
    AnswerNextModal([&](QDialog& dialog) {
        auto* page = dialog.findChild<CPPMap*>();
        ASSERT_NE(page, nullptr);
        auto* sizeX = qobject_cast<QLineEdit*>(page->Item(CPPMap::kSizeX));
        EXPECT_EQ(sizeX->text(), "100");
        EXPECT_EQ(qobject_cast<QLineEdit*>(page->Item(CPPMap::kMarginY))->text(), "15");
        TypeInto(sizeX, "5");
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("item1")), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        TypeInto(sizeX, "120");
        TypeInto(page->Item(CPPMap::kSizeY), "80");
        TypeInto(page->Item(CPPMap::kMarginX), "10");
        TypeInto(page->Item(CPPMap::kMarginY), "25");
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("item1")), Qt::LeftButton);
    });
    graph_->OnGraphProperty();
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"Please enter an integer between 10 and 320."}));
    EXPECT_EQ(graph_->m_page.cx, 12000);
    EXPECT_EQ(graph_->m_page.cy, 8000);
    EXPECT_EQ(graph_->m_marginX, 1000);
    EXPECT_EQ(graph_->m_marginY, -2500);
}

TEST_F(DataSheetWindowTest, ADragSetsTheXRangeAndCopiesIt) {
    QZ_MultiVarObj* table = doc_->GetMultiVar();
    Ramp(*table, 2.0);
    frame_->ShowDataTable();
    Graph();
    QZ_Var1D& x = table->GetVars()[0];
    // Right to left: a reversed axis.
    QTest::mousePress(GraphPort(), Qt::LeftButton, {}, At(2000 + 7000));
    QTest::mouseMove(GraphPort(), At(2000 + 5000));
    EXPECT_NEAR(std::stod(Pane(0)), 24.5, 0.2);
    EXPECT_EQ(Pane(0).size(), std::string("24.50000000").size());
    QTest::mouseRelease(GraphPort(), Qt::LeftButton, {}, At(2000 + 2000));
    EXPECT_NEAR(x.min, 0.7 * 49, 0.2);
    EXPECT_NEAR(x.max, 0.2 * 49, 0.2);
    EXPECT_GT(x.min, x.max);
    char expected[96];
    std::snprintf(expected, sizeof expected, "%.4f\n%.4f", graph_->ZoomStart(), graph_->ZoomEnd());
    ASSERT_FALSE(clipboard_.History().empty());
    EXPECT_EQ(clipboard_.Current().text, expected);
    EXPECT_EQ(graph_->ZoomStart(), x.min);

    // A click keeps the range (an empty axis would not scale); so does a release 2 mm right of the
    // margin, while moving still shows the values.
    Graph();
    const double min = x.min;
    const double max = x.max;
    const std::size_t copies = clipboard_.History().size();
    QTest::mouseClick(GraphPort(), Qt::LeftButton, {}, At(2000 + 4000));
    QTest::mousePress(GraphPort(), Qt::LeftButton, {}, At(2000 + 6000));
    QTest::mouseMove(GraphPort(), At(2000 + 3000));
    EXPECT_FALSE(Pane(0).empty());
    QTest::mouseRelease(GraphPort(), Qt::LeftButton, {}, At(2000 + 200));
    EXPECT_EQ(x.min, min);
    EXPECT_EQ(x.max, max);
    EXPECT_EQ(clipboard_.History().size(), copies);
}

TEST_F(DataSheetWindowTest, AnElevationGridShowsAsAnImageOfItsThirdPage) {
    QZ_DemEx grid;
    ASSERT_EQ(grid.CreateGrid(0, 1, 40, 0, 1, 30, 0, 100, 3, "Terrain", "--"), 1);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 30; ++y)
            grid.GetPage(2)[x][y] = static_cast<float>(x * 2 + y);
    grid.GetHeader()->Zmin = 0;
    grid.GetHeader()->Zmax = 110;
    const QImage blank = Graph();
    graph_->ShowElevationImage(&grid, nullptr);
    EXPECT_EQ(graph_->Kind(), kGraphImage);
    EXPECT_EQ(graph_->Image().Width(), 40);
    EXPECT_EQ(graph_->Image().Height(), 30);
    EXPECT_NE(Graph(), blank);
    // A table brings the plot back; no grid leaves the kind and frees the image.
    QZ_MultiVarObj* table = doc_->GetMultiVar();
    Ramp(*table, 1.0);
    graph_->SetTable(table);
    EXPECT_EQ(graph_->Kind(), kGraphXY);
    graph_->ShowElevationImage(nullptr, nullptr);
    EXPECT_FALSE(graph_->Image().IsAllocated());
    EXPECT_EQ(graph_->Kind(), kGraphXY);
}

TEST_F(DataSheetWindowTest, TheHeaderPanePrintsItsShownSheet) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/gs")) << "ghostscript (tools/setup.sh) reads the printed text";
    Load(RampRecord(2));
    kelmu_test::TempFolder folder;
    QPrinter& printer = SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "head.pdf"));
    head_->OnFilePrintDirect();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    EXPECT_GE(head_->PrintedPages(), 1);
    EXPECT_FALSE(head_->IsPrinting());
    std::string text;
    ASSERT_EQ(kelmu_test::RunProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-",
                                      folder / "head.pdf"},
                                     &text, nullptr),
              0);
    for (const char* expected : {"Valuse", "Code", "Time(usec)", "Time(sec)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

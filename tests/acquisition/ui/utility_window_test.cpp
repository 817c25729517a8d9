// The utility panel in the waveform window of the program, offscreen, driven with the mouse: its
// buttons act when the mouse is released over them, and "MetaData.." opens "Trace information".
#include "acquisition/ui/grid_uti_view.h"
#include "gui/modal_script.h"
#include "gui/wave_window_fixture.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/scroll_view.h"
#include "tables/ui/station_grid.h"

#include <QPrinter>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>

namespace {

using namespace wave_window;

class UtilityWindowTest : public WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        pane_ = qobject_cast<CGridUtiView*>(frame_->LowerLeftTabs()->widget(0));
        ASSERT_NE(pane_, nullptr);
        frame_->GetUtilityGrid(1);
        // A left column wide enough for the sheets' first columns.
        frame_->MainSplitter()->setSizes({700, 700});
        QTest::qWait(20);
    }
    // The viewport that shows the cell and the cell's centre in it.
    QWidget* At(int col, int row, QPoint* centre) {
        QRect r;
        QTableView* t = pane_->GridWindow()->TableFor(col, row, &r);
        EXPECT_NE(t, nullptr);
        *centre = r.center();
        return t ? t->viewport() : nullptr;
    }
    void ShowSheet(int sheet) {
        QTabBar* tabs = pane_->GridWindow()->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(sheet).center());
        ASSERT_EQ(pane_->GetGrid()->GetSheetNumber(), sheet);
    }
    CGridUtiView* pane_ = nullptr;
};

} // namespace

TEST_F(UtilityWindowTest, TheGridFillsThePaneAndIsBuiltFromTheOpenedRecord) {
    EXPECT_EQ(pane_->GridWindow()->Id(), 1234);
    EXPECT_EQ(pane_->GridWindow()->geometry(), pane_->rect());
    CGridUtility& grid = *pane_->GetGrid();
    grid.SetSheetNumber(0);
    EXPECT_EQ(grid.QuickGetText(2, 2), std::to_string(Display().sampleCount));
    // Loading another record leaves the sheets as they were built.
    Load(RampRecord(4));
    EXPECT_NE(grid.QuickGetText(2, 2), std::to_string(Display().sampleCount));
}

TEST_F(UtilityWindowTest, AButtonOnEachSheetActsOnlyWhenTheMouseIsReleasedOverIt) {
    // ">>.." of "Opt, A/D".
    Load(RampRecord(2));
    doc_->GetDisplay()->sampleCount = 100;
    QPoint p;
    QWidget* w = At(2, 3, &p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    EXPECT_EQ(Display().firstSample, 0);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    EXPECT_EQ(Display().firstSample, 100);

    // "Envelope.." of "Utl".
    ShowSheet(1);
    const float before = doc_->GetTrace(0)->GetSamples()[10];
    w = At(0, 2, &p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    EXPECT_EQ(doc_->GetTrace(0)->GetSamples()[10], before);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    std::string note;
    doc_->GetTrace(0)->GetFieldText(0, note);
    EXPECT_NE(note.find("Envelope"), std::string::npos) << note;
}

TEST_F(UtilityWindowTest, MetaDataOpensTraceInformationModallyWithItsThreeSheets) {
    const int count = doc_->GetWaveData()->GetModCount();
    bool seen = false;
    AnswerNextModal([&](QDialog& dialog) {
        auto* station = qobject_cast<CDlgStation*>(&dialog);
        ASSERT_NE(station, nullptr);
        seen = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Trace information"));
        EXPECT_EQ(station->GridWindow()->Id(), 123);
        EXPECT_EQ(station->GridWindow()->TabBar()->count(), 3);
        EXPECT_EQ(station->GetGrid().GetNumberRows(), doc_->GetTraceCount());
        dialog.reject();
    });
    QPoint p;
    QWidget* w = At(1, 10, &p);
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
    EXPECT_TRUE(seen);
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count + 1);
}

TEST_F(UtilityWindowTest, PrintingPrintsTheShownSheet) {
    kelmu_test::TempFolder folder;
    QPrinter& printer = platform::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "panel.pdf"));
    ShowSheet(1);
    EXPECT_TRUE(pane_->OnCommand(ids::kFilePrintDirect));
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    std::string text;
    ASSERT_EQ(kelmu_test::RunProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                      "-sOutputFile=-", folder / "panel.pdf"},
                                     &text, nullptr),
              0);
    for (const char* expected : {"Envelope..", "spectrum", "analysing", "Refresh..."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

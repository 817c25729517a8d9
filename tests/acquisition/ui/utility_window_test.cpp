// The utility panel in the waveform window of the program, offscreen, driven with the mouse: its
// buttons act when the mouse is released over them, "MetaData.." opens "Trace information", and the
// "Utl" sheet brings the help, spectrum and wavelet pages of its window to the front.
#include "acquisition/ui/grid_uti_view.h"
#include "gui/modal_script.h"
#include "gui/wave_window_fixture.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/scroll_view.h"
#include "plot/ui/html_view.h"
#include "session/record_session.h"
#include "tables/ui/station_grid.h"

#include <QPrinter>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>

#include <filesystem>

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
    // The viewport that shows the cell (scrolled into view) and the cell's centre in it.
    QWidget* At(int col, int row, QPoint* centre) {
        QRect r;
        QTableView* t = pane_->GridWindow()->TableFor(col, row, &r);
        EXPECT_NE(t, nullptr);
        if (!t)
            return nullptr;
        t->scrollTo(t->model()->index(row + 1, col + 1));
        *centre = t->visualRect(t->model()->index(row + 1, col + 1)).center();
        return t->viewport();
    }
    void Click(int col, int row) {
        QPoint p;
        if (QWidget* w = At(col, row, &p))
            QTest::mouseClick(w, Qt::LeftButton, {}, p);
    }
    void ShowSheet(int sheet) {
        QTabBar* tabs = pane_->GridWindow()->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(sheet).center());
        ASSERT_EQ(pane_->GetGrid()->GetSheetNumber(), sheet);
    }
    // A second window on a file of the program's own, its panel in pane_; its frame.
    CWaveFrame* OpenAnother(const std::string& path) {
        dialogs_.QueueFile(path);
        EXPECT_TRUE(app_->ExecuteCommand(ids::kFileOpen));
        auto* frame = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
        EXPECT_NE(frame, nullptr);
        EXPECT_NE(frame, frame_);
        if (!frame || frame == frame_)
            return nullptr;
        pane_ = qobject_cast<CGridUtiView*>(frame->LowerLeftTabs()->widget(0));
        EXPECT_NE(pane_, nullptr);
        frame->MainSplitter()->setSizes({700, 700});
        QTest::qWait(20);
        return frame;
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

TEST_F(UtilityWindowTest, TheUtlSheetShowsItsPagesInTheWindowAndTheirHints) {
    // A local help base, found by the window opened after it is set.
    kelmu_test::TempFolder folder;
    const std::string docs = folder / "ZurAzad_Parnu/ZurAzad_Doc/";
    std::filesystem::create_directories(docs + "Nus_Seismogram");
    kelmu_test::WriteText(docs + "Nus_Seismogram/Kelmu.htm",
                          "<html><body><p>Utilities</p><a name=\"util_022\">Row 22</a></body></html>");
    app_->SetHelpFilePath(folder / "ZurAzad_Parnu/kelmu.hlp");
    CWaveFrame* frame = OpenAnother(kelmu_test::DataPath("seg2", "20130107_103041000.CET.3c.cont.0.seg2"));
    ASSERT_NE(frame, nullptr);
    CKelmuDoc* doc = dynamic_cast<CKelmuDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    AttachingFrame attaching;
    auto* recorder = new HintRecorder;
    recorder->setParent(&attaching);
    attaching.Attach(doc, recorder);
    ShowSheet(1);

    // The "?" of row 22 shows the row's page in "?".
    Click(-1, 22);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 3);
    QTextBrowser* browser = frame->GetHtmlHelpView(0)->Browser();
    EXPECT_EQ(browser->source().toLocalFile().toStdString(), docs + "Nus_Seismogram/Kelmu.htm");
    EXPECT_EQ(browser->source().fragment(), QStringLiteral("util_022"));

    // "Refresh..." of row 25 shows "PS"; "Do..." of row 43 computes the wavelets and shows "WVLT".
    Click(2, 25);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 1);
    EXPECT_EQ(recorder->hints, std::vector<long>{0x4002});
    recorder->hints.clear();
    Click(1, 43);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 2);
    EXPECT_EQ(recorder->hints, std::vector<long>{0x400});
    EXPECT_NE(doc->Session().GetWavelet(), nullptr);
}

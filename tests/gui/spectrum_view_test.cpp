// The "PS" and "WVLT" pages in the waveform window: the filter design dialog and its route, the
// filtering hint, the AR spectra of all traces as a new document and the wavelet save's state.
#include "app/dlg_fft.h"
#include "app/spectrum_view.h"
#include "app/wlt_view.h"
#include "formats/registry.h"
#include "resources/view_commands.h"
#include "wave/butterworth.h"
#include "wave/wavelet.h"
#include "wave_window_fixture.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <cmath>

namespace {

using namespace wave_window;

TEST(DlgFftTest, TheEditsShownFollowTheFilterType) {
    // The type of a row is both its index in the list and the value the dialog must store for it;
    // the four flags say which edits are to be visible then.
    struct Case {
        int type;
        bool fP, fL, fH, fS;
    };
    const Case cases[] = {
        {0, false, false, true, true}, // Low-Pass
        {1, true, true, false, false}, // High-Pass
        {2, false, true, true, true},  // Band-Pass
        {3, false, true, true, true},  // Band-Stop
    };
    CDlgFft dialog;
    // Qt reports a child widget as visible only while its ancestors are shown, so without this
    // call the flags that are true could not be met.
    dialog.Show();
    auto* list = qobject_cast<QComboBox*>(dialog.Item(CDlgFft::kType));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    for (const Case& c : cases) {
        list->setCurrentIndex(c.type);
        EXPECT_EQ(dialog.values.type, c.type);
        EXPECT_EQ(dialog.Item(CDlgFft::kFP)->isVisible(), c.fP) << c.type;
        EXPECT_EQ(dialog.Item(CDlgFft::kFL)->isVisible(), c.fL) << c.type;
        EXPECT_EQ(dialog.Item(CDlgFft::kFH)->isVisible(), c.fH) << c.type;
        EXPECT_EQ(dialog.Item(CDlgFft::kFS)->isVisible(), c.fS) << c.type;
    }
}

// A record of traces 0.01 s apart: a low sine with a high one on top.
std::unique_ptr<QZ_WaveData> TwoToneRecord(int traces) {
    std::unique_ptr<QZ_WaveData> d = RampRecord(traces);
    for (int k = 0; k < traces; ++k) {
        // At 0.01 s sampling the low tone of trace 0 is 0.05 rad per sample, about 0.8 Hz, and
        // trace 4 reaches about 4 Hz. The high tone of 2.5 rad per sample is near 40 Hz in every
        // trace, still below the Nyquist frequency of 50 Hz.
        QZ_WaveTrace* t = d->GetTrace(k);
        for (int i = 0; i < t->GetSampleCount(); ++i)
            t->GetSamples()[i] = static_cast<float>(300.0 * std::sin(0.05 * i * (k + 1)) + 80.0 * std::sin(2.5 * i));
        // The samples were written through a plain pointer, so the range has to be renewed after
        // the loop, not before it.
        t->UpdateRange(false);
    }
    return d;
}

class SpectrumViewTest : public WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        // The casts tie the tests to the tab order: 1 is the spectrum page and 2 the wavelet page.
        // If it changes, the assertions fail, and gtest then skips the test body, so the tests use
        // both pointers unchecked.
        spectrum_ = qobject_cast<CSpectrumView*>(frame_->MainTabs()->widget(1));
        wavelet_ = qobject_cast<CWLTView*>(frame_->MainTabs()->widget(2));
        ASSERT_NE(spectrum_, nullptr);
        ASSERT_NE(wavelet_, nullptr);
    }
    // The route is fetched anew on each call, so the answer belongs to the moment of the call and
    // must be asked for again after the page or the document changes.
    CmdUI State(int id) {
        CmdUI ui(id);
        RouteUpdate(app_->Route(), ui);
        return ui;
    }
    // Dereferences m_filterDialog without a check, so a test has to run kFilterDialog and assert
    // the dialog before calling this.
    QPushButton* Filt() const {
        return qobject_cast<QPushButton*>(spectrum_->m_filterDialog->Item(CDlgFft::kFilt));
    }
    CSpectrumView* spectrum_ = nullptr;
    CWLTView* wavelet_ = nullptr;
    // Declared before recorderFrame_, which is handed its address, so it is destroyed after that
    // frame.
    HintRecorder recorder_;
    AttachingFrame recorderFrame_;
};

TEST_F(SpectrumViewTest, FiltDesignsThroughTheActivePageOnly) {
    Load(TwoToneRecord(2));
    frame_->ShowMainTab(1);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFilterDialog));
    ASSERT_TRUE(spectrum_->m_filterDialog);
    // Presets from the Nyquist frequency of 0.01 s sampling.
    const FftDialogValues& v = spectrum_->m_filterDialog->values;
    // The Nyquist frequency is 1 / (2 * 0.01) = 50 Hz, and the three presets are 0.1, 0.5 and 0.6
    // of it.
    EXPECT_FLOAT_EQ(v.fL, 5.0f);
    EXPECT_FLOAT_EQ(v.fH, 25.0f);
    EXPECT_FLOAT_EQ(v.fS, 30.0f);
    EXPECT_TRUE(spectrum_->m_filterDialog->isVisible());

    // The dialog stays open while the page changes. This click must come before the one that
    // succeeds, because the check needs a filter that has no response yet.
    frame_->ShowMainTab(0);
    Filt()->click();
    EXPECT_EQ(doc_->GetFilter()->GetResponse(), nullptr) << "the Wave page answers no FILT";

    frame_->ShowMainTab(1);
    // Taken after the page is back in front and before the click, so that the response is what
    // sets the two images apart.
    const QImage before = spectrum_->grab().toImage();
    Filt()->click();
    QTest::qWait(20);
    EXPECT_NE(doc_->GetFilter()->GetResponse(), nullptr);
    EXPECT_NE(spectrum_->grab().toImage(), before) << "the response is drawn";

    // Filtering tells the views with hint 11.
    recorderFrame_.Attach(doc_, &recorder_);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFiltering));
    // The recorder was attached just before the command, so the earlier steps leave no hints in
    // it. Comparing the whole list also fails on a second hint.
    EXPECT_EQ(recorder_.hints, std::vector<long>{11});
}

TEST_F(SpectrumViewTest, ArSpectraOfAllTracesOpenAsANewDocument) {
    Load(TwoToneRecord(5));
    frame_->ShowMainTab(1);
    // A save that fails opens nothing.
    dialogs_.QueueFile(kelmu_test::TempPath("no-such-folder") + "/ar_all.sg2");
    // The command counts as executed even though its save fails; the failure shows only in the
    // active frame staying the same.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kArSpectraAllTraces));
    EXPECT_EQ(app_->MainWindow()->ActiveChildFrame(), frame_);

    const std::string path = kelmu_test::TempPath("ar_all.sg2");
    dialogs_.QueueFile(path);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kArSpectraAllTraces));
    auto* opened = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, frame_);
    auto* doc = dynamic_cast<CKelmuDoc*>(qobject_cast<platform::View*>(opened->MainTabs()->widget(0))->GetDocument());
    ASSERT_NE(doc, nullptr);
    // Asserted, not just expected, because the loop below indexes five traces.
    ASSERT_EQ(doc->GetTraceCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc->GetTrace(i)->GetSampleCount(), 1000);
        EXPECT_NEAR(doc->GetTrace(i)->GetSampleInterval(), 0.0005, 1e-9);
        EXPECT_NEAR(doc->GetTrace(i)->GetDescale(), 0.001, 1e-9);
    }
    EXPECT_STREQ(doc->GetFileHeader()->COMMENTS, "Power Spectrum (AR model)");
    EXPECT_STREQ(doc->GetFileHeader()->WAVEUNITS, "log10");
}

// Pixels of the page that are not white.
int Inked(QWidget* view) {
    const QImage img = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A grey level below 200 counts as ink, so very light greys pass for white.
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            inked += qGray(img.pixel(x, y)) < 200;
    return inked;
}

TEST_F(SpectrumViewTest, WaveletPageDrawsTheScalogramAndSavesItOnlyWithAResult) {
    Load(TwoToneRecord(1));
    frame_->ShowMainTab(2);
    QTest::qWait(20);
    EXPECT_FALSE(State(ids::kSaveWaveletSeg2).Enabled());
    // Without a transform only the frame of the page shows (its scroll bars).
    const int blank = Inked(wavelet_);
    doc_->GetDisplay()->sampleCount = 256;
    doc_->ComputeWavelet();
    // The views are told by hand after the transform, and the wait lets queued events run before
    // the page is grabbed again.
    doc_->UpdateViews(kHintWavelet);
    QTest::qWait(20);
    EXPECT_TRUE(State(ids::kSaveWaveletSeg2).Enabled());
    // The margin of 5000 pixels over the blank page keeps small changes in the scroll bars from
    // passing for a scalogram.
    EXPECT_GT(Inked(wavelet_), blank + 5000);
    wavelet_->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/wlt_page.png"));
    const std::string path = kelmu_test::TempPath("wlt.sg2");
    dialogs_.QueueFile(path);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kSaveWaveletSeg2));
    OpenedRecord back = OpenRecordFile(path);
    ASSERT_TRUE(back.record);
    const QZ_Wavelet* w = doc_->GetWavelet();
    // The file holds one trace per column of the result; lastColumn is exclusive, so the
    // difference needs no + 1.
    EXPECT_EQ(back.record->GetTraceCount(), w->lastColumn - w->firstColumn);
}

} // namespace

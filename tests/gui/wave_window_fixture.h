#pragma once
// The waveform window of the real program, offscreen: the application opens the SAC fixture, and the
// test puts records of its own into the document.
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "app/waves_view.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "resources/ids.h"
#include "support/record_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wave_window {

using namespace platform;

using kelmu_test::RampRecord;

// A view of the document that keeps the hints it is sent.
class HintRecorder : public View {
public:
    void OnUpdate(View*, long hint) override { hints.push_back(hint); }
    std::vector<long> hints;
};

// A frame of the test's own that joins a view to a document.
class AttachingFrame : public ChildFrame {
public:
    void Attach(Document* doc, View* view) { AttachView(doc, view); }
};

class WaveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(20);
        dialogs_.QueueFile(kelmu_test::DataPath("sac", "test.sac"));
        ASSERT_TRUE(app_->ExecuteCommand(ids::kFileOpen));
        dialogs_.Clear();
        frame_ = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
        ASSERT_NE(frame_, nullptr);
        view_ = dynamic_cast<CWavesView*>(frame_->MainTabs()->widget(0));
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    // The record in the document's place, shown from its reset display and painted once.
    void Load(std::unique_ptr<QZ_WaveData> record) {
        doc_->SetWaveData(std::move(record));
        doc_->ResetView();
        doc_->UpdateAllViews(nullptr, 0);
        view_->RenderBacking();
    }
    // The same at 60 units (2.3 pixels) per sample, so that every sample has a pixel of its own, the
    // shown window samples first .. first + count - 1 (count 0: as the reset chose).
    void LoadFine(std::unique_ptr<QZ_WaveData> record, std::int64_t first = 0, std::int64_t count = 0) {
        doc_->SetWaveData(std::move(record));
        doc_->ResetView();
        WaveDisplay* d = doc_->GetDisplay();
        d->timeScale = 60.0f;
        d->firstSample = first;
        if (count > 0)
            d->sampleCount = count;
        doc_->UpdateAllViews(nullptr, 0);
        view_->RenderBacking();
    }
    QWidget* Viewport() const { return view_->ScrollArea()->viewport(); }
    const WaveDisplay& Display() const { return *doc_->GetDisplay(); }
    MainFrame& Main() const { return *app_->MainWindow(); }
    std::string Pane(int i) const { return Main().PaneText(i); }

    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    std::unique_ptr<CKelmuApp> app_;
    CWaveFrame* frame_ = nullptr;
    CWavesView* view_ = nullptr;
    CKelmuDoc* doc_ = nullptr;
};

} // namespace wave_window

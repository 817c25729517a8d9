// The waveform view's commands that ask through a dialog first, driven as a user fills the dialog:
// Add Trace, Remove Traces, automatic marking with its options, the shooting-run renaming and the
// palette and style properties.
#include "wave_window_fixture.h"

#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "app/prop_pages.h"
#include "app/waves_view.h"
#include "core/paths.h"
#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "modal_script.h"
#include "platform/command.h"
#include "platform/qt/resources.h"
#include "platform/qt/grid_ctrl.h"
#include "plot/rank_table.h"
#include "resources/view_commands.h"
#include "tables/ui/dlg_pars.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using wave_window::AttachingFrame;
using wave_window::HintRecorder;
using wave_window::RampRecord;

namespace {

// The cast gives null unless the control with this id is a push button, so callers pass only ids
// of buttons such as OK and Cancel.
QPushButton* Button(QWidget& host, int id) {
    return qobject_cast<QPushButton*>(DialogItem(host, id));
}

// The buttons of a property sheet are found by object name, built as "item" followed by the
// decimal id; an id of 12 would look for "item12". findChild searches nested children too and
// gives null when none matches.
QPushButton* SheetButton(QWidget& sheet, int id) {
    return sheet.findChild<QPushButton*>(QStringLiteral("item%1").arg(id));
}

// Attaches a second frame with a recorder to the document under test, so that a test can check
// which update hints a command sends as well as what it changes. A test loads a record, scripts
// the answer to the coming dialog, clears the hints, runs the command and then compares the
// document with the hints.
class WavesDialogCommandsTest : public wave_window::WaveWindowTest {
protected:
    // The base set-up comes first because Attach needs doc_.
    void SetUp() override {
        WaveWindowTest::SetUp();
        recorderFrame_ = new AttachingFrame;
        recorderFrame_->Attach(doc_, &recorder_);
    }
    // Undoes SetUp in reverse order: the extra frame goes while the base fixture still stands. The
    // recorder is a plain member, so it outlives the frame it was attached to.
    void TearDown() override {
        delete recorderFrame_;
        WaveWindowTest::TearDown();
    }
    bool Run(int id) { return app_->ExecuteCommand(id); }
    // Returned by reference so that tests can empty the list just before a command; hints from
    // loading and selecting would otherwise be counted with those of the command.
    std::vector<long>& Hints() { return recorder_.hints; }

    HintRecorder recorder_;
    AttachingFrame* recorderFrame_ = nullptr;
};

} // namespace

TEST_F(WavesDialogCommandsTest, AddTraceOpensPresetAndAddsTheCombinedTrace) {
    Load(RampRecord(3));
    doc_->SelectTrace(1);
    std::string trace1, trace2, factor;
    // The answer is scripted before the command because Run does not return until the dialog has
    // closed. The preset texts are copied out before OK is clicked, and the captured locals stay
    // alive through the Run call below.
    AnswerNextModal([&](QDialog& dialog) {
        trace1 = qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgAddTrc::kTrace1))->text().toStdString();
        trace2 = qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgAddTrc::kTrace2))->text().toStdString();
        factor = qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgAddTrc::kFactor))->text().toStdString();
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    Hints().clear();
    ASSERT_TRUE(Run(ids::kAddTrace));
    EXPECT_EQ(trace1, "1");
    EXPECT_EQ(trace2, "2");
    // Compared as a number, so the text may be "1" as well as "1.00".
    EXPECT_EQ(std::stof(factor), 1.0f);
    // "Copy of #2": a copy of trace 1 after it.
    ASSERT_EQ(doc_->GetTraceCount(), 4);
    // Sample s of ramp trace i is 100 * i + s, counting traces from 0. Sample 7 was 7, 107, 207
    // before the command and is 7, 107, 107, 207 after it, so index 2 holds the copy and the old
    // last trace has moved to index 3.
    EXPECT_EQ(doc_->GetTrace(2)->GetSample(7), 107.0f);
    EXPECT_EQ(doc_->GetTrace(3)->GetSample(7), 207.0f);
    EXPECT_EQ(Hints(), std::vector<long>{265});
    // Cancel adds nothing and sends nothing.
    AnswerNextModal(
        [](QDialog& dialog) { QTest::mouseClick(Button(dialog, ids::kIdCancel), Qt::LeftButton); });
    Hints().clear();
    // A cancelled dialog still counts as a handled command, hence true here as well.
    ASSERT_TRUE(Run(ids::kAddTrace));
    EXPECT_EQ(doc_->GetTraceCount(), 4);
    EXPECT_TRUE(Hints().empty());
}

TEST_F(WavesDialogCommandsTest, RemoveTracesRemovesTheRangeAndFromAboveTheCountRemovesNothing) {
    Load(RampRecord(6));
    doc_->SelectTrace(1);
    std::string from, to;
    AnswerNextModal([&](QDialog& dialog) {
        from = qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgRemoveTrecs::kFrom))->text().toStdString();
        to = qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgRemoveTrecs::kTo))->text().toStdString();
        // The dialog counts traces from 1 and includes both ends: 3 to 4 removes indexes 2 and 3.
        TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kFrom), "3");
        TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kTo), "4");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    Hints().clear();
    ASSERT_TRUE(Run(ids::kRemoveTraces));
    // The preset range runs from the selected trace to the last: selected index 1 shows as 2, and
    // six traces give 6.
    EXPECT_EQ(from, "2");
    EXPECT_EQ(to, "6");
    ASSERT_EQ(doc_->GetTraceCount(), 4);
    // The trace that had index 4, whose first sample is 400, has moved down to index 2.
    EXPECT_EQ(doc_->GetTrace(2)->GetSample(0), 400.0f);
    // The selection moves from index 1 to the first trace behind the removed range.
    EXPECT_EQ(doc_->GetSelectedIndex(), 2);
    EXPECT_EQ(Hints(), std::vector<long>{265});

    AnswerNextModal([](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kFrom), "9");
        TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kTo), "12");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    Hints().clear();
    ASSERT_TRUE(Run(ids::kRemoveTraces));
    EXPECT_EQ(doc_->GetTraceCount(), 4);
    // Accepting a range that removes nothing still sends the hint, unlike cancelling the Add Trace
    // dialog.
    EXPECT_EQ(Hints(), std::vector<long>{265});
}

TEST_F(WavesDialogCommandsTest, AutoMarkOptionsSetTheWindowAndCancelEndsTheMarking) {
    Load(RampRecord(2));
    AnswerNextModal([](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgAutoMark::kPreTrigger), "250");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    ASSERT_TRUE(Run(ids::kAutoMarkOptions));
    EXPECT_EQ(doc_->GetWaveData()->autoMarkWindow, 250);
    // Cancel: no marking runs (the record is not one of a series; the title stays).
    const std::string title = doc_->GetTitle();
    AnswerNextModal(
        [](QDialog& dialog) { QTest::mouseClick(Button(dialog, ids::kIdCancel), Qt::LeftButton); });
    ASSERT_TRUE(Run(ids::kAutoMarkBoth));
    EXPECT_EQ(doc_->GetTitle(), title);
    // The window set by the first dialog survives the cancelled one.
    EXPECT_EQ(doc_->GetWaveData()->autoMarkWindow, 250);
}

TEST_F(WavesDialogCommandsTest, TheShootingRunNeedsAnAeRecordOfThirtyTwoTracesWithALocator) {
    // A minimal locator that reports a full set of 32 sensors; the other answers are fixed values,
    // enough to build an AE record on it.
    class Locator : public AELocator {
    public:
        bool ReadPad(const std::string&) override { return true; }
        bool HasSensorSet() const override { return true; }
        int GetSensorCount() const override { return 32; }
        void GetSensorPosition(int, double xyz[3]) const override { xyz[0] = xyz[1] = xyz[2] = 0; }
        std::string GetSensorName(int) const override { return "S"; }
        float GetSensorFactor(int) const override { return 1; }
        int GetLocationMethod() const override { return 0; }
        int GetPickingParameter() const override { return 0; }
        AEEventValues GetEvent() const override { return {}; }
        void SetEvent(const AEEventValues&) override {}
        void ClearEvent() override {}
        void SetPick(float, float, float, float, std::int8_t, int) override {}
        int Locate(float*) override { return 0; }
        int LocateByOppositePairs(float*) override { return 0; }
        bool IsEventFileOpen() const override { return false; }
        bool ReadEventRecord(int, AEEventValues&) override { return false; }
        int StoreEvent(int) override { return 0; }
    } locator;
    // Asks for the command's state through the application's route with a new CmdUI each time, so
    // every call reflects the record loaded at that moment.
    const auto enabled = [&] {
        CmdUI ui(ids::kRenameShootingRun);
        RouteUpdate(app_->Route(), ui);
        return ui.Enabled();
    };
    // Builds an AE record with n ramp traces. The traces are cloned because the ramp record is
    // destroyed when the lambda returns.
    const auto aeRecord = [&](int n) {
        auto d = std::make_unique<QZ_WaveDataAE>(&locator);
        std::unique_ptr<QZ_WaveData> ramp = RampRecord(n);
        for (int i = 0; i < n; ++i)
            d->AddTrace(ramp->GetTrace(i)->Clone());
        return d;
    };
    EXPECT_FALSE(enabled()); // the SAC record
    // 32 traces in an ordinary record are not enough; the record must be of the AE class too.
    Load(RampRecord(32));
    EXPECT_FALSE(enabled());
    Load(aeRecord(31));
    EXPECT_FALSE(enabled());
    Load(aeRecord(32));
    ASSERT_TRUE(enabled());
    // The dialog edits the view's channel list and run number.
    QTemporaryDir dir;
    const std::string path = dir.filePath("000001.sg2").toStdString();
    // The record is written to disk and given that path first, because the command renames a real
    // file.
    ASSERT_TRUE(doc_->GetWaveData()->SaveTo(path));
    doc_->GetWaveData()->SetPathName(path);
    std::string channels;
    AnswerNextModal([&](QDialog& dialog) {
        channels =
            qobject_cast<QLineEdit*>(DialogItem(dialog, CDlgShootRun::kChannels))->text().toStdString();
        TypeInto(DialogItem(dialog, CDlgShootRun::kChannels), "5");
        TypeInto(DialogItem(dialog, CDlgShootRun::kShots), "7");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    prompter_.Queue(PromptAnswer::No); // the search past the only file
    ASSERT_TRUE(app_->ExecuteCommand(ids::kRenameShootingRun));
    EXPECT_EQ(channels, "16,17,18,19,20,21,22,23,24,25,8,28");
    EXPECT_EQ(view_->m_runChannels, "5");
    // The new name is made from the typed values: run 7 becomes "007" and channel 5 becomes "P05".
    // The old name must be gone, which shows a rename and not a copy.
    EXPECT_TRUE(FileExists(dir.filePath("007_P05.sg2").toStdString()));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(WavesDialogCommandsTest, ThePropertySheetsRebuildThePaletteAndCountAModification) {
    Load(RampRecord(2));
    std::string ranks, minimum;
    AnswerNextModal([&](QDialog& sheet) {
        auto* page = sheet.findChild<CPropPal*>();
        ASSERT_NE(page, nullptr);
        ranks = qobject_cast<QLineEdit*>(page->Item(CPropPal::kRanks))->text().toStdString();
        minimum = qobject_cast<QLineEdit*>(page->Item(CPropPal::kMinimum))->text().toStdString();
        // Only the rank count and the maximum are typed; the minimum keeps its preset -1000, which
        // is checked again in the rebuilt table.
        TypeInto(page->Item(CPropPal::kRanks), "20");
        TypeInto(page->Item(CPropPal::kMaximum), "500");
        QTest::mouseClick(SheetButton(sheet, ids::kIdOk), Qt::LeftButton);
    });
    Hints().clear();
    ASSERT_TRUE(app_->ExecuteCommand(ids::kPaletteProperty));
    EXPECT_EQ(ranks, "11");
    EXPECT_EQ(std::stof(minimum), -1000.0f);
    const ColorRankTable& table = *doc_->GetColorRankTable();
    EXPECT_EQ(table.RankCount(), 20);
    EXPECT_EQ(table.Maximum(), 500.0f);
    EXPECT_EQ(table.Minimum(), -1000.0f);
    EXPECT_EQ(table.NoValue(), 99999.0f); // the document's marker stays
    EXPECT_EQ(Hints(), std::vector<long>{1});

    const int count = doc_->GetWaveData()->GetModCount();
    AnswerNextModal([](QDialog& sheet) {
        ASSERT_NE(sheet.findChild<CPropStyl*>(), nullptr);
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Kelmu"));
        QTest::mouseClick(SheetButton(sheet, ids::kIdOk), Qt::LeftButton);
    });
    Hints().clear();
    ASSERT_TRUE(app_->ExecuteCommand(ids::kStyleProperty));
    // OK without any edit still adds one to the modification count.
    EXPECT_EQ(doc_->GetWaveData()->GetModCount(), count + 1);
    EXPECT_EQ(Hints(), std::vector<long>{0});
}

TEST_F(WavesDialogCommandsTest, RankForHatchPlotSetsTheAmplitudeRangeAndThePalette) {
    Load(RampRecord(3));
    ColorRankTable& table = *doc_->GetColorRankTable();
    const int scale = table.PaletteIndex();
    const float minimum = Display().ampMin;
    std::vector<std::string> shown;
    std::string caption;
    // The values edited in the sheet as a user types them, then Operation > OK.
    const auto edit = [](QDialog& dialog, int row, const char* text) {
        // Column 1 holds the values. TableFor gives the table that shows the cell and fills rect
        // with its place, so the double click lands on the cell and opens the editor.
        auto* window = dialog.findChild<GridCtrl*>();
        ASSERT_NE(window, nullptr);
        QRect rect;
        QTableView* t = window->TableFor(1, row, &rect);
        ASSERT_NE(t, nullptr);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        auto* editor = qobject_cast<QLineEdit*>(window->Editor());
        ASSERT_NE(editor, nullptr);
        // Selecting the old text makes the typed text replace it; Return then commits the value,
        // and the short wait lets pending events run before the next cell is edited.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
    };
    // Looks through the menus of the dialog's own menu bar and triggers the item whose text is
    // exactly "OK".
    const auto ok = [](QDialog& dialog) {
        for (QAction* top : dialog.findChild<QMenuBar*>()->actions())
            for (QAction* item : top->menu()->actions())
                if (item->text() == QStringLiteral("OK"))
                    item->trigger();
    };
    AnswerNextModal([&](QDialog& dialog) {
        caption = dialog.windowTitle().toStdString();
        auto& grid = static_cast<CDlgPars&>(dialog).GetGrid();
        // Each row is kept as range, value and description, from columns 0, 1 and 4, before any
        // cell is edited.
        for (int row = 1; row <= 3; ++row)
            shown.push_back(grid.QuickGetText(0, row) + "|" + grid.QuickGetText(1, row) + "|" +
                            grid.QuickGetText(4, row));
        edit(dialog, 1, "-50");
        edit(dialog, 2, "250");
        edit(dialog, 3, "3");
        ok(dialog);
    });
    ASSERT_TRUE(Run(ids::kRankForHatch));
    EXPECT_EQ(caption, "Option for hatch plot");
    char first[64];
    // The amplitude is shown with four decimals, so a minimum of -50 would read
    // "-1|-50.0000|minimum"; the palette number in row 3 is a plain integer.
    std::snprintf(first, sizeof first, "-1|%.4f|minimum", minimum);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], first);
    EXPECT_EQ(shown[2], "0-25|" + std::to_string(scale) + "|Pallte");
    EXPECT_EQ(Display().ampMin, -50.0f);
    EXPECT_EQ(Display().ampMax, 250.0f);
    EXPECT_EQ(table.PaletteIndex(), 3);

    // A number that names no colour scale leaves the table; Cancel still takes the range.
    const platform::ColorRef rank0 = table.RankColor(0);
    AnswerNextModal([&](QDialog& dialog) {
        edit(dialog, 1, "-7");
        // 99 lies outside the 0-25 shown for this row, so the palette index stays at the 3 set by
        // the first dialog.
        edit(dialog, 3, "99");
        dialog.reject();
    });
    ASSERT_TRUE(Run(ids::kRankForHatch));
    EXPECT_EQ(Display().ampMin, -7.0f);
    EXPECT_EQ(table.PaletteIndex(), 3);
    EXPECT_EQ(table.RankColor(0), rank0);
}

// The shell's small dialogs and the plot property pages: their exchanges and range checks run
// without a window over a table of the templates' ranges; then each kind of dialog driven as a user
// would (typing, a list choice, the buttons, the scripted file and folder dialogs).

#include "app/dialogs.h"
#include "app/prop_pages.h"
#include "gui/modal_script.h"
#include "gui/qt_printers.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace platform;

namespace {

// Loads the dialog's members into texts, puts the one text in, saves: the prompt of a refusal
// (empty when accepted) and the control it names.
using Saver = std::function<std::pair<std::string, int>(int id, const std::string& text)>;

// Every call of the returned function builds a new dialog or page, so one case cannot leave a
// value behind for the next. The preset runs before the load, because the save goes through the
// whole exchange and the other fields must be in range for the one changed text to decide the
// result.
template <class D> Saver SaverOf(std::function<void(D&)> preset = {}) {
    return [preset](int id, const std::string& text) {
        D d(nullptr);
        if (preset)
            preset(d);
        ControlTexts controls;
        // With false the exchange carries members to controls, with true it carries controls back
        // to members and runs the checks.
        DataExchange load(controls, false);
        d.DoDataExchange(load);
        // Overwrites one loaded text between load and save; the other controls still hold what the
        // members gave them. No edit control is involved, so a text longer than a typed one could
        // be still reaches the length check.
        controls.SetText(id, text);
        DataExchange save(controls, true);
        d.DoDataExchange(save);
        // The control id is returned on success too, so it has meaning only beside a non-empty
        // prompt.
        return std::make_pair(save.Ok() ? std::string() : save.Prompt(), save.FailedControl());
    };
}

// Gives null when the id belongs to another kind of control, as with the labels of the semblance
// dialog, which are cast to QLabel instead. Most callers dereference the result at once, so the id
// must name an edit field.
QLineEdit* Edit(QWidget& host, int id) {
    return qobject_cast<QLineEdit*>(DialogItem(host, id));
}

// Null when there is no such button, which the template test uses to show that the XYZ dialog has
// no OK. Buttons are looked up by id because their texts differ between templates.
QPushButton* Button(QWidget& host, int id) {
    return qobject_cast<QPushButton*>(DialogItem(host, id));
}

// OK and Cancel of a property sheet sit in its button row.
QPushButton* SheetButton(QWidget& sheet, int id) {
    // Finds the button by its object name, "item" followed by the id, so id 1 is looked up as
    // "item1". The search covers all descendants of the sheet, not just its direct children.
    return sheet.findChild<QPushButton*>(QStringLiteral("item%1").arg(id));
}

// Puts scripted prompts and file dialogs in place for the length of one test. The test framework
// builds a new fixture for each test, so queued answers and recorded requests do not carry over.
class DialogsTest : public ::testing::Test {
protected:
    ScriptedPrompter prompter_;
    // Refers to the prompter declared just above. Members are built in order and destroyed in
    // reverse, so this one goes before the object it refers to; the file dialogs below follow the
    // same order.
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs files_;
    ScopedFileDialogs scopedFiles_{files_};
};

} // namespace

// Runs a table of single-field changes through the savers, mostly a value on a limit beside one
// just past it: 1023 is accepted and 1024 refused, 30 minutes pass and 31 do not.
TEST_F(DialogsTest, ExchangesRefuseWhatTheTemplatesRangesExclude) {
    const Saver addTrc = SaverOf<CDlgAddTrc>();
    const Saver multi = SaverOf<CDlgLoadMultiSta>();
    const Saver shootRun = SaverOf<CDlgShootRun>();
    const Saver shoots = SaverOf<CDlgShoots>();
    // Puts the other fields inside the limits that the table below checks: last trace 10 in 4 to
    // 511, step 0.1 in 0.01 to 0.2, slowness 1 and -1 on the ends of their range.
    const Saver semb = SaverOf<CDlgSemb>([](CDlgSemb& d) {
        d.lastTrace = 10;
        d.slownessStep = 0.1f;
        d.slownessMax = 1.0f;
        d.slownessMin = -1.0f;
    });
    // Sizes must lie in 10 to 320 and margins in 0 to 50. With these values in place a refusal can
    // come from the changed field alone.
    const Saver map = SaverOf<CPPMap>([](CPPMap& p) {
        p.sizeX = 100;
        p.sizeY = 60;
        p.marginX = 20;
        p.marginY = 15;
    });
    const Saver gen = SaverOf<CPropGen>([](CPropGen& p) { p.height = p.width = 100; });
    const Saver pal = SaverOf<CPropPal>([](CPropPal& p) { p.ranks = 11; });
    // Exactly the 32 characters a label may have; one more "a" in the table makes the refused 33.
    const std::string labels32(32, 'a');
    struct Case {
        const char* what;
        // A reference to one of the savers above, which live until the end of the test and so
        // outlast the table.
        const Saver& save;
        int id;
        std::string text;
        std::string prompt; // empty: accepted
    };
    // A refusal can come from two stages, seen in the map sizes: 5 is a valid number outside 10 to
    // 320 and gets the range prompt, while -5 is refused earlier as not being a positive integer.
    // A margin of -1 does reach the range check and gets the range prompt.
    const Case cases[] = {
        {"AddTrc #1 top", addTrc, CDlgAddTrc::kTrace1, "1023", ""},
        {"AddTrc #1 above", addTrc, CDlgAddTrc::kTrace1, "1024",
         "Please enter an integer between 0 and 1023."},
        {"AddTrc #2 below", addTrc, CDlgAddTrc::kTrace2, "-1", "Please enter an integer between 0 and 1023."},
        {"AddTrc S", addTrc, CDlgAddTrc::kFactor, "x", "Please enter a number."},
        {"multi 30 minutes", multi, CDlgLoadMultiSta::kMinutes, "30", ""},
        {"multi 31 minutes", multi, CDlgLoadMultiSta::kMinutes, "31",
         "Please enter an integer between 1 and 30."},
        {"multi 0 minutes", multi, CDlgLoadMultiSta::kMinutes, "0",
         "Please enter an integer between 1 and 30."},
        {"multi ten characters", multi, CDlgLoadMultiSta::kStartTime, "0901241600", ""},
        {"multi eleven", multi, CDlgLoadMultiSta::kStartTime, "09012416001",
         "Please enter no more than 10 characters."},
        {"ShootRun 10000", shootRun, CDlgShootRun::kShots, "10000", ""},
        {"ShootRun 10001", shootRun, CDlgShootRun::kShots, "10001",
         "Please enter an integer between 0 and 10000."},
        {"Shoots eight", shoots, CDlgShoots::kFlag, "shot_run", ""},
        {"Shoots nine", shoots, CDlgShoots::kFlag, "shot_run1", "Please enter no more than 8 characters."},
        {"Semb last 4", semb, CDlgSemb::kLastTrace, "4", ""},
        {"Semb last 3", semb, CDlgSemb::kLastTrace, "3", "Please enter an integer between 4 and 511."},
        {"Semb first 512", semb, CDlgSemb::kFirstTrace, "512", "Please enter an integer between 0 and 511."},
        {"Semb step 0.01", semb, CDlgSemb::kSlownessStep, "0.01", ""},
        {"Semb step 0.5", semb, CDlgSemb::kSlownessStep, "0.5",
         "Please enter a number between 0.01 and 0.2."},
        {"Semb max", semb, CDlgSemb::kSlownessMax, "1.5", "Please enter a number between -1 and 1."},
        {"Semb min", semb, CDlgSemb::kSlownessMin, "-1.01", "Please enter a number between -1 and 1."},
        {"Semb label 32", semb, CDlgSemb::kShiftLabel, labels32, ""},
        {"Semb label 33", semb, CDlgSemb::kWindowLabel, labels32 + "a",
         "Please enter no more than 32 characters."},
        {"Map size 5", map, CPPMap::kSizeX, "5", "Please enter an integer between 10 and 320."},
        {"Map size 320", map, CPPMap::kSizeY, "320", ""},
        {"Map size 321", map, CPPMap::kSizeY, "321", "Please enter an integer between 10 and 320."},
        {"Map size negative", map, CPPMap::kSizeX, "-5", "Please enter a positive integer."},
        {"Map margin 50", map, CPPMap::kMarginX, "50", ""},
        {"Map margin 51", map, CPPMap::kMarginX, "51", "Please enter an integer between 0 and 50."},
        {"Map margin -1", map, CPPMap::kMarginY, "-1", "Please enter an integer between 0 and 50."},
        {"Gen height 39", gen, CPropGen::kHeight, "39", "Please enter an integer between 40 and 300."},
        {"Gen width 300", gen, CPropGen::kWidth, "300", ""},
        {"Gen width 301", gen, CPropGen::kWidth, "301", "Please enter an integer between 40 and 300."},
        {"Pal ranks 7", pal, CPropPal::kRanks, "7", "Please enter an integer between 8 and 250."},
        {"Pal ranks 250", pal, CPropPal::kRanks, "250", ""},
        {"Pal ranks 251", pal, CPropPal::kRanks, "251", "Please enter an integer between 8 and 250."},
    };
    for (const Case& c : cases) {
        const auto [prompt, failed] = c.save(c.id, c.text);
        EXPECT_EQ(prompt, c.prompt) << c.what;
        // An accepted case has no failed control to compare.
        if (!c.prompt.empty()) {
            EXPECT_EQ(failed, c.id) << c.what;
        }
    }
    // Neither the exchange nor the checks refuse anything in the dialogs without ranges.
    EXPECT_EQ(SaverOf<CDlgRemoveTrecs>()(CDlgRemoveTrecs::kFrom, "-3").first, "");
    // 8589934592 is 2 to the power 33, too large for 32 bits, so the size has to be read as a
    // 64-bit number to be accepted.
    EXPECT_EQ(SaverOf<CDlgAEno>()(CDlgAEno::kSize, "8589934592").first, "");
    EXPECT_EQ(SaverOf<CDlgAutoMark>()(CDlgAutoMark::kPreTrigger, "-100").first, "");
}

// Loads new dialogs into plain texts, with no window shown, so what is compared is the members'
// initial values and the way the exchange formats them.
TEST_F(DialogsTest, DefaultsReachTheControls) {
    // Generic, so that dialogs and property pages can both be passed; the argument just needs a
    // DoDataExchange.
    const auto loaded = [](auto& d) {
        ControlTexts controls;
        DataExchange load(controls, false);
        d.DoDataExchange(load);
        return controls;
    };
    CDlgAEno aeno;
    ControlTexts a = loaded(aeno);
    EXPECT_EQ(a.Text(CDlgAEno::kWindow), "4096");
    EXPECT_EQ(a.Text(CDlgAEno::kSize), "0");
    CDlgLoadMultiSta multi;
    ControlTexts m = loaded(multi);
    EXPECT_EQ(m.Text(CDlgLoadMultiSta::kStartTime), "0901241600");
    EXPECT_EQ(m.Text(CDlgLoadMultiSta::kMinutes), "2");
    // The exchange also records the length limit while loading. It is the same 10 that makes the
    // range test refuse eleven characters.
    EXPECT_EQ(m.limits.at(CDlgLoadMultiSta::kStartTime), 10);
    CDlgShootRun run;
    ControlTexts r = loaded(run);
    EXPECT_EQ(r.Text(CDlgShootRun::kChannels), "16,17,18,19,20,21,22,23,24,25,8,28");
    EXPECT_EQ(r.Check(CDlgShootRun::kScan), 0);
    CPropPal pal;
    // The palette values are set here rather than taken as defaults. They show that whole floats
    // load without decimals or exponent: 999999.0f must appear as "999999".
    pal.maximum = 1000.0f;
    pal.minimum = -1000.0f;
    pal.ranks = 11;
    pal.undefined = 999999.0f;
    ControlTexts p = loaded(pal);
    EXPECT_EQ(p.Text(CPropPal::kMaximum), "1000");
    EXPECT_EQ(p.Text(CPropPal::kMinimum), "-1000");
    EXPECT_EQ(p.Text(CPropPal::kRanks), "11");
    EXPECT_EQ(p.Text(CPropPal::kUndefined), "999999");
}

TEST_F(DialogsTest, TemplatesGiveCaptionsFontsAndControls) {
    struct Case {
        int id;
        const char* caption;
    };
    // Captions are compared character for character, including the blank at the end of the auto
    // marking caption, so a change of a template's text has to be made here as well.
    const Case cases[] = {{ids::kDlgAddTrc, "Create New Trace"},
                          {ids::kDlgAEno, "Specfy AE number"},
                          {ids::kDlgAutoMark, "Parameters for auto marking "},
                          {ids::kDlgLoadMultiSta, "Load waveforms"},
                          {ids::kDlgRemoveTrecs, "Remove traces"},
                          {ids::kDlgSemb, "Semblance calculation"},
                          {ids::kDlgShootRun, "Rename file as shooting runs"},
                          {ids::kDlgShoots, "Shoot patern"},
                          {ids::kDlgXyz, "XpXmYpYm -> XYZ"},
                          {ids::kDlgTimedMessageBox, "Auto YES after 5 seconds!"}};
    for (const Case& c : cases) {
        // Built from the id alone, without the dialog's own class, so the caption can come from
        // nothing but the template.
        TemplateDialog d(c.id);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption)) << c.id;
    }
    CDlgAEno aeno;
    // Qt reports the family that was asked for, so the check does not depend on the font being
    // installed.
    EXPECT_EQ(aeno.font().family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(Button(aeno, ids::kIdCancel)->text(), QStringLiteral("CANCEL"));
    CDlgAutoMark mark;
    EXPECT_EQ(Button(mark, ids::kIdCancel)->text(), QStringLiteral("キャンセル"));
    CDlgXyz xyz;
    EXPECT_EQ(Button(xyz, ids::kIdOk), nullptr); // no OK
    EXPECT_EQ(Button(xyz, CDlgXyz::kCombine)->text(), QStringLiteral("(Xp,Xm,Yp,Ym) --> XYZ"));
    // The picture is recognised by its size, 120 by 120, among all labels of the dialog. Labels
    // that show text have a null pixmap and are passed over.
    bool picture = false;
    for (QLabel* l : xyz.findChildren<QLabel*>())
        picture = picture || (!l->pixmap().isNull() && l->pixmap().size() == QSize(120, 120));
    EXPECT_TRUE(picture) << "bitmap 150 on the left";
    CDlgLoadMultiSta multi;
    EXPECT_TRUE(Edit(multi, CDlgLoadMultiSta::kTopFolder)->isReadOnly());
    CTimedMessageBox box("text", nullptr);
    EXPECT_TRUE(Edit(box, CTimedMessageBox::kMessage)->isReadOnly());
    // The mask drops the vertical alignment bits, leaving the horizontal centring to compare.
    EXPECT_EQ(Edit(box, CTimedMessageBox::kMessage)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    CDlgSemb semb;
    EXPECT_EQ(qobject_cast<QLabel*>(DialogItem(semb, CDlgSemb::kShiftLabel))->text(),
              QStringLiteral("run time"));
}

// Both trace numbers are in range when OK is first pressed, so what holds the dialog open is the
// comparison between the two fields and not the exchange.
TEST_F(DialogsTest, AddTraceStaysOpenSilentlyWhileTraceTwoIsBelowTraceOne) {
    CDlgAddTrc d;
    std::vector<int> methodsSeen;
    // The script has to be set before DoModal, which does not return until the dialog closes; the
    // script runs while it is open and does the closing. The other tests here follow the same
    // pattern.
    AnswerNextModal([&](QDialog& dialog) {
        auto* list = qobject_cast<QComboBox*>(DialogItem(dialog, CDlgAddTrc::kMethod));
        // A failed ASSERT inside the script leaves the lambda, not the test, so the checks after
        // DoModal still run.
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 9);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Copy of #2"));
        EXPECT_EQ(list->itemText(8), QStringLiteral("Sqrt(#1*#1 + #2*#2)"));
        EXPECT_EQ(list->currentIndex(), 0);
        // A choice from the list reaches the member at once.
        list->setFocus();
        // Two presses move the closed list from index 0 to 2, and the member takes the index as
        // its value.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        // Recorded before OK is pressed. Read after DoModal, a 2 could just as well have come from
        // the final save.
        methodsSeen.push_back(d.method);
        // 5 and 3 both lie in 0 to 1023 but break the order; the 7 typed later satisfies it.
        TypeInto(DialogItem(dialog, CDlgAddTrc::kTrace1), "5");
        TypeInto(DialogItem(dialog, CDlgAddTrc::kTrace2), "3");
        TypeInto(DialogItem(dialog, CDlgAddTrc::kFactor), "-2.5");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "#2 < #1 keeps it open";
        TypeInto(DialogItem(dialog, CDlgAddTrc::kTrace2), "7");
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdOk);
    EXPECT_TRUE(prompter_.Requests().empty()) << "no message";
    // A single entry also shows that the script ran exactly once.
    EXPECT_EQ(methodsSeen, std::vector<int>{2});
    EXPECT_EQ(d.trace1, 5);
    EXPECT_EQ(d.trace2, 7);
    EXPECT_FLOAT_EQ(d.s, -2.5f);
    EXPECT_EQ(d.method, 2);
}

TEST_F(DialogsTest, ARefusedValuePromptsGivesTheFocusBackAndKeepsTheDialog) {
    CDlgAddTrc d;
    // Set by the script and compared after DoModal. The dialog object is still alive then, so its
    // control can be looked up again and the pointers compared.
    QWidget* focused = nullptr;
    bool open = false;
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgAddTrc::kTrace2), "2000");
        // Moves the focus away from the bad field first. Otherwise finding it there after the
        // refusal would prove nothing.
        DialogItem(dialog, CDlgAddTrc::kFactor)->setFocus();
        QTest::keyClick(&dialog, Qt::Key_Return); // the default button, OK
        open = dialog.isVisible();
        // Asks the dialog for its own focus child, which Qt keeps even when the window is not the
        // active one.
        focused = dialog.focusWidget();
        // Escape cancels without running the checks: 2000 is still in the field, yet one prompt is
        // counted in the end.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdCancel);
    EXPECT_TRUE(open);
    EXPECT_EQ(focused, DialogItem(d, CDlgAddTrc::kTrace2));
    ASSERT_EQ(prompter_.Requests().size(), 1u);
    EXPECT_EQ(prompter_.Requests()[0].text, "Please enter an integer between 0 and 1023.");
    EXPECT_EQ(prompter_.Requests()[0].caption, "Kelmu");
    EXPECT_EQ(prompter_.Requests()[0].buttons, PromptButtons::Ok);
}

TEST_F(DialogsTest, OkStoresTheTypedFieldsAndCancelStoresNothing) {
    {
        CDlgAutoMark d;
        AnswerNextModal([](QDialog& dialog) {
            TypeInto(DialogItem(dialog, CDlgAutoMark::kPreTrigger), "250");
            QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), ids::kIdOk);
        EXPECT_EQ(d.preTrigger, 250);
    }
    {
        CDlgRemoveTrecs d;
        AnswerNextModal([](QDialog& dialog) {
            TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kFrom), "3");
            TypeInto(DialogItem(dialog, CDlgRemoveTrecs::kTo), "9");
            QTest::mouseClick(Button(dialog, ids::kIdCancel), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), ids::kIdCancel);
        // Both fields were typed with valid numbers, so the zeros are the members' initial values,
        // untouched by Cancel.
        EXPECT_EQ(d.from, 0);
        EXPECT_EQ(d.to, 0);
    }
    {
        CDlgShootRun d;
        AnswerNextModal([](QDialog& dialog) {
            // A check box reacts on its mark and text, not over its whole width, so the click goes
            // near the left edge instead of the default centre.
            QTest::mouseClick(DialogItem(dialog, CDlgShootRun::kScan), Qt::LeftButton, {}, QPoint(5, 12));
            TypeInto(DialogItem(dialog, CDlgShootRun::kShots), "12");
            QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), ids::kIdOk);
        EXPECT_EQ(d.scan, 1);
        EXPECT_EQ(d.shots, 12);
    }
    {
        CDlgAEno d;
        // Set before the dialog opens, so the script can see that opening loads the members into
        // the controls.
        d.eventNumber = 17;
        AnswerNextModal([](QDialog& dialog) {
            EXPECT_EQ(Edit(dialog, CDlgAEno::kEventNumber)->text(), QStringLiteral("17"));
            // 4294967296 is 2 to the power 32, one more than 32 bits can hold; a narrower member
            // or conversion would not give it back.
            TypeInto(DialogItem(dialog, CDlgAEno::kSize), "4294967296");
            QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), ids::kIdOk);
        EXPECT_EQ(d.size, 4294967296LL);
    }
    // The window's close box is Cancel too.
    CDlgSemb d;
    // The label's text comes from a member, which replaces the "run time" that the template test
    // finds, provided it is set before DoModal.
    d.shiftLabel = "Shift step (ms):";
    AnswerNextModal([](QDialog& dialog) {
        EXPECT_EQ(qobject_cast<QLabel*>(DialogItem(dialog, CDlgSemb::kShiftLabel))->text(),
                  QStringLiteral("Shift step (ms):"));
        dialog.close();
    });
    EXPECT_EQ(d.DoModal(), ids::kIdCancel);
}

TEST_F(DialogsTest, TheFolderButtonAsksAndFillsTheTopFolder) {
    CDlgLoadMultiSta d;
    // Answers are used in the order they are queued: the first press of the button gets the
    // folder, the second the cancellation.
    files_.QueueFolder("/data/win");
    files_.QueueFolderCancel();
    std::vector<QString> shown;
    AnswerNextModal([&](QDialog& dialog) {
        EXPECT_EQ(Edit(dialog, CDlgLoadMultiSta::kStartTime)->maxLength(), 10);
        // Typed before the folder button is pressed, to show that filling in the folder does not
        // reset the other fields to the members' old values.
        TypeInto(DialogItem(dialog, CDlgLoadMultiSta::kMinutes), "30");
        QTest::mouseClick(Button(dialog, CDlgLoadMultiSta::kChooseFolder), Qt::LeftButton);
        shown.push_back(Edit(dialog, CDlgLoadMultiSta::kTopFolder)->text());
        // A cancelled folder dialog keeps the folder.
        QTest::mouseClick(Button(dialog, CDlgLoadMultiSta::kChooseFolder), Qt::LeftButton);
        shown.push_back(Edit(dialog, CDlgLoadMultiSta::kTopFolder)->text());
        shown.push_back(Edit(dialog, CDlgLoadMultiSta::kMinutes)->text());
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdOk);
    EXPECT_EQ(shown, (std::vector<QString>{"/data/win", "/data/win", "30"}));
    ASSERT_EQ(files_.FolderRequests().size(), 2u);
    EXPECT_EQ(files_.FolderRequests()[0].title, "Select the to folder including all stations");
    // The dialog starts from the current top folder: empty at first, then the folder chosen by the
    // first press.
    EXPECT_EQ(files_.FolderRequests()[0].initialFolder, "");
    EXPECT_EQ(files_.FolderRequests()[1].initialFolder, "/data/win");
    EXPECT_EQ(d.topFolder, "/data/win");
    EXPECT_EQ(d.minutes, 30);
    // Never touched by the script, so the default passes through load and save unchanged.
    EXPECT_EQ(d.startTime, "0901241600");
}

// The folder button saves the fields before it asks for a folder. With 31 minutes, above the limit
// of 30, that save is refused, so no folder dialog appears and nothing is loaded back over the
// typed text.
TEST_F(DialogsTest, TheFolderButtonLeavesARefusedValueAsTyped) {
    CDlgLoadMultiSta d;
    // Queued so that an answer would be ready if the button did ask; the empty request list at the
    // end shows it did not.
    files_.QueueFolder("/data/win");
    QString minutes;
    AnswerNextModal([&](QDialog& dialog) {
        TypeInto(DialogItem(dialog, CDlgLoadMultiSta::kMinutes), "31");
        QTest::mouseClick(Button(dialog, CDlgLoadMultiSta::kChooseFolder), Qt::LeftButton);
        minutes = Edit(dialog, CDlgLoadMultiSta::kMinutes)->text();
        QTest::mouseClick(Button(dialog, ids::kIdCancel), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdCancel);
    EXPECT_EQ(minutes, QStringLiteral("31"));
    // One prompt, from the folder button; leaving by Cancel adds none although 31 is still in the
    // field.
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 30."});
    EXPECT_TRUE(files_.FolderRequests().empty());
}

TEST_F(DialogsTest, SwapExchangesReceiversAndSources) {
    CDlgShoots d;
    d.receivers = "1-8";
    d.sources = "9,10";
    d.flag = "R";
    std::vector<QString> shown;
    AnswerNextModal([&](QDialog& dialog) {
        EXPECT_EQ(Edit(dialog, CDlgShoots::kFlag)->maxLength(), 8);
        // Changes the sources just before the swap, so the result tells whether the typed
        // "9,10,11" or the member's older "9,10" was exchanged.
        TypeInto(DialogItem(dialog, CDlgShoots::kSources), "9,10,11");
        QTest::mouseClick(Button(dialog, CDlgShoots::kSwap), Qt::LeftButton);
        shown = {Edit(dialog, CDlgShoots::kReceivers)->text(), Edit(dialog, CDlgShoots::kSources)->text()};
        QTest::mouseClick(Button(dialog, ids::kIdOk), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdOk);
    EXPECT_EQ(shown, (std::vector<QString>{"9,10,11", "1-8"}));
    // OK stores what the controls show after the swap, so the members end up exchanged as well.
    EXPECT_EQ(d.receivers, "9,10,11");
    EXPECT_EQ(d.sources, "1-8");
}

// Covers a chosen file, a typed path and a cancelled file dialog. The member is filled by the file
// button, and the combine button closes the dialog with its own id instead of that of OK.
TEST_F(DialogsTest, XyzTakesOnlyAChosenFileAndClosesWithItsOwnId) {
    {
        CDlgXyz d;
        files_.QueueFile("/data/run07xp.sg2");
        QString shown;
        AnswerNextModal([&](QDialog& dialog) {
            QTest::mouseClick(Button(dialog, CDlgXyz::kChooseFile), Qt::LeftButton);
            shown = Edit(dialog, CDlgXyz::kPath)->text();
            // Typed afterwards: not stored, 1330 stores nothing.
            TypeInto(DialogItem(dialog, CDlgXyz::kPath), "/else/run08xp.sg2");
            QTest::mouseClick(Button(dialog, CDlgXyz::kCombine), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), CDlgXyz::kCombine);
        EXPECT_EQ(shown, QStringLiteral("/data/run07xp.sg2"));
        EXPECT_EQ(d.path, "/data/run07xp.sg2");
        ASSERT_EQ(files_.FileRequests().size(), 1u);
        EXPECT_EQ(files_.FileRequests()[0].title, "Any one of the 4 Source file");
        EXPECT_EQ(files_.FileRequests()[0].filter, "Seg2 Waveform file(*.sg2)|*.sg2|All Files(*.*)|*.*|");
        EXPECT_EQ(files_.FileRequests()[0].kind, FileDialogKind::Open);
    }
    {
        CDlgXyz d;
        AnswerNextModal([](QDialog& dialog) {
            TypeInto(DialogItem(dialog, CDlgXyz::kPath), "/data/run07xp.sg2");
            QTest::mouseClick(Button(dialog, CDlgXyz::kCombine), Qt::LeftButton);
        });
        EXPECT_EQ(d.DoModal(), CDlgXyz::kCombine);
        // The combine id is returned even though no file was chosen, so a caller can receive it
        // together with an empty path.
        EXPECT_EQ(d.path, "");
    }
    CDlgXyz d;
    files_.QueueCancel();
    AnswerNextModal([](QDialog& dialog) {
        QTest::mouseClick(Button(dialog, CDlgXyz::kChooseFile), Qt::LeftButton);
        // Cancelling the file dialog must not close the dialog that opened it.
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(Button(dialog, ids::kIdCancel), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), ids::kIdCancel);
    EXPECT_EQ(d.path, "");
}

TEST_F(DialogsTest, TimedBoxAnswersWithItsButtonsAndByItselfAfterFiveSeconds) {
    // A new box for each button, because a press ends the dialog and stops its timer.
    for (int button : {ids::kIdYes, ids::kIdNo}) {
        CTimedMessageBox box("Overwrite the files?", nullptr);
        bool running = false;
        AnswerNextModal([&](QDialog& dialog) {
            EXPECT_EQ(Edit(dialog, CTimedMessageBox::kMessage)->text(),
                      QStringLiteral("Overwrite the files?"));
            // Has to be read while the box is open, since the timer is stopped again by the time
            // DoModal returns.
            running = box.TimerRunning();
            QTest::mouseClick(Button(dialog, button), Qt::LeftButton);
        });
        EXPECT_EQ(box.DoModal(), button);
        EXPECT_TRUE(running);
        EXPECT_FALSE(box.TimerRunning());
    }
    // Left alone: Yes once the five seconds are up, not before.
    CTimedMessageBox box("Go on?", nullptr);
    // No script is set here, so the test waits out the real timeout. The clock starts before the
    // box opens, and the 50 ms leave room for a timer that fires slightly early. There is no upper
    // bound, so a slow machine does not fail the test.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(box.DoModal(), ids::kIdYes);
    EXPECT_GE(clock.elapsed(), CTimedMessageBox::kTimeoutMs - 50);
    EXPECT_FALSE(box.TimerRunning());
}

TEST_F(DialogsTest, TheSheetShowsItsPagesAndOkChecksEveryPage) {
    CPPMap map;
    map.sizeX = 100;
    map.sizeY = 60;
    map.marginX = 20;
    map.marginY = 15;
    CPropGen gen;
    gen.height = gen.width = 100;
    CPropPal pal;
    pal.ranks = 11;
    CPropStyl style;
    // Declared after the pages and so destroyed before them; the sheet holds pointers to objects
    // that belong to the test.
    PropertySheet sheet(ids::kStrAppTitle);
    // The type is spelled out because the four addresses have different types and a plain braced
    // list could not be deduced. The order given here is the tab order.
    for (PropertyPage* page : std::initializer_list<PropertyPage*>{&map, &gen, &pal, &style})
        sheet.AddPage(page);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Kelmu"));
    QStringList tabs;
    for (int i = 0; i < sheet.Tabs()->count(); ++i)
        tabs << sheet.Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Map", "Genneral", "Palette", "Style"}));
    EXPECT_EQ(qobject_cast<QCheckBox*>(style.Item(CPropStyl::kHighQuality))->text(),
              QStringLiteral("Highquality"));

    // -1 is not the index of any page, so the check fails if the script never gets that far.
    int shownWhenRefused = -1;
    QWidget* focused = nullptr;
    AnswerNextModal([&](QDialog& dialog) {
        EXPECT_EQ(Edit(map, CPPMap::kSizeX)->text(), QStringLiteral("100"));
        EXPECT_EQ(Edit(map, CPPMap::kMarginY)->text(), QStringLiteral("15"));
        // A bad rank on the third page while the first is shown.
        TypeInto(pal.Item(CPropPal::kRanks), "300");
        TypeInto(map.Item(CPPMap::kSizeX), "120");
        // The first page is in front and valid. The refusal comes from the palette page, which OK
        // then brings forward as index 2 with the focus on the rank.
        QTest::mouseClick(SheetButton(dialog, ids::kIdOk), Qt::LeftButton);
        shownWhenRefused = sheet.Tabs()->currentIndex();
        focused = pal.focusWidget();
        TypeInto(pal.Item(CPropPal::kRanks), "16");
        QTest::mouseClick(SheetButton(dialog, ids::kIdOk), Qt::LeftButton);
    });
    EXPECT_EQ(sheet.DoModal(), ids::kIdOk);
    EXPECT_EQ(shownWhenRefused, 2);
    EXPECT_EQ(focused, pal.Item(CPropPal::kRanks));
    // One prompt in all: after 300 is replaced by 16, the second OK passes every page and closes
    // the sheet.
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Please enter an integer between 8 and 250."});
    EXPECT_EQ(map.sizeX, 120u);
    EXPECT_EQ(pal.ranks, 16u);
}

// Refuses a size on OK, then cancels, and checks the page after the sheet is gone. The inner block
// exists to end the sheet's life before those checks.
TEST_F(DialogsTest, ASheetCancelledStoresNothingAndHandsItsPagesBack) {
    CPPMap map;
    map.sizeX = 100;
    map.sizeY = 60;
    {
        PropertySheet sheet(ids::kStrAppTitle);
        sheet.AddPage(&map);
        AnswerNextModal([&](QDialog& dialog) {
            // 5 is below the minimum of 10, while the 70 typed next is valid. The width is
            // exchanged before the height, so the refusal comes before the height is reached.
            TypeInto(map.Item(CPPMap::kSizeX), "5");
            TypeInto(map.Item(CPPMap::kSizeY), "70");
            QTest::mouseClick(SheetButton(dialog, ids::kIdOk), Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible()) << "a size of 5 is refused";
            QTest::mouseClick(SheetButton(dialog, ids::kIdCancel), Qt::LeftButton);
        });
        EXPECT_EQ(sheet.DoModal(), ids::kIdCancel);
    }
    // The page outlived the sheet. The refusal ended the exchange: what follows the refused field was
    // not stored, and Cancel stored nothing more.
    EXPECT_EQ(map.parent(), nullptr);
    // The member keeps its 60; it would be 70 had the exchange gone on past the refused width.
    EXPECT_EQ(map.sizeY, 60u);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Please enter an integer between 10 and 320."});
}

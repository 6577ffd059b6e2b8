// The setup dialog on real widgets: its layout, load, song, keys and the ways it closes.
#include "dialogs/Dialogs.h"
#include "dialogs/frmSetup.h"
#include "platform/dialogform.h"
#include "platform/process.h"
#include "tests/ui/dialog_testing.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <vector>

namespace {

using namespace dialogtest;
// Widget positions and sizes come back in pixels and are multiplied by this factor, so every
// expected number in these tests is in twips and must be an exact multiple of kTw to match.
constexpr int kTw = platform::dialogform::kTwipsPerPixel;
using Commands = std::vector<std::string>;
// The exact commands recorded in commands when the setup song starts: the file is opened under the
// alias song, then played. Tests compare whole sequences, so an extra or reordered command fails.
const Commands kPlaySetupSong{"open ZV5.mid type sequencer alias song", "play song"};
// The single command recorded when the setup song is stopped.
const Commands kCloseSong{"close song"};

// Adds nothing to DialogTest; it only groups these tests, which use its helpers such as controls,
// press, stored and showActive.
class Setup : public DialogTest {};

TEST_F(Setup, WindowAndControlsAreLaidOutAsStored)
{
    frmSetup form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zentrova Screen Saver Setup"));
    // pos() is the frame's outer corner while size() is the client area, so the two expectations
    // measure different rectangles.
    EXPECT_EQ(form.pos() * kTw, QPoint(2430, 1590)) << "the frame's corner";
    EXPECT_EQ(form.size() * kTw, QSize(4695, 6000)) << "the client area";
    // Equal minimum and maximum sizes leave the user no way to resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = form.windowFlags();
    // Masking with WindowType_Mask keeps only the window type and separates it from the hint flags
    // tested below; a top-level Window rather than a Dialog is what gives the task-bar button.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "a window of its own, with a task-bar button";
    EXPECT_EQ(form.parentWidget(), nullptr);
    for (Qt::WindowType on : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(on)) << on;
    for (Qt::WindowType off : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags.testFlag(off)) << off;

    struct Row {
        const char* name;
        const char* kind;
        const char* caption; // nullptr: not checked here
        int left, top, width, height;
        int tabIndex; // -1: takes no focus
    };
    // Tab indexes 5 and 6 are absent. The focusable controls are only sorted by index below, so
    // gaps do not matter, only the ascending order does.
    const Row rows[] = {
        {"lOption", "QRadioButton", "&Music on", 480, 3600, 1215, 495, 0},
        {"kOption", "QRadioButton", "M&usic off", 2280, 3600, 1335, 495, 1},
        {"btnTest", "QPushButton", "&Test", 1800, 5400, 1095, 495, 2},
        {"btnClose", "QPushButton", "&Ok", 3240, 5400, 1215, 495, 3},
        {"bntVersion", "QPushButton", "&Version", 240, 5400, 1215, 495, 4},
        {"Frame1", "QFrame", nullptr, 240, 3360, 4215, 855, -1},
        {"Frame2", "QFrame", nullptr, 240, 4320, 4215, 855, -1},
        {"BGCheck", "QCheckBox", "&Background on", 480, 4560, 1695, 495, 7},
        {"SMCheck", "QCheckBox", "&Setup Music on", 2280, 4560, 1935, 495, 8},
        {"Label1", "QLabel", nullptr, 240, 2280, 4215, 375, -1},
        {"Label2", "QLabel", nullptr, 240, 2760, 4215, 495, -1},
        {"Image1", "QLabel", nullptr, 240, 240, 4215, 1860, -1},
    };
    std::vector<QWidget*> focusable;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // findChild searches at any depth, so the parent check below is what proves the control
        // sits directly on the form.
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), &form) << "every control lies directly on the window";
        // The class name must match exactly, so a subclass of the expected widget would fail this
        // row.
        EXPECT_STREQ(w->metaObject()->className(), r.kind);
        EXPECT_EQ(w->geometry().topLeft() * kTw, QPoint(r.left, r.top));
        EXPECT_EQ(w->size() * kTw, QSize(r.width, r.height));
        if (r.caption) {
            // Reading the text property works the same for radio buttons, push buttons and check
            // boxes, so one table covers all of them.
            EXPECT_EQ(w->property("text").toString(), QString::fromLatin1(r.caption));
        }
        // A control must take focus exactly when its row has a tab index, so frames and labels
        // must refuse focus.
        EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, r.tabIndex >= 0);
        if (r.tabIndex >= 0)
            focusable.push_back(w);
    }
    // findChildren also counts nested widgets, so this equality fails if any extra widget was
    // added anywhere under the form.
    EXPECT_EQ(form.findChildren<QWidget*>().size(), std::size(rows)) << "no other controls";

    // Stacking order, top first: Qt keeps siblings bottom first.
    QStringList stack;
    // children() lists siblings bottom first. Prepending each widget's name reverses this, and
    // isWidgetType skips children that are not widgets.
    for (QObject* child : form.children())
        if (child->isWidgetType())
            stack.prepend(child->objectName());
    EXPECT_EQ(stack, QStringList({"SMCheck", "BGCheck", "bntVersion", "btnClose", "btnTest", "kOption", "lOption",
                                  "Frame1", "Frame2", "Label2", "Label1", "Image1"}));

    // Tab order: the focus chain visits the focusable controls by tab index, then wraps.
    std::sort(focusable.begin(), focusable.end(), [&](QWidget* a, QWidget* b) {
        // Looks up a control's tab index by object name. -1 cannot occur here, because only rows
        // with an index were pushed into focusable.
        auto index = [&](QWidget* w) {
            for (const Row& r : rows)
                if (w->objectName() == QLatin1String(r.name))
                    return r.tabIndex;
            return -1;
        };
        return index(a) < index(b);
    });
    std::vector<QWidget*> chain;
    // Follows the focus chain from the lowest-index control and keeps only widgets that accept Tab
    // focus, until it has as many as focusable. Both radio buttons appear in the chain, even
    // though Tab treats them as one stop, as a later test shows.
    for (QWidget* w = focusable.front(); chain.size() < focusable.size(); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain.push_back(w);
    EXPECT_EQ(chain, focusable);

    const auto ui = controls(form);
    EXPECT_FALSE(ui.Frame1->isEnabled());
    EXPECT_TRUE(ui.Frame2->isEnabled());
    // The radio buttons are siblings of the disabled frame, not its children, so its disabled
    // state does not reach them.
    EXPECT_TRUE(ui.lOption->isEnabled() && ui.kOption->isEnabled()) << "the disabled frame is no parent";
    for (QFrame* frame : {ui.Frame1, ui.Frame2})
        EXPECT_EQ(frame->frameShape(), QFrame::Box);
    EXPECT_TRUE(ui.Image1->hasScaledContents()) << "the banner fills its box";
    EXPECT_EQ(ui.Image1->frameShape(), QFrame::Box);
    EXPECT_EQ(ui.Image1->frameShadow(), QFrame::Plain);
    EXPECT_EQ(ui.Image1->lineWidth(), 1);

    EXPECT_EQ(ui.Label1->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(ui.Label1->wordWrap());
    // QFontInfo reports the font actually resolved on this machine, which is why the family check
    // accepts either of two faces.
    const QFontInfo credit(ui.Label1->font());
    EXPECT_TRUE(credit.family() == "Arial" || credit.family() == "Liberation Sans") << credit.family().toStdString();
    EXPECT_EQ(credit.pixelSize(), 16) << "12 points at 96 dpi";
    EXPECT_TRUE(credit.bold());
    EXPECT_FALSE(credit.italic() || credit.underline());
    EXPECT_EQ(ui.Label2->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(ui.Label2->wordWrap());
    // Only non-empty text is required here; whether it fits is checked in TextsFitTheirBoxes.
    EXPECT_FALSE(ui.Label1->text().isEmpty());
    EXPECT_FALSE(ui.Label2->text().isEmpty());
}

TEST_F(Setup, TextsFitTheirBoxes)
{
    frmSetup form;
    const auto ui = controls(form);
    const QFontMetrics credit(ui.Label1->font());
    // Label1 does not wrap, so its whole text must fit on one line within the contents rectangle,
    // which excludes the frame.
    EXPECT_LE(credit.horizontalAdvance(ui.Label1->text()), ui.Label1->contentsRect().width());
    EXPECT_LE(credit.height(), ui.Label1->height());
    const QFontMetrics notice(ui.Label2->font());
    // boundingRect with TextWordWrap gives the height the text takes once it is wrapped to the
    // label's contents width.
    const QRect wrapped = notice.boundingRect(ui.Label2->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap,
                                              ui.Label2->text());
    EXPECT_LE(wrapped.height(), ui.Label2->height());
    // Two line spacings plus one line height is the height of three lines, e.g. 2 × 15 + 14 = 44
    // pixels. Staying below that allows at most two lines.
    EXPECT_LT(wrapped.height(), 2 * notice.lineSpacing() + notice.height()) << "fewer than three lines";
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{ui.lOption, ui.kOption, ui.BGCheck, ui.SMCheck})
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->objectName().toStdString();
    for (QPushButton* b : {ui.btnTest, ui.btnClose, ui.bntVersion}) {
        // The ampersand only marks the access key and is not drawn, so it is removed before
        // measuring.
        const QString shown = QString(b->text()).remove(QLatin1Char('&'));
        // Eight pixels are allowed for the button's border and padding on top of the caption's
        // width.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(shown) + 8, b->width()) << shown.toStdString();
    }
}

TEST_F(Setup, BannerAndIconAreShown)
{
    frmSetup form;
    // The pixmap keeps its own 282 by 120 size even though the label scales it to fill the box.
    // This matches the SetupBanner size checked among the assets.
    const QPixmap banner = controls(form).Image1->pixmap();
    EXPECT_EQ(banner.size(), QSize(282, 120));
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    // Both the 32-pixel and the 16-pixel images of the icon must be present.
    EXPECT_TRUE(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));
}

TEST_F(Setup, LoadPlaysTheSetupSongAndSetsTheControlsFromTheCode)
{
    struct Row {
        const char* what;
        std::optional<std::string> file;
        bool musicOn, background;
    };
    // Codes 1 to 4 each pick one combination of music and background. No file and code 0 fall back
    // to music on without background, while 5, -1 and 32767 give music on with background. The
    // setup-music box is checked in every case.
    const Row rows[] = {
        {"no file", std::nullopt, true, false},   {"code 1", " 1 \r\n", true, false},
        {"code 2", " 2 \r\n", true, true},        {"code 3", " 3 \r\n", false, false},
        {"code 4", " 4 \r\n", false, true},       {"code 0", " 0 \r\n", true, false},
        {"code 5", " 5 \r\n", true, true},        {"code -1", "-1 \r\n", true, true},
        {"code 32767", " 32767 \r\n", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The form loads in its constructor, so the file and both recorders must be prepared
        // before it is built.
        startWith(r.file);
        SongFile.clear();
        commands.clear();
        frmSetup form;
        const auto ui = controls(form);
        EXPECT_EQ(SongFile, "ZV5.mid");
        EXPECT_EQ(commands, kPlaySetupSong);
        // Closes the song opened by this row's form, so the next row starts without it.
        platform::mci::testing::closeAll();
        EXPECT_EQ(ui.lOption->isChecked(), r.musicOn);
        EXPECT_EQ(ui.kOption->isChecked(), !r.musicOn);
        EXPECT_EQ(ui.BGCheck->isChecked(), r.background);
        EXPECT_TRUE(ui.SMCheck->isChecked());
        // stored() must equal the row's input, which includes staying absent when there was no
        // file.
        EXPECT_EQ(stored(), r.file) << "loading writes nothing";
    }
}

TEST_F(Setup, SetupMusicBoxStartsAndStopsTheSongAfterEachToggle)
{
    frmSetup form;
    // The dialog must be shown and active for the mouse clicks and key presses to reach its
    // controls.
    ASSERT_TRUE(showActive(form));
    QCheckBox* box = controls(form).SMCheck;
    struct Step {
        const char* how;
        std::function<void()> toggle;
        bool checkedAfter;
    };
    // The box starts checked, so the five toggles alternate: unchecked, checked, unchecked,
    // checked, unchecked. Alt+S is the access key from the box's caption.
    const Step steps[] = {
        {"mouse", [&] { QTest::mouseClick(box, Qt::LeftButton); }, false},
        {"mouse", [&] { QTest::mouseClick(box, Qt::LeftButton); }, true},
        {"space", [&] { box->setFocus(); press(&form, Qt::Key_Space); }, false},
        {"space", [&] { box->setFocus(); press(&form, Qt::Key_Space); }, true},
        {"access key", [&] { press(&form, Qt::Key_S, Qt::AltModifier); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        // A different song name before each toggle lets the poll below prove that the handler ran
        // and set ZV5.mid again, whichever way the box went.
        SongFile = "ZV3.mid"; // as a test run's show may leave it
        commands.clear();
        s.toggle();
        // Polled because the mouse and key events may be handled after the call returns.
        EXPECT_TRUE(eventually([] { return SongFile == "ZV5.mid"; }));
        EXPECT_EQ(box->isChecked(), s.checkedAfter);
        // Checking the box opens and plays the setup song; clearing it closes the song.
        EXPECT_EQ(commands, s.checkedAfter ? kPlaySetupSong : kCloseSong);
    }
    EXPECT_FALSE(stored()) << "the song box is stored nowhere";
}

TEST_F(Setup, AccessKeysActAsClicks)
{
    frmSetup form;
    ASSERT_TRUE(showActive(form));
    const auto ui = controls(form);
    // Alt+U comes from the caption M&usic off and selects kOption.
    press(&form, Qt::Key_U, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return ui.kOption->isChecked(); }));
    EXPECT_FALSE(ui.lOption->isChecked()) << "one group";
    press(&form, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return ui.lOption->isChecked(); }));
    EXPECT_FALSE(ui.kOption->isChecked());
    // Alt+B toggles the background box, so pressing it twice returns the box to unchecked.
    press(&form, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return ui.BGCheck->isChecked(); }));
    press(&form, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return !ui.BGCheck->isChecked(); }));

    // Closes the next window that shows, other than the form; here that is the version dialog
    // opened by Alt+V.
    WhenWindowShows version({&form}, [](QWidget* w) { w->close(); });
    press(&form, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(eventually([&] { return version.seen(); }));
    // The setup dialog stays open after the version dialog closes.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(stored());
}

TEST_F(Setup, EnterClicksOnlyAFocusedButtonAndEscDoesNothing)
{
    put("3\r\n"); // any write would change these bytes
    frmSetup form;
    ASSERT_TRUE(showActive(form));
    const auto ui = controls(form);
    // No button is default or auto-default, so Return and Enter are not redirected to a button
    // that lacks focus.
    for (QPushButton* b : {ui.btnTest, ui.btnClose, ui.bntVersion})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();

    for (QWidget* w : std::initializer_list<QWidget*>{ui.lOption, ui.kOption, ui.BGCheck, ui.SMCheck, ui.btnTest,
                                                      ui.btnClose, ui.bntVersion}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setFocus();
        const bool background = ui.BGCheck->isChecked();
        const bool sound = ui.SMCheck->isChecked();
        const bool musicOn = ui.lOption->isChecked();
        press(&form, Qt::Key_Escape);
        // Return on a focused push button clicks it, as the second loop shows, so push buttons get
        // only Esc here. Every other control gets Esc, Return and keypad Enter.
        if (qobject_cast<QPushButton*>(w) == nullptr) {
            press(&form, Qt::Key_Return);
            press(&form, Qt::Key_Enter, Qt::KeypadModifier);
        }
        QTest::qWait(150); // a click, if one came, is animated
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ui.BGCheck->isChecked(), background);
        EXPECT_EQ(ui.SMCheck->isChecked(), sound);
        EXPECT_EQ(ui.lOption->isChecked(), musicOn);
        // The keys must not move the focus either.
        EXPECT_EQ(form.focusWidget(), w);
    }
    EXPECT_EQ(stored(), "3\r\n") << "nothing stored";

    // On a focused button, Enter is a click on that button.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        // Both Enter keys are tried on the Version button because it opens a window that the
        // watcher can close without changing any setting.
        ui.bntVersion->setFocus();
        WhenWindowShows version({&form}, [](QWidget* w) { w->close(); });
        press(&form, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(version.seen());
        EXPECT_TRUE(form.isVisible());
    }
}

TEST_F(Setup, FocusStartsInTheMusicGroupAndTabWalksTheStoredOrder)
{
    // Code 1 starts with Music on checked and code 3 with Music off, so the starting focus is
    // checked in both radio positions.
    for (const char* code : {" 1 \r\n", " 3 \r\n"}) {
        SCOPED_TRACE(code);
        put(code);
        // Called after each put so that the form built next uses the code just written.
        ResetIniReadValueForTest();
        frmSetup form;
        ASSERT_TRUE(showActive(form));
        const auto ui = controls(form);
        QWidget* first = form.focusWidget();
        // Either radio button is accepted as the place where focus starts.
        EXPECT_TRUE(first == ui.lOption || first == ui.kOption);
        QStringList walk;
        // Six Tabs from the option group visit the five other stops and then return to the group.
        for (int i = 0; i < 6; ++i) {
            press(&form, Qt::Key_Tab);
            walk << form.focusWidget()->objectName();
        }
        // The option group is one stop; the walk comes back to it.
        EXPECT_EQ(walk.mid(0, 5), QStringList({"btnTest", "btnClose", "bntVersion", "BGCheck", "SMCheck"}));
        EXPECT_TRUE(walk[5] == "lOption" || walk[5] == "kOption");
    }
}

TEST_F(Setup, ClosingByTheFrameStoresNothingAndLeavesTheSong)
{
    struct Row {
        const char* what;
        std::optional<std::string> file;
    };
    for (const Row& r : {Row{"no file", std::nullopt}, Row{"code 3", " 3 \r\n"}}) {
        SCOPED_TRACE(r.what);
        startWith(r.file);
        bool seen = false;
        // An empty list excludes no window, so the callback receives the setup form itself once
        // ShowSetupModally shows it.
        WhenWindowShows close({}, [&](QWidget* w) {
            seen = true;
            auto* form = qobject_cast<frmSetup*>(w);
            ASSERT_NE(form, nullptr);
            controls(*form).kOption->click(); // a changed choice is still not stored
            controls(*form).BGCheck->click();
            // The recorders are reset after the clicks, so anything seen afterwards comes from the
            // close alone.
            SongFile = "unchanged";
            commands.clear();
            w->close(); // the frame's close box
        });
        commands.clear();
        // Returns once the form has closed, so the checks below see the state after the close.
        ShowSetupModally();
        EXPECT_TRUE(seen);
        EXPECT_EQ(commands, Commands{}) << "the song is left as it is";
        EXPECT_EQ(stored(), r.file);
        EXPECT_EQ(SongFile, "unchanged") << "no handler ran at the close";
    }
}

TEST_F(Setup, TestStoresTheChoiceRunsTheShowAndComesBackSilentEachTime)
{
    // Starts from code 1. The clicks below change the screen to music off with background, which
    // is code 4 in the load table.
    put(" 1 \r\n");
    frmSetup form;
    ASSERT_TRUE(showActive(form));
    const auto ui = controls(form);
    ui.kOption->click();
    ui.BGCheck->click();
    struct Run {
        const char* how;
        std::function<void()> start;
        std::function<void()> change; // before the next run
        const char* expected;
    };
    // Each run stores what the screen shows. The first stores 4; then Music on makes it 2 (music
    // on with background); then clearing Background makes it 1.
    const Run runs[] = {
        {"click", [&] { ui.btnTest->click(); }, [&] { ui.lOption->click(); }, " 4 \r\n"},
        {"access key", [&] { press(&form, Qt::Key_T, Qt::AltModifier); }, [&] { ui.BGCheck->click(); }, " 2 \r\n"},
        {"Enter on the focused button",
         [&] {
             ui.btnTest->setFocus();
             press(&form, Qt::Key_Return);
         },
         [] {}, " 1 \r\n"},
    };
    // Counts the runs so that each show gets a different pointer position: 40, then 80, then 120
    // pixels across.
    int run = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.how);
        ++run;
        std::optional<std::string> storedDuringShow;
        Commands beforeShow;
        // Runs when the show's window appears. It records what is stored and which commands came
        // so far, then ends the show with a pointer move and a key.
        WhenWindowShows show({&form}, [&](QWidget* w) {
            storedDuringShow = stored();
            beforeShow = commands;
            // A first movement is only noted; a character key then ends the show,
            // also when an earlier show of this process was ended by a key.
            // (A move to where the pointer already is would be no movement.)
            QTest::mouseMove(w->windowHandle(), QPoint(40 * run, 30));
            QTest::keyClick(w->windowHandle(), Qt::Key_Q);
        });
        // Cleared so that SongFile and commands hold only what this run produces.
        SongFile.clear();
        commands.clear();
        r.start();
        // The run is over once the watcher has fired and no window other than the form remains.
        ASSERT_TRUE(eventually([&] { return show.seen() && !newWindow({&form}); })) << "the show ran and ended";
        EXPECT_EQ(storedDuringShow, r.expected) << "stored before the show started";
        EXPECT_EQ(stored(), r.expected);
        EXPECT_TRUE(form.isVisible()) << "the dialog is back";
        EXPECT_TRUE(eventually([&] { return form.isActiveWindow(); })) << "with the keyboard";
        EXPECT_TRUE(ui.SMCheck->isChecked());
        // SongFile was cleared before the run, so it differs from ZV5.mid unless the setup song
        // was opened again, even though the setup-music box is still checked.
        EXPECT_NE(SongFile, "ZV5.mid") << "the setup song is not started again";
        EXPECT_EQ(beforeShow, kCloseSong) << "the song closed before the show";
        // Any command after the show may only close the song, never open or play one.
        for (const std::string& c : commands)
            EXPECT_EQ(c, "close song") << "nothing opened since";
        // Changes the screen to give the next run's expected code.
        r.change();
    }
}

// The setup song must be closed before the choice is stored: each "close song" notes
// what the settings file holds at that moment.
TEST_F(Setup, TestClosesTheSongBeforeItStores)
{
    put(" 1 \r\n");
    frmSetup form;
    ASSERT_TRUE(showActive(form));
    const auto ui = controls(form);
    ui.kOption->click();
    ui.BGCheck->click(); // 4 on screen, 1 in the file
    std::vector<std::optional<std::string>> atClose;
    // Runs on each recorded command. At every close song it notes what stored() returns at that
    // instant; the second argument is not used.
    platform::mci::testing::setObserver([&](std::string_view c, unsigned) {
        if (c == "close song")
            atClose.push_back(stored());
    });
    WhenWindowShows show({&form}, [](QWidget* w) {
        // A key alone would be no news after a show of this process ended by a key.
        QTest::mouseMove(w->windowHandle(), QPoint(17, 23));
        QTest::keyClick(w->windowHandle(), Qt::Key_Q);
    });
    ui.btnTest->click();
    ASSERT_TRUE(eventually([&] { return show.seen() && !newWindow({&form}); })) << "the show ran and ended";
    // The observer captures atClose by reference, so it is removed before the vector goes out of
    // scope.
    platform::mci::testing::setObserver(nullptr);
    ASSERT_FALSE(atClose.empty());
    EXPECT_EQ(atClose.front(), std::string(" 1 \r\n")) << "the first close, Test's own, comes before the store";
    // After the run, the file holds the screen's code 4.
    EXPECT_EQ(stored(), std::string(" 4 \r\n"));
}

// Ok ends the process at once, so it runs in a child of this test; the child tells on
// standard error what the file held at the close and at the end.
TEST_F(Setup, OkClosesTheSongBeforeItStoresThenEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this threaded one
    put(" 1 \r\n");
    // The block runs in a child process, which must exit with code 0 and whose standard error must
    // match the pattern. The pattern allows at most one other line between the two reports; the
    // close must see 1 and the end must see 4, which shows the close came before the store.
    EXPECT_EXIT(
        {
            frmSetup form;
            const auto ui = controls(form);
            ui.kOption->click();
            ui.BGCheck->click();
            const auto code = [this] {
                const std::optional<std::string> s = stored();
                return s ? QString::fromStdString(*s).trimmed().toStdString() : std::string("none");
            };
            platform::mci::testing::setObserver([&](std::string_view c, unsigned) {
                if (c == "close song")
                    std::fprintf(stderr, "close song finds code %s\n", code().c_str());
            });
            platform::process::atEndNow([&] { std::fprintf(stderr, "the end finds code %s\n", code().c_str()); });
            ui.btnClose->click();
        },
        ::testing::ExitedWithCode(0), "close song finds code 1\n(.*\n)?the end finds code 4\n");
}

} // namespace

// The version dialog on real widgets: its layout, and the ways it opens and closes.
#include "dialogs/frmSetup.h"
#include "dialogs/frmVersion.h"
#include "platform/dialogform.h"
#include "tests/ui/dialog_testing.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

using namespace dialogtest;
// As in the setup tests, pixel geometry is multiplied into twips, so the expected numbers are in
// stored units.
constexpr int kTw = platform::dialogform::kTwipsPerPixel;

// Groups the layout and icon tests, which use DialogTest's helpers.
class Version : public DialogTest {};

TEST_F(Version, WindowAndControlsAreLaidOutAsStored)
{
    // The version dialog is built with the setup form as its parent, so the setup form is made
    // first.
    frmSetup owner;
    frmVersion form(&owner);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Version-Info"));
    EXPECT_EQ(form.pos() * kTw, QPoint(2565, 1920)) << "the frame's corner, not centred";
    EXPECT_EQ(form.size() * kTw, QSize(4380, 4920)) << "the client area";
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = form.windowFlags();
    // A Dialog window type with a parent gives an owned window; the parent check below confirms
    // the owner.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << "owned: no task-bar button of its own";
    EXPECT_EQ(form.parentWidget(), &owner);
    for (Qt::WindowType on : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
        EXPECT_TRUE(flags.testFlag(on)) << on;
    for (Qt::WindowType off : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags.testFlag(off)) << off;

    // Two alignments are used: centred for the title and version lines, and left-aligned with
    // vertical centring for the rest.
    const Qt::Alignment centre = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    struct Row {
        const char* name;
        int x, y, width, height;
        Qt::Alignment alignment;
    };
    // Together with the count check below, this table makes these seven labels and the OK button
    // the only widgets on the dialog.
    const Row rows[] = {
        {"Label1", 240, 240, 3855, 375, centre}, {"Label2", 120, 720, 4095, 255, centre},
        {"Label4", 120, 1800, 4095, 255, left},  {"Label5", 120, 2160, 4095, 255, left},
        {"Label6", 120, 2400, 4095, 255, left},  {"Label7", 120, 2640, 4095, 255, left},
        {"Label9", 120, 4440, 2895, 255, left},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* label = form.findChild<QLabel*>(QString::fromLatin1(r.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), &form);
        EXPECT_EQ(label->geometry().topLeft() * kTw, QPoint(r.x, r.y));
        EXPECT_EQ(label->size() * kTw, QSize(r.width, r.height));
        // Only the horizontal and vertical alignment bits are compared.
        EXPECT_EQ(label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask), r.alignment);
        EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(label->wordWrap());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(label->text().isEmpty());
        const QFontMetrics metrics(label->font());
        // The labels do not wrap, so each text must fit on one line inside its contents rectangle.
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << "not clipped";
        EXPECT_LE(metrics.height(), label->height()) << "not clipped";
    }
    const auto ui = controls(form);
    EXPECT_EQ(ui.btnVersionOKbutton->geometry().topLeft() * kTw, QPoint(3000, 4320));
    EXPECT_EQ(ui.btnVersionOKbutton->size() * kTw, QSize(1215, 495));
    EXPECT_EQ(ui.btnVersionOKbutton->text(), QStringLiteral("OK"));
    // One more than the number of rows, for the OK button.
    EXPECT_EQ(form.findChildren<QWidget*>().size(), std::size(rows) + 1) << "no other controls";

    // The button lies above the date line where they overlap.
    EXPECT_TRUE(ui.btnVersionOKbutton->geometry().intersects(ui.Label9->geometry()));
    // Later children are drawn above earlier siblings, so a higher index puts the button over
    // Label9 where the two meet.
    EXPECT_GT(form.children().indexOf(ui.btnVersionOKbutton), form.children().indexOf(ui.Label9));

    EXPECT_EQ(ui.Label1->text(), QStringLiteral("ZENTROVA"));
    // The version line must contain the version macro given at build time.
    EXPECT_TRUE(ui.Label2->text().contains(QStringLiteral(ZENTROVA_VERSION)));
    for (QLabel* entry : {ui.Label5, ui.Label6, ui.Label7})
        EXPECT_TRUE(entry->text().startsWith(QLatin1Char('-'))) << "a dashed list";

    const QFontInfo title(ui.Label1->font());
    // Accepts one named face, or any family whose name contains Serif as the fallback.
    EXPECT_TRUE(title.family() == "Calisto MT" || title.family().contains(QLatin1String("Serif")))
        << title.family().toStdString();
    EXPECT_EQ(title.pixelSize(), 21) << "15.75 points at 96 dpi";
    EXPECT_TRUE(title.bold());
    EXPECT_FALSE(title.italic() || title.underline());
    const QFontInfo heading(ui.Label4->font());
    EXPECT_EQ(heading.pixelSize(), 11) << "8.25 points at 96 dpi";
    EXPECT_FALSE(heading.bold() || heading.italic());
    EXPECT_TRUE(heading.underline());
    // These must be neither bold nor underlined, unlike the title and the heading.
    for (QWidget* plain : std::initializer_list<QWidget*>{ui.Label2, ui.Label5, ui.Label9, ui.btnVersionOKbutton})
        EXPECT_FALSE(QFontInfo(plain->font()).underline() || QFontInfo(plain->font()).bold());
}

TEST_F(Version, InformationIconIsShown)
{
    frmSetup owner;
    frmVersion form(&owner);
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));
}

// Opens the dialog with the Version button and runs act on it while it is open;
// returns whether it had closed by the time the button's handler returned.
class VersionKeys : public DialogTest {
protected:
    // Builds a fresh setup form on each call, which replaces and destroys the previous one, then
    // opens the version dialog from its Version button.
    void open(std::function<void(frmVersion&)> act)
    {
        form_ = std::make_unique<frmSetup>();
        ASSERT_TRUE(showActive(*form_));
        // Cleared so that seen_ reflects only this call's opening.
        seen_ = false;
        // Fires for the next window other than the setup form, which must be the version dialog.
        WhenWindowShows open({form_.get()}, [&](QWidget* w) {
            auto* version = qobject_cast<frmVersion*>(w);
            ASSERT_NE(version, nullptr);
            seen_ = true;
            // Waits until the dialog is active, so the keys that act sends reach it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(version));
            act(*version);
            // Records whether act left the dialog open, and closes it if so.
            stillOpen_ = version->isVisible();
            if (stillOpen_)
                version->close();
        });
        // The watcher above acts on the dialog that this click opens.
        controls(*form_).bntVersion->click();
        EXPECT_TRUE(seen_);
    }

    std::unique_ptr<frmSetup> form_;
    bool seen_ = false;
    bool stillOpen_ = false;
};

TEST_F(VersionKeys, OkEnterSpaceAndTheFrameCloseItEscAndTabDoNot)
{
    // Code 4 gives Music off with Background. The checks below confirm that no key sent to the
    // version dialog changed those settings.
    put(" 4 \r\n");
    struct Row {
        const char* what;
        std::function<void(frmVersion&)> act;
        bool closes;
    };
    const Row rows[] = {
        {"click OK", [](frmVersion& v) { QTest::mouseClick(controls(v).btnVersionOKbutton, Qt::LeftButton); }, true},
        {"Enter", [](frmVersion& v) { press(&v, Qt::Key_Return); }, true},
        {"keypad Enter", [](frmVersion& v) { press(&v, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"space", [](frmVersion& v) { press(&v, Qt::Key_Space); }, true},
        {"close box", [](frmVersion& v) { v.close(); }, true},
        {"Esc", [](frmVersion& v) { press(&v, Qt::Key_Escape); }, false},
        {"Tab and Shift+Tab",
         [](frmVersion& v) {
             // OK is the only focusable control, so Tab and Shift+Tab both keep the focus on it.
             press(&v, Qt::Key_Tab);
             EXPECT_EQ(v.focusWidget(), controls(v).btnVersionOKbutton);
             press(&v, Qt::Key_Backtab, Qt::ShiftModifier);
             EXPECT_EQ(v.focusWidget(), controls(v).btnVersionOKbutton);
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        open([&](frmVersion& v) {
            EXPECT_EQ(v.focusWidget(), controls(v).btnVersionOKbutton) << "the focus starts on OK";
            EXPECT_FALSE(controls(v).btnVersionOKbutton->isDefault() || controls(v).btnVersionOKbutton->autoDefault());
            EXPECT_TRUE(v.isModal());
            // Set before the key, so the check after the dialog closes shows that nothing
            // restarted the song or changed its name.
            SongFile = "ZV5.mid";
            r.act(v);
            // A short wait lets a close triggered by the key be processed before visibility is
            // read.
            QTest::qWait(20);
        });
        // stillOpen_ was taken right after act, so it is true exactly for the keys that must not
        // close the dialog.
        EXPECT_EQ(stillOpen_, !r.closes);
        const auto ui = controls(*form_);
        EXPECT_TRUE(form_->isVisible()) << "the setup dialog is back";
        EXPECT_TRUE(ui.kOption->isChecked() && ui.BGCheck->isChecked() && ui.SMCheck->isChecked()) << "unchanged";
        EXPECT_EQ(SongFile, "ZV5.mid");
        EXPECT_EQ(stored(), " 4 \r\n");
    }
}

TEST_F(VersionKeys, EachOpeningIsBuiltAfreshAtTheSamePlace)
{
    QPoint first, second;
    QString firstText, secondText;
    open([&](frmVersion& v) {
        first = v.pos();
        firstText = controls(v).Label2->text();
        // Changing the text on the first opening shows whether the second opening reuses this
        // dialog.
        controls(v).Label2->setText(QStringLiteral("changed"));
    });
    open([&](frmVersion& v) {
        second = v.pos();
        secondText = controls(v).Label2->text();
    });
    // The same position and the original text on both openings show that a new dialog is built, at
    // a fixed place, each time.
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstText, secondText);
}

} // namespace

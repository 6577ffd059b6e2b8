/*
 * Runs the show window. Form_Load covers the screen, turns the settings code into the music and
 * background switches and places every picture from kStartPlaces; a chain of timers then plays the
 * show. Timer1 ends the title and starts the first song with the intro, Timer2 starts the flights,
 * Timer3 to Timer11 each run one scene-table row through Flight, which hands over to the next
 * timer once its craft passes the row's bound, and Timer12 silences the song and brings the title
 * back, so the cycle repeats. Key, press and move events go to CheckInput, which finds the window
 * through g_loaded.
 */
#include "show/frmSaver.h"

#include "common/Pointer.h"
#include "common/Settings.h"
#include "common/Songs.h"
#include "platform/screen.h"
#include "show/InputWatch.h"
#include "show/SaverLayout.h"
#include "show/SceneTable.h"

#include <QString>

namespace {

// Set by Form_Load and cleared only by the destructor of the window it names; loaded() also checks
// isLoaded, so a window not yet loaded, or already unloaded, yields nullptr.
frmSaver* g_loaded = nullptr;

// Design-time place and size only; Form_Load moves the window over the whole screen at 0, 0.
constexpr platform::forms::FormStyle kSaverStyle{
    .borderless = true,
    .showInTaskbar = false,
    .background = QColor(0, 0, 0),
    .left = 1155,
    .top = 1440,
    .width = 7500,
    .height = 6375,
};

// The screen is asked afresh for every W and H.
float W()
{
    return platform::screen::widthTwips();
}
float H()
{
    return platform::screen::heightTwips();
}

// Start places, set in this order, left edge then top edge. Whole-number constants
// and quotients stay in single precision; a quotient by 1.5 or 8.2 is double and
// rounded to single when the edge is set. Each W < 10000 test reads the width anew.
struct StartPlace {
    frmSaver::Picture frmSaver::*picture;
    // Functions rather than values, so each place is worked out from the screen at load time.
    double (*left)();
    double (*top)();
};

// On a 15360 by 11520 twip screen, ZentrovaPic goes to left (15360 - 4230) / 2 = 5565 and top 9720
// / 11 = 883.6, and Star04Pic, the width being 10000 or more, to left 12160 and top 0.
constexpr StartPlace kStartPlaces[] = {
    {&frmSaver::ZentrovaPic, []() -> double { return (W() - 4230) / 2; }, []() -> double { return (H() - 1800) / 11; }},
    {&frmSaver::BrelvinPic, []() -> double { return W(); }, []() -> double { return -780; }},
    {&frmSaver::Pulvo1Pic, []() -> double { return W(); }, []() -> double { return H() / 1.5; }},
    {&frmSaver::HalvekPic, []() -> double { return -2401; }, []() -> double { return H() / 14; }},
    {&frmSaver::OsseryPic, []() -> double { return W(); }, []() -> double { return H() / 2; }},
    {&frmSaver::UlvanePic, []() -> double { return W() / 8; }, []() -> double { return -2000; }},
    {&frmSaver::MorvoPic, []() -> double { return -2401; }, []() -> double { return H() / 2 - 1600; }},
    {&frmSaver::EssikPic, []() -> double { return W(); }, []() -> double { return H() / 16; }},
    {&frmSaver::OrmuldPic, []() -> double { return W() / 8.2; }, []() -> double { return -2000; }},
    {&frmSaver::Quorvanepic, []() -> double { return W() / 1.5; }, []() -> double { return -1801; }},
    {&frmSaver::Star01Pic, []() -> double { return 0; }, []() -> double { return W() < 10000 ? -1000 : 0; }},
    {&frmSaver::Star02Pic, []() -> double { return 0; }, []() -> double { return H() - 2085; }},
    {&frmSaver::Star03Pic, []() -> double { return W() - 4200; }, []() -> double { return H() - 2565; }},
    {&frmSaver::Star04Pic, []() -> double { return W() < 10000 ? W() - 2100 : W() - 3200; },
     []() -> double { return W() < 10000 ? -1200 : 0; }},
    {&frmSaver::Star05Pic, []() -> double { return W() - 4860; }, []() -> double { return 200; }},
    {&frmSaver::Star06Pic, []() -> double { return W() < 10000 ? W() - 2000 : W() - 3000; },
     []() -> double { return 1000; }},
    {&frmSaver::Star07Pic, []() -> double { return 1000; }, []() -> double { return H() - 3000; }},
    {&frmSaver::Star08Pic, []() -> double { return 2000; }, []() -> double { return 2000; }},
    {&frmSaver::Star09Pic, []() -> double { return W() / 2 - 5500; }, []() -> double { return H() - 2260; }},
    {&frmSaver::Star10Pic, []() -> double { return W() < 10000 ? W() - 4600 : W() - 5600; },
     []() -> double { return W() < 10000 ? H() - 2265 : H() - 3265; }},
};

// placeOf and stepped return early for Fixed, so the 0 is not reached from them.
float valueOf(Dim dim)
{
    return dim == Dim::W ? W() : dim == Dim::H ? H() : 0.0f;
}

bool isWhole(double d)
{
    // The cast drops any fraction: 1.5 becomes 1 and fails the test, while 404 and -350 come back
    // unchanged and pass.
    return d == static_cast<double>(static_cast<long long>(d));
}

// A place from the scene table.
float placeOf(const Term& t)
{
    if (t.dim == Dim::Fixed)
        return t.offset;
    const float v = valueOf(t.dim);
    // W(1, 2806) has a whole divisor, so W / 1 + 2806 stays in float; H(1.5) is worked in double
    // and rounded once on return.
    if (isWhole(t.divisor))
        return v / static_cast<float>(t.divisor) + t.offset;
    return static_cast<float>(v / t.divisor + t.offset);
}

// position + one step. A still step adds 0 and reads nothing of the screen.
float stepped(float position, const Term& step)
{
    if (step.dim == Dim::Fixed)
        return position + step.offset;
    const float v = valueOf(step.dim);
    // W(-350) on a 15360 width adds 15360 / -350 = -43.886 per tick, in float.
    if (isWhole(step.divisor))
        return position + v / static_cast<float>(step.divisor);
    return static_cast<float>(position + v / step.divisor);
}

const PictureLayout& layoutOf(frmSaver::Picture frmSaver::*picture)
{
    for (const PictureLayout& row : kPictureLayout)
        if (row.picture == picture)
            return row;
    return kPictureLayout[0]; // unreachable: every stacked picture has a row
}

} // namespace

frmSaver::frmSaver()
    : Form(kSaverStyle)
{
    Timer1.onTimer = [this] { Timer1_Timer(); };
    Timer2.onTimer = [this] { Timer2_Timer(); };
    // Each handler keeps a reference to its row inside kFlights, a constexpr table that lasts for
    // the whole program.
    for (const FlightRow& row : scene::kFlights)
        (this->*row.timer).onTimer = [this, &row] { Flight(row); };
    Timer12.onTimer = [this] { Timer12_Timer(); };
    // Attached bottom first, so each lies above the ones before it.
    for (auto it = std::rbegin(kStackingOrder); it != std::rend(kStackingOrder); ++it) {
        const PictureLayout& row = layoutOf(*it);
        const QString name = QString::fromLatin1(row.name);
        const QSize size(row.widthPixels, row.heightPixels);
        (this->*row.picture)
            .attach(*this, name, size, [name, size] { return platform::forms::loadPicture(name, size); }, row.visible,
                    row.enabled);
    }
}

// Clears g_loaded only when it names this window, so a different window that loaded since keeps
// its entry.
frmSaver::~frmSaver()
{
    if (g_loaded == this)
        g_loaded = nullptr;
}

frmSaver* frmSaver::loaded()
{
    return g_loaded && g_loaded->isLoaded() ? g_loaded : nullptr;
}

void frmSaver::Form_Load()
{
    g_loaded = this;
    HideMouse();
    // Set again at every load, so the movement reported when the window appears under the pointer
    // is absorbed.
    FirstMove = true;
    const float width = W();
    const float height = H();
    Move(0, 0, width, height);
    // Codes other than 1 to 4 leave MusicOn and BackgroundOn as they were.
    const IniCode code = ReadIni();
    if (code == 1) {
        MusicOn = true;
        BackgroundOn = false;
    } else if (code == 2) {
        MusicOn = true;
        BackgroundOn = true;
    } else if (code == 3) {
        MusicOn = false;
        BackgroundOn = false;
    } else if (code == 4) {
        MusicOn = false;
        BackgroundOn = true;
    }
    // Left is set before top for each picture, in table order, each from the screen as it is now.
    for (const StartPlace& place : kStartPlaces) {
        Picture& picture = this->*place.picture;
        picture.setLeft(static_cast<float>(place.left()));
        picture.setTop(static_cast<float>(place.top()));
    }
    ZentrovaPic.setVisible(true);
}

void frmSaver::Form_Unload()
{
    CloseSong();
    ShowMouse();
}

void frmSaver::Form_KeyPress(int)
{
    CheckInput(-1, -1);
}

void frmSaver::Form_MouseDown(int, int, float, float)
{
    CheckInput(-1, -1);
}

void frmSaver::Form_MouseMove(int, int, float x, float y)
{
    CheckInput(x, y);
}

// End of the title phase: the first song and the intro.
void frmSaver::Timer1_Timer()
{
    // The song is named even with music off.
    SongFile = "ZV1.mid";
    if (MusicOn)
        PlaySong();
    Timer1.setEnabled(false);
    Timer2.setEnabled(true);
    // Centred across like the title; down by (H - 1800) / 2.5 in double, so on an 11520 height
    // 9720 / 2.5 = 3888.
    TessivPic.setLeft((W() - 4230) / 2);
    TessivPic.setTop(static_cast<float>((H() - 1800) / 2.5));
    TessivPic.setVisible(true);
}

// End of the intro phase: the flights begin; the song goes on.
void frmSaver::Timer2_Timer()
{
    Timer2.setEnabled(false);
    // Timer3 runs the first row of kFlights.
    Timer3.setEnabled(true);
    TessivPic.setVisible(false);
    ZentrovaPic.setVisible(false);
}

// End of the pause: silence, and the title again where the load put it.
void frmSaver::Timer12_Timer()
{
    CloseSong();
    Timer12.setEnabled(false);
    // Starts the cycle again from the title phase.
    Timer1.setEnabled(true);
    ZentrovaPic.setVisible(true);
}

void frmSaver::Flight(const FlightRow& row)
{
    Picture& craft = this->*row.craft;
    // Shown again at every tick, not once; empty slots of a short list are null and skipped.
    if (BackgroundOn)
        for (PicturePtr background : row.shows)
            if (background)
                (this->*background).setVisible(true);

    const float place = row.ends.edge == Edge::Left ? craft.Left() : craft.Top();
    const float bound = placeOf(row.ends.bound);
    // For the first row on a 15360 width, the left edge falls from 15360 by 43.886 a tick and
    // needs 419 ticks to reach -3000 or less.
    const bool ended = row.ends.compare == Compare::AtMost ? place <= bound : place >= bound;
    if (ended) {
        // A short list such as {HandOver, Reset} fills its remaining slots with Done, which does
        // nothing.
        for (Action action : row.endActions) {
            switch (action) {
            case Action::HideBackgrounds:
                for (PicturePtr background : row.hides)
                    if (background)
                        (this->*background).setVisible(false);
                break;
            case Action::ChangeSong:
                CloseSong();
                // song is only set for rows that list ChangeSong; the others leave it null.
                SongFile = row.song;
                if (MusicOn)
                    PlaySong();
                break;
            // This timer is now off, but the rest of this tick still runs: the later actions and
            // the final move.
            case Action::HandOver:
                (this->*row.timer).setEnabled(false);
                (this->*row.next).setEnabled(true);
                break;
            case Action::Reset:
                // The reset place reads the screen afresh, like the start places.
                craft.setLeft(placeOf(row.resetLeft));
                craft.setTop(placeOf(row.resetTop));
                break;
            case Action::Done:
                break;
            }
        }
    }
    // Every tick moves, the end tick too: a finished craft parks one step past its reset place.
    const float left = craft.Left();
    const float top = craft.Top();
    const float newLeft = stepped(left, row.stepLeft);
    const float newTop = stepped(top, row.stepTop);
    // Both edges are set together, after any reset.
    craft.Move(newLeft, newTop);
}

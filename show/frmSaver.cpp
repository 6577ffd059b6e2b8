#include "show/frmSaver.h"

#include "app/Pointer.h"
#include "app/Settings.h"
#include "app/Songs.h"
#include "platform/screen.h"
#include "show/InputWatch.h"
#include "show/SaverLayout.h"

#include <QString>

namespace {

frmSaver* g_loaded = nullptr;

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
    double (*left)();
    double (*top)();
};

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
    // Attached bottom first, so each lies above the ones before it.
    for (auto it = std::rbegin(kStackingOrder); it != std::rend(kStackingOrder); ++it) {
        const PictureLayout& row = layoutOf(*it);
        const QString name = QString::fromLatin1(row.name);
        (this->*row.picture)
            .attach(*this, name, platform::forms::loadPicture(name, QSize(row.widthPixels, row.heightPixels)),
                    row.visible, row.enabled);
    }
}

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
    FirstMove = true;
    const float width = W();
    const float height = H();
    Move(0, 0, width, height);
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

#pragma once
// The show window: 21 pictures and 12 timers over a black, borderless window that
// covers the screen.

#include "platform/forms.h"

// The stored timers, in the order of their names Timer1 to Timer12.
struct TimerLayout {
    const char* name;
    int interval; // ms
    bool enabled; // at load
};
inline constexpr TimerLayout kTimerLayout[12] = {
    {"Timer1", 5000, true},
    {"Timer2", 5000, false},
    {"Timer3", 1, false},
    {"Timer4", 1, false},
    {"Timer5", 1, false},
    {"Timer6", 1, false},
    {"Timer7", 1, false},
    {"Timer8", 1, false},
    {"Timer9", 1, false},
    {"Timer10", 1, false},
    {"Timer11", 1, false},
    {"Timer12", 5000, false},
};

struct FlightRow;

class frmSaver : public platform::forms::Form {
public:
    using Picture = platform::forms::Picture;
    using Timer = platform::forms::Timer;

    frmSaver();
    ~frmSaver() override;

    // The show window while one is loaded, else null.
    static frmSaver* loaded();

    // Set at each load for settings codes 1 to 4 only; they outlive the window.
    static inline bool MusicOn = false;
    static inline bool BackgroundOn = false;

    Picture ZentrovaPic, TessivPic;
    Picture BrelvinPic, Pulvo1Pic, HalvekPic, OsseryPic, UlvanePic, MorvoPic, EssikPic, OrmuldPic, Quorvanepic;
    Picture Star01Pic, Star02Pic, Star03Pic, Star04Pic, Star05Pic, Star06Pic, Star07Pic, Star08Pic, Star09Pic,
        Star10Pic;

    Timer Timer1{*this, kTimerLayout[0].name, kTimerLayout[0].interval, kTimerLayout[0].enabled};
    Timer Timer2{*this, kTimerLayout[1].name, kTimerLayout[1].interval, kTimerLayout[1].enabled};
    Timer Timer3{*this, kTimerLayout[2].name, kTimerLayout[2].interval, kTimerLayout[2].enabled};
    Timer Timer4{*this, kTimerLayout[3].name, kTimerLayout[3].interval, kTimerLayout[3].enabled};
    Timer Timer5{*this, kTimerLayout[4].name, kTimerLayout[4].interval, kTimerLayout[4].enabled};
    Timer Timer6{*this, kTimerLayout[5].name, kTimerLayout[5].interval, kTimerLayout[5].enabled};
    Timer Timer7{*this, kTimerLayout[6].name, kTimerLayout[6].interval, kTimerLayout[6].enabled};
    Timer Timer8{*this, kTimerLayout[7].name, kTimerLayout[7].interval, kTimerLayout[7].enabled};
    Timer Timer9{*this, kTimerLayout[8].name, kTimerLayout[8].interval, kTimerLayout[8].enabled};
    Timer Timer10{*this, kTimerLayout[9].name, kTimerLayout[9].interval, kTimerLayout[9].enabled};
    Timer Timer11{*this, kTimerLayout[10].name, kTimerLayout[10].interval, kTimerLayout[10].enabled};
    Timer Timer12{*this, kTimerLayout[11].name, kTimerLayout[11].interval, kTimerLayout[11].enabled};

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_KeyPress(int keyAscii) override;
    void Form_MouseDown(int button, int shift, float x, float y) override;
    void Form_MouseMove(int button, int shift, float x, float y) override;

private:
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer12_Timer();
    // One tick of a flight scene (Timer3 to Timer11), as its row says.
    void Flight(const FlightRow& row);
};

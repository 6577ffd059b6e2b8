#pragma once
// The nine flight scenes as data: one row each, run by frmSaver::Flight.

#include "show/frmSaver.h"

#include <array>

// A value built from the screen: Dim / divisor + offset. A whole-number divisor keeps
// the sum in single precision; a fractional one (1.5, 8.2, 484.8) makes it double,
// rounded to single when it is given to a picture.
enum class Dim { Fixed, W, H };
struct Term {
    Dim dim;
    double divisor;
    float offset;
};

enum class Edge { Left, Top };
enum class Compare { AtMost, AtLeast }; // <=, >=
struct EndTest {
    Edge edge;
    Compare compare;
    Term bound;
};

enum class Action { Done, HideBackgrounds, ChangeSong, HandOver, Reset };

using PicturePtr = frmSaver::Picture frmSaver::*;
using TimerPtr = frmSaver::Timer frmSaver::*;

struct FlightRow {
    TimerPtr timer;
    PicturePtr craft;
    std::array<PicturePtr, 3> shows; // backgrounds made visible at every tick
    Term stepLeft, stepTop;           // added at every tick
    EndTest ends;
    std::array<Action, 4> endActions; // in this order
    std::array<PicturePtr, 3> hides;  // for HideBackgrounds
    const char* song;                 // for ChangeSong
    Term resetLeft, resetTop;
    TimerPtr next;
};

namespace scene {
// Terms as the scene table writes them: W(-350) is -W/350, W(1, 2806) is W + 2806.
constexpr Term at(float value) { return {Dim::Fixed, 1, value}; }
constexpr Term W(double divisor = 1, float plus = 0) { return {Dim::W, divisor, plus}; }
constexpr Term H(double divisor = 1, float plus = 0) { return {Dim::H, divisor, plus}; }
constexpr Term still() { return {Dim::Fixed, 1, 0}; }
using enum Action;
using enum Compare;

inline constexpr FlightRow kFlights[] = {
    {&frmSaver::Timer3, &frmSaver::BrelvinPic, {&frmSaver::Star01Pic},
     W(-350), H(400), {Edge::Left, AtMost, at(-3000)},
     {HideBackgrounds, HandOver, Reset}, {&frmSaver::Star01Pic}, nullptr,
     W(), at(-780), &frmSaver::Timer4},
    {&frmSaver::Timer4, &frmSaver::Pulvo1Pic, {&frmSaver::Star02Pic},
     W(-404), H(-900), {Edge::Left, AtMost, at(-3000)},
     {HideBackgrounds, HandOver, Reset}, {&frmSaver::Star02Pic}, nullptr,
     W(1, 2806), H(1.5), &frmSaver::Timer5},
    {&frmSaver::Timer5, &frmSaver::HalvekPic, {&frmSaver::Star05Pic},
     W(404), H(900), {Edge::Left, AtLeast, W(1, 1)},
     {HandOver, Reset}, {}, nullptr, // Star05Pic stays for the next scene
     at(-2401), H(14), &frmSaver::Timer6},
    {&frmSaver::Timer6, &frmSaver::OsseryPic, {},
     W(-404), H(1800), {Edge::Left, AtMost, at(-2401)},
     {ChangeSong, HideBackgrounds, HandOver, Reset}, {&frmSaver::Star05Pic}, "ZV2.mid",
     W(), H(2), &frmSaver::Timer7},
    {&frmSaver::Timer7, &frmSaver::UlvanePic, {&frmSaver::Star06Pic, &frmSaver::Star07Pic, &frmSaver::Star08Pic},
     W(808), H(450), {Edge::Top, AtLeast, H(1, 1)},
     {HideBackgrounds, HandOver, Reset}, {&frmSaver::Star06Pic, &frmSaver::Star07Pic, &frmSaver::Star08Pic}, nullptr,
     W(8), at(-2000), &frmSaver::Timer8},
    {&frmSaver::Timer8, &frmSaver::MorvoPic, {&frmSaver::Star09Pic},
     W(606), still(), {Edge::Left, AtLeast, W(1, 1)},
     {HideBackgrounds, ChangeSong, HandOver, Reset}, {&frmSaver::Star09Pic}, "ZV3.mid",
     at(-2401), H(2, -1600), &frmSaver::Timer9},
    {&frmSaver::Timer9, &frmSaver::EssikPic, {&frmSaver::Star03Pic},
     W(-484.8), H(900), {Edge::Left, AtMost, at(-2401)},
     {HideBackgrounds, HandOver, Reset}, {&frmSaver::Star03Pic}, nullptr,
     W(), H(16), &frmSaver::Timer10},
    {&frmSaver::Timer10, &frmSaver::OrmuldPic, {&frmSaver::Star04Pic},
     W(900), H(450), {Edge::Top, AtLeast, H(1, 1)},
     {HideBackgrounds, ChangeSong, HandOver, Reset}, {&frmSaver::Star04Pic}, "ZV4.mid",
     W(8.2), at(-2000), &frmSaver::Timer11},
    {&frmSaver::Timer11, &frmSaver::Quorvanepic, {&frmSaver::Star10Pic},
     W(-900), H(450), {Edge::Top, AtLeast, H(1, 1)},
     {HideBackgrounds, HandOver, Reset}, {&frmSaver::Star10Pic}, nullptr,
     W(1.5), at(-1801), &frmSaver::Timer12},
};
} // namespace scene

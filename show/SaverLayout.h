/*
 * Gives each of the show window's 21 pictures its member, its name, its pixel size, its colour
 * depth and its visibility and enabled state at load, plus the order in which they overlap.
 * frmSaver's constructor walks kStackingOrder from its end, finds each picture's row here by
 * member pointer and attaches the picture with that row's name, size and flags, so every picture
 * in the stacking order needs a row.
 */
#pragma once
// The stored layout of the show window's pictures.

#include "show/frmSaver.h"

// The name and pixel size serve twice: for the attach call and for the loadPicture call that
// fetches the image.
struct PictureLayout {
    // The lookup key: layoutOf compares it against the rows in order and takes the first match.
    frmSaver::Picture frmSaver::*picture;
    const char* name;
    int widthPixels, heightPixels;
    int bitsPerPixel;
    // Crafts start visible but Form_Load places them all off screen; the title starts hidden and
    // Form_Load shows it.
    bool visible; // at load
    // Passed to attach unchanged; false only for the title and the first craft.
    bool enabled;
};

// Row order here sets neither stacking nor flight order; lookups go by member pointer alone.
inline constexpr PictureLayout kPictureLayout[] = {
    {&frmSaver::ZentrovaPic, "ZentrovaPic", 282, 120, 8, false, false}, // title
    {&frmSaver::TessivPic, "TessivPic", 282, 120, 8, false, true},       // intro
    {&frmSaver::BrelvinPic, "BrelvinPic", 135, 104, 24, true, false},    // crafts, in flight order
    {&frmSaver::Pulvo1Pic, "Pulvo1Pic", 187, 146, 8, true, true},
    {&frmSaver::HalvekPic, "HalvekPic", 160, 120, 8, true, true},
    {&frmSaver::OsseryPic, "OsseryPic", 160, 120, 8, true, true},
    {&frmSaver::UlvanePic, "UlvanePic", 160, 120, 8, true, true},
    {&frmSaver::MorvoPic, "MorvoPic", 160, 120, 8, true, true},
    {&frmSaver::EssikPic, "EssikPic", 160, 120, 8, true, true},
    {&frmSaver::OrmuldPic, "OrmuldPic", 160, 120, 8, true, true},
    {&frmSaver::Quorvanepic, "Quorvanepic", 160, 120, 8, true, true},
    {&frmSaver::Star01Pic, "Star01Pic", 139, 361, 24, false, true}, // backgrounds
    {&frmSaver::Star02Pic, "Star02Pic", 434, 135, 24, false, true},
    {&frmSaver::Star03Pic, "Star03Pic", 290, 171, 24, false, true},
    {&frmSaver::Star04Pic, "Star04Pic", 211, 375, 24, false, true},
    {&frmSaver::Star05Pic, "Star05Pic", 324, 140, 24, false, true},
    {&frmSaver::Star06Pic, "Star06Pic", 177, 161, 24, false, true},
    {&frmSaver::Star07Pic, "Star07Pic", 98, 104, 24, false, true},
    {&frmSaver::Star08Pic, "Star08Pic", 75, 109, 24, false, true},
    {&frmSaver::Star09Pic, "Star09Pic", 731, 151, 24, false, true},
    {&frmSaver::Star10Pic, "Star10Pic", 375, 211, 24, false, true},
};

// Where pictures overlap, the first lies above all the others. Backgrounds above
// crafts; the two pictures that take no input lowest.
inline constexpr frmSaver::Picture frmSaver::*kStackingOrder[] = {
    &frmSaver::Star10Pic, &frmSaver::Star09Pic, &frmSaver::Star08Pic,  &frmSaver::Star07Pic, &frmSaver::Star06Pic,
    &frmSaver::Star05Pic, &frmSaver::Star04Pic, &frmSaver::Star03Pic,  &frmSaver::Star02Pic, &frmSaver::Star01Pic,
    &frmSaver::Quorvanepic, &frmSaver::MorvoPic, &frmSaver::OrmuldPic, &frmSaver::EssikPic,  &frmSaver::UlvanePic,
    &frmSaver::OsseryPic, &frmSaver::HalvekPic, &frmSaver::Pulvo1Pic,  &frmSaver::TessivPic, &frmSaver::ZentrovaPic,
    &frmSaver::BrelvinPic,
};

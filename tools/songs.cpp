// The five songs, composed for General MIDI. Lengths are in sixteenths in the
// note strings; chords are one per bar unless a bar lists several.
#include "assetgen.h"
#include "midifile.h"

namespace assetgen {
namespace {

using midi::Song;
using midi::progression;

// Channels, the same in every song.
constexpr int kLead = 0, kHarmony = 1, kBass = 2, kColour = 3, kCounter = 4;

// ZV1: the opening. Slow and wide in D with a lydian lift; horn theme over a
// warm pad and falling celesta, drums only as a heartbeat and swells.
QByteArray openingSong()
{
    // Arguments are tempo, beats per bar, beat unit and gain. Each part is name, channel, General
    // MIDI program counted from zero (60 French horn, 89 warm pad, 35 fretless bass, 8 celesta, 48
    // strings), volume, pan and reverb.
    Song s(72, 4, 4, 1.2);
    auto &horn = s.part("Horn", kLead, 60, 100, 60, 70);
    auto &pad = s.part("Pad", kHarmony, 89, 84, 64, 90);
    auto &bass = s.part("Bass", kBass, 35, 100, 64, 40);
    auto &celesta = s.part("Celesta", kColour, 8, 70, 84, 90);
    auto &strings = s.part("Strings", kCounter, 48, 78, 44, 80);
    s.drumKit(92, 70);

    const QString intro = "D E/D D E/D";
    const QString verse = "D E/D Bm G D E/D G A";
    const QString bridge = "Bm G D A Bm G Em7 Asus4,A";
    const QString coda = "D E/D Gmaj7 D";
    // The theme is 64 + 64 = 128 sixteenths, exactly the eight verse bars at 16 sixteenths to a
    // 4/4 bar. themeEnd differs only in splitting the last E5:16 into E5 and C#5.
    const QString theme =
        "A4:8 D5:4 E5:4 F#5:12 E5:4 D5:8 B4:4 C#5:4 D5:16 "
        "A4:8 D5:4 E5:4 G#5:8 F#5:4 E5:4 D5:4 E5:4 F#5:4 G5:4 E5:16";
    const QString themeEnd =
        "A4:8 D5:4 E5:4 F#5:12 E5:4 D5:8 B4:4 C#5:4 D5:16 "
        "A4:8 D5:4 E5:4 G#5:8 F#5:4 E5:4 D5:4 E5:4 F#5:4 G5:4 E5:8 C#5:8";
    const QString answer =
        "F#5:6 E5:2 D5:8 B4:4 D5:4 G5:8 F#5:6 E5:2 D5:4 A4:4 C#5:8 E5:8 "
        "F#5:6 G5:2 A5:8 B5:8 A5:4 G5:4 F#5:4 G5:4 E5:8 E5:12 r:4";

    // Sections: intro 4, verse 8, bridge 8, verse 8, coda 4 bars.
    const long verse1 = s.bar(4), bridge1 = s.bar(12), verse2 = s.bar(20), codaAt = s.bar(28), end = s.bar(32);
    // One chord per bar across the form: 4 + 8 + 8 + 8 + 4 = 32 chords for bars 0–31. The bridge's
    // last bar shares Asus4 and A evenly.
    const auto all = progression(intro + " " + verse + " " + bridge + " " + verse + " " + coda, 0, s.barTicks);
    s.pad(pad, kHarmony, all, 57, 62);
    s.arpeggio(celesta, kColour, all, 74, "3 2 1 0 2 1", 2, 46);
    // Intro and coda hold the root all bar. The middle sections play the root, the fifth on beat
    // three (sixteenth 8) and the root again on beat four (sixteenth 12).
    s.bass(bass, kBass, progression(intro, 0, s.barTicks), 38, "R---------------", 76);
    s.bass(bass, kBass, progression(verse + " " + bridge + " " + verse, verse1, s.barTicks), 38,
           "R-------5---R---", 84);
    s.bass(bass, kBass, progression(coda, codaAt, s.barTicks), 38, "R---------------", 76);

    s.melody(horn, kLead, verse1, theme, 84);
    s.melody(strings, kCounter, bridge1, answer, 80);
    // Two bars of rest put the horn's reply in bars 18–19, so it ends exactly at verse2.
    s.melody(horn, kLead, bridge1 + s.bar(4), "r:16 r:16 G4:8 B4:8 A4:16", 66);
    s.melody(horn, kLead, verse2, themeEnd, 92);
    s.melody(strings, kCounter, verse2, "D4:16 E4:16 F#4:16 G4:16 F#4:16 G#4:16 B4:16 C#5:16", 58);
    // The held D runs 16 + 16 + 16 + 12 = 60 sixteenths, to one beat before the end. Legato 1.0
    // replaces the default 0.92 for this long note.
    s.melody(horn, kLead, codaAt, "D5:16 -:16 -:16 -:12", 78, 0, 1.0);
    s.melody(strings, kCounter, codaAt, "A4:16 B4:16 B4:16 A4:16", 56);

    // A heartbeat under the tunes, a swell into each section.
    const std::vector<std::pair<int, QString>> heartbeat = {
        {36, "X.......x......."}, {51, "o...o...o...o..."}, {42, "..o...o...o...o."}};
    const std::vector<std::pair<int, QString>> halfTime = {
        {36, "X.......x.x....."}, {38, "........x......."}, {51, "x...o...x...o..."}};
    // Drum keys follow the General MIDI percussion map: 36 bass drum, 38 snare, 42 closed hi-hat,
    // 51 ride, 81 open triangle.
    s.drums(0, 4, {{81, "o..............."}});
    s.crash(verse1);
    s.drums(verse1, 8, heartbeat);
    // Fills are placed back from the next section: 4 sixteenths is the last beat of bar 11, and 8
    // is the last two beats of bar 19.
    s.drumFill(bridge1 - s.sixteenth() * 4, 4, 70);
    s.crash(bridge1);
    s.drums(bridge1, 8, halfTime);
    s.drumFill(verse2 - s.sixteenth() * 8, 8, 72);
    s.crash(verse2, 110);
    s.drums(verse2, 8, halfTime);
    s.crash(codaAt, 100);
    // The coda pattern covers bars 28–30, and bar 31 carries only the last crash. file() is given
    // bar 32 so the file reaches the end of the form.
    s.drums(codaAt, 3, {{51, "o.......o......."}, {36, "x..............."}});
    s.crash(s.bar(31), 80);
    return s.file(end);
}

// ZV2: the first journey. A driving synth run in A minor, four on the floor.
QByteArray journeySong()
{
    Song s(126, 4, 4, 0.75);
    auto &lead = s.part("Lead", kLead, 81, 92, 64, 50);
    auto &strings = s.part("Synth strings", kHarmony, 50, 76, 64, 70);
    auto &bass = s.part("Synth bass", kBass, 38, 100, 64, 20);
    auto &arp = s.part("Arpeggio", kColour, 80, 62, 40, 60);
    auto &brass = s.part("Brass", kCounter, 62, 70, 88, 50);
    s.drumKit(100, 40);

    const QString loopA = "Am F C G Am F C G";
    const QString loopB = "Dm Am F E Dm Am F E";
    const QString themeA =
        "A4:3 C5:3 E5:2 D5:4 C5:4 A4:4 C5:4 F5:6 E5:2 G5:4 E5:4 C5:4 E5:4 D5:12 r:4 "
        "A4:3 C5:3 E5:2 A5:4 G5:4 F5:4 E5:4 C5:4 A4:4 G4:4 C5:4 E5:4 G5:4 B4:8 D5:8";
    const QString themeB =
        "F5:6 E5:2 D5:4 A4:4 C5:6 B4:2 A4:8 A4:4 C5:4 F5:4 A5:4 G#5:8 B5:4 G#5:4 "
        "A5:6 G5:2 F5:4 D5:4 E5:6 D5:2 C5:8 D5:4 C5:4 A4:4 C5:4 B4:12 E5:4";

    // intro 4, A 8, B 8, A 8, B 8 (an octave up), outro 4
    const long a1 = s.bar(4), b1 = s.bar(12), a2 = s.bar(20), b2 = s.bar(28), outro = s.bar(36), end = s.bar(40);
    // The form is 4 + 8 + 8 + 8 + 8 + 4 = 40 bars, matching end. Arpeggio and bass run through all
    // of it, the pad only through the four loops from a1.
    const QString form = "Am F C G " + loopA + " " + loopB + " " + loopA + " " + loopB + " Am F Am Am";
    const auto all = progression(form, 0, s.barTicks);
    s.arpeggio(arp, kColour, all, 57, "0 1 2 3 2 1 3 4", 1, 58);
    s.bass(bass, kBass, all, 33, "R.RORRO.R.RORRO.", 92);
    s.pad(strings, kHarmony, progression(loopA + " " + loopB + " " + loopA + " " + loopB, a1, s.barTicks), 55, 56);

    s.melody(lead, kLead, a1, themeA, 96);
    s.melody(lead, kLead, b1, themeB, 96);
    s.melody(lead, kLead, a2, themeA, 100);
    s.melody(brass, kCounter, a2, "E4:16 F4:16 E4:16 D4:16 E4:16 F4:16 G4:16 B4:16", 70);
    // Transpose 12 lifts the second B theme an octave.
    s.melody(lead, kLead, b2, themeB, 88, 12);
    s.melody(brass, kCounter, b2, "A4:16 A4:16 A4:16 G#4:16 A4:16 A4:16 A4:16 B4:16", 76);
    s.melody(lead, kLead, outro, "A5:8 G5:4 E5:4 F5:8 E5:4 C5:4 A4:16 -:12", 94);

    const std::vector<std::pair<int, QString>> groove = {
        {36, "X...x...X...x..."}, {38, "....X.......X..."}, {42, "x.x.x.x.x.x.x.x."}};
    const std::vector<std::pair<int, QString>> drive = {
        {36, "X...x...X...x.x."}, {38, "....X.......X..o"}, {42, "x.o.x.o.x.o.x.o."}, {46, "..x...x...x...x."}};
    s.drums(0, 2, {{36, "X...x...X...x..."}, {42, "..x...x...x...x."}});
    s.drums(s.bar(2), 2, {{36, "X...x...X...x..."}, {42, "x.x.x.x.x.x.x.x."}, {38, "............x.x."}});
    // Each section opens with a crash. Its fill starts 4 sixteenths (A, the last beat) or 8 (B,
    // the last two beats) before the next section.
    for (long at : {a1, a2}) {
        s.crash(at);
        s.drums(at, 8, groove);
        s.drumFill(at + s.bar(8) - s.sixteenth() * 4, 4, 84);
    }
    for (long at : {b1, b2}) {
        s.crash(at);
        s.drums(at, 8, drive);
        s.drumFill(at + s.bar(8) - s.sixteenth() * 8, 8, 86);
    }
    s.crash(outro, 112);
    s.drums(outro, 2, groove);
    // The outro's third bar, bar 38, hits bass drum and snare together on beats one and three. Bar
    // 39 has only the crash.
    s.drums(outro + s.bar(2), 1, {{36, "X.......X......."}, {38, "X.......X......."}});
    s.crash(s.bar(39), 116);
    return s.file(end);
}

// ZV3: the second journey. A loping 6/8 in E dorian: pan flute over harp,
// hand drums and tambourine, with a broad bridge in C.
QByteArray wanderingSong()
{
    // In 6/8 a bar is six eighths, or twelve sixteenths. So every drum and bass pattern here is
    // twelve characters, and each theme is 96 sixteenths for eight bars.
    Song s(138, 6, 8, 1.25);
    auto &flute = s.part("Pan flute", kLead, 75, 100, 58, 70);
    auto &harp = s.part("Harp", kHarmony, 46, 90, 76, 70);
    auto &bass = s.part("Bass", kBass, 32, 100, 64, 30);
    auto &strings = s.part("Strings", kColour, 48, 70, 50, 80);
    auto &fiddle = s.part("Fiddle", kCounter, 40, 74, 90, 60);
    s.drumKit(92, 50);

    const QString loopA = "Em A Em D C D B7 Em";
    const QString loopB = "G D Em C G D C B7";
    const QString loopC = "C D Bm Em C D Asus4 A";
    const QString themeA =
        "E5:4 F#5:2 G5:4 E5:2 A5:6 G5:2 F#5:2 E5:2 B4:4 E5:2 G5:4 F#5:2 D5:6 A4:6 "
        "G4:2 C5:2 E5:2 G5:4 E5:2 F#5:4 E5:2 D5:4 A4:2 B4:4 D#5:2 F#5:6 E5:12";
    const QString themeB =
        "D5:4 G5:2 B5:6 A5:4 F#5:2 D5:6 G5:4 F#5:2 E5:4 D5:2 E5:6 G5:6 "
        "B5:4 A5:2 G5:4 D5:2 F#5:4 E5:2 D5:4 F#5:2 E5:4 D5:2 C5:4 B4:2 B4:6 D#5:6";
    const QString themeC = "E5:12 F#5:12 D5:6 B4:6 E5:6 G5:6 G5:6 E5:6 A5:6 F#5:6 D5:12 C#5:12";

    // intro 4, A 8, A 8, B 8, A 8, C 8, A 8, outro 4
    const long a1 = s.bar(4), a2 = s.bar(12), b1 = s.bar(20), a3 = s.bar(28), c1 = s.bar(36), a4 = s.bar(44),
               outro = s.bar(52), end = s.bar(56);
    // 4 + 6 × 8 + 4 = 56 bars, matching end at bar 56.
    const QString form = "Em A Em D " + loopA + " " + loopA + " " + loopB + " " + loopA + " " + loopC + " " + loopA +
                         " Em C Em Em";
    const auto all = progression(form, 0, s.barTicks);
    // Six harp steps of two sixteenths fill one 12-sixteenth bar.
    s.arpeggio(harp, kHarmony, all, 52, "0 1 2 3 2 1", 2, 64);
    // Root on the first dotted-quarter beat, fifth on the second at sixteenth 6.
    s.bass(bass, kBass, all, 40, "R-----5-----", 86);
    // The strings pad plays only from b1 through the C section, bars 20–43.
    s.pad(strings, kColour, progression(loopB + " " + loopA + " " + loopC, b1, s.barTicks), 55, 50);

    s.melody(flute, kLead, a1, themeA, 90);
    s.melody(flute, kLead, a2, themeA, 94);
    s.melody(fiddle, kCounter, a2, "B4:12 C#5:12 B4:12 A4:12 G4:12 A4:12 F#4:12 G4:12", 60);
    s.melody(flute, kLead, b1, themeB, 96);
    // With transpose −12 the fiddle plays the theme an octave down, alone here where the flute
    // rests and under the flute again at a4.
    s.melody(fiddle, kCounter, a3, themeA, 76, -12);
    s.melody(flute, kLead, c1, themeC, 90);
    s.melody(fiddle, kCounter, c1, "G4:12 A4:12 F#4:12 G4:12 E4:12 F#4:12 E4:12 E4:12", 64);
    s.melody(flute, kLead, a4, themeA, 100);
    s.melody(fiddle, kCounter, a4, themeA, 70, -12);
    s.melody(flute, kLead, outro, "B4:6 E5:6 G5:12 F#5:6 D5:6 E5:12", 90);

    const std::vector<std::pair<int, QString>> lope = {
        {36, "X.....x....."}, {61, "..o.o...o.o."}, {60, "o.....o....o"}, {54, "x.o.o.x.o.o."}};
    const std::vector<std::pair<int, QString>> gallop = {
        {36, "X.....X....."}, {38, "......x....."}, {61, "..x.x...x.x."}, {54, "x.o.x.x.o.x."}};
    s.drums(0, 4, {{60, "o.....o....."}, {61, "..o.o...o.o."}});
    s.crash(a1, 90);
    // Sixteen bars of lope cover both opening A sections. The 6-sixteenth fill before b1 is half a
    // bar.
    s.drums(a1, 16, lope);
    s.drumFill(b1 - s.sixteenth() * 6, 6, 76);
    s.crash(b1);
    s.drums(b1, 8, gallop);
    s.crash(a3, 96);
    s.drums(a3, 8, lope);
    s.crash(c1, 90);
    // General MIDI keys: 54 tambourine, 60 and 61 high and low bongo, 81 open triangle. The C
    // section thins to a downbeat kick and triangle with a soft tambourine on the second beat.
    s.drums(c1, 8, {{36, "X..........."}, {81, "x..........."}, {54, "......o....."}});
    s.drumFill(a4 - s.sixteenth() * 6, 6, 80);
    s.crash(a4, 108);
    s.drums(a4, 8, gallop);
    s.crash(outro, 100);
    s.drums(outro, 3, {{36, "X.....x....."}, {54, "x.o.o.x.o.o."}});
    s.crash(s.bar(55), 100);
    return s.file(end);
}

// ZV4: the closing theme. A broad anthem in C that lifts a step to D for its
// last chorus; strings and trumpet over choir and timpani.
QByteArray closingSong()
{
    // Program 47 on kColour is General MIDI timpani, so its part is written as melody notes rather
    // than drum keys.
    Song s(88, 4, 4, 1.27);
    auto &strings = s.part("Strings", kLead, 48, 100, 50, 80);
    auto &choir = s.part("Choir", kHarmony, 52, 74, 64, 90);
    auto &bass = s.part("Contrabass", kBass, 43, 100, 64, 50);
    auto &timpani = s.part("Timpani", kColour, 47, 90, 70, 70);
    auto &trumpet = s.part("Trumpet", kCounter, 56, 88, 80, 70);
    s.drumKit(90, 60);

    const QString loopA = "C G/B Am F C F G G";
    const QString loopB = "F G Em Am F G C C";
    const QString themeA =
        "E5:6 D5:2 C5:8 D5:6 E5:2 B4:8 C5:4 E5:4 A5:6 G5:2 F5:12 r:4 "
        "E5:6 F5:2 G5:8 A5:6 G5:2 F5:4 E5:4 D5:4 E5:4 F5:4 B4:4 D5:16";
    const QString themeB =
        "C5:4 F5:4 A5:8 B5:6 A5:2 G5:8 G5:4 E5:4 B4:8 C5:6 D5:2 E5:8 "
        "F5:6 E5:2 D5:4 C5:4 D5:6 G5:2 G5:8 E5:8 D5:4 E5:4 C5:16";

    // intro 4, A 8, B 8, A 8, B 8 up a step, outro 4
    const long a1 = s.bar(4), b1 = s.bar(12), a2 = s.bar(20), b2 = s.bar(28), outro = s.bar(36), end = s.bar(40);
    const auto first = progression("C F C G " + loopA + " " + loopB + " " + loopA, 0, s.barTicks);
    // Bars 0–27 are in C. lifted starts at b2 with transpose 2, moving loopB and the closing bars
    // a whole step up into D for bars 28–39.
    const auto lifted = progression(loopB + " C F/C C C", b2, s.barTicks, 2);
    // Iterating over pointers applies the same pad and bass to both halves without copying the
    // chord vectors.
    for (const auto *part : {&first, &lifted}) {
        s.pad(choir, kHarmony, *part, 55, 60);
        s.bass(bass, kBass, *part, 36, "R-------R---5---", 84);
    }
    // Four bars: C, a bar's rest, C, then a half-note G and four eighth-note Gs leading into a1.
    s.melody(timpani, kColour, 0, "C3:16 r:16 C3:16 G2:8 G2:2 G2:2 G2:2 G2:2", 80);
    for (long at : {a1, b1, a2})
        s.melody(timpani, kColour, at + s.bar(7), "r:8 G2:2 G2:2 G2:2 G2:2", 84);
    // Before the lift the pickup uses A instead of G. Accented D hits ('!') follow on bars 36 and
    // 38.
    s.melody(timpani, kColour, b2 + s.bar(7), "r:8 A2:2 A2:2 A2:2 A2:2 D3:16! r:16 D3:16!", 86);

    s.melody(strings, kLead, a1, themeA, 88);
    s.melody(strings, kLead, b1, themeB, 92);
    s.melody(trumpet, kCounter, b1 + s.bar(4), "r:16 r:16 E5:8 D5:8 E5:16", 70);
    s.melody(trumpet, kCounter, a2, themeA, 96);
    s.melody(strings, kLead, a2, "G4:16 G4:16 A4:16 A4:16 G4:16 A4:16 B4:16 B4:16", 70);
    // Trumpet at +2 and strings at +14 (an octave and a step) follow the chords' lift into D.
    s.melody(trumpet, kCounter, b2, themeB, 100, 2);
    s.melody(strings, kLead, b2, themeB, 84, 14);
    s.melody(trumpet, kCounter, outro, "F#5:16 G5:16 A5:16 -:12", 96, 0, 1.0);
    s.melody(strings, kLead, outro, "D6:16 B5:16 D6:16 -:12", 80, 0, 1.0);

    const std::vector<std::pair<int, QString>> march = {
        {36, "X.......X......."}, {38, "....x.......x..."}, {51, "x...x...x...x..."}};
    const std::vector<std::pair<int, QString>> anthem = {
        {36, "X.....x.X......."}, {38, "....X.......X..."}, {51, "x.x.x.x.x.x.x.x."}};
    s.crash(0, 90);
    s.crash(a1, 96);
    s.drums(a1, 8, {{36, "X.......x......."}, {51, "x...o...x...o..."}});
    s.crash(b1, 100);
    s.drums(b1, 8, march);
    // Eight sixteenths is the last two beats before the section.
    s.drumFill(a2 - s.sixteenth() * 8, 8, 80);
    s.crash(a2, 108);
    s.drums(a2, 8, march);
    s.drumFill(b2 - s.sixteenth() * 8, 8, 90);
    s.crash(b2, 116);
    s.drums(b2, 8, anthem);
    s.crash(outro, 116);
    s.drums(outro, 2, {{51, "x...x...x...x..."}, {36, "X..............."}});
    // The outro pattern covers only bars 36–37, so bars 38–39 have just this crash.
    s.crash(s.bar(38), 112);
    return s.file(end);
}

// ZV5: the setup song. Calm and light in F: electric piano, flute and a soft
// brush-like groove of side stick and hi-hat.
QByteArray setupSong()
{
    Song s(80, 4, 4, 1.3);
    auto &flute = s.part("Flute", kLead, 73, 96, 56, 70);
    auto &piano = s.part("Electric piano", kHarmony, 4, 90, 70, 60);
    auto &bass = s.part("Bass", kBass, 33, 96, 64, 30);
    auto &vibes = s.part("Vibraphone", kColour, 11, 70, 90, 80);
    s.drumKit(78, 50);

    const QString loopA = "Fmaj7 Dm7 Gm7 C7 Fmaj7 Dm7 Bbmaj7 C7";
    const QString loopB = "Bbmaj7 Am7 Gm7 Fmaj7 Bbmaj7 Am7 Gm7 C7";
    const QString themeA =
        "A4:4 C5:4 E5:8 D5:6 C5:2 A4:8 Bb4:4 D5:4 F5:6 E5:2 E5:8 G4:8 "
        "A4:4 C5:4 F5:6 E5:2 F5:4 E5:4 D5:4 C5:4 D5:6 C5:2 A4:8 G4:12 r:4";
    const QString themeB =
        "F5:6 E5:2 D5:8 E5:6 D5:2 C5:8 D5:4 C5:4 Bb4:4 A4:4 A4:12 r:4 "
        "F5:4 G5:4 A5:8 G5:6 F5:2 E5:8 D5:4 F5:4 E5:4 D5:4 C5:12 r:4";

    // intro 4, A 8, B 8, A 8, outro 4
    const long a1 = s.bar(4), b1 = s.bar(12), a2 = s.bar(20), outro = s.bar(28), end = s.bar(32);
    const auto all =
        progression("Fmaj7 Bbmaj7 Fmaj7 C7 " + loopA + " " + loopB + " " + loopA + " Fmaj7 Bbmaj7 Fmaj7 Fmaj7", 0,
                    s.barTicks);
    // Piano comps on beat one and the "and" of two.
    for (const auto &c : all) {
        // Each one-bar chord becomes two hits. on sounds six sixteenths from the downbeat; push
        // starts at sixteenth 6, the "and" of beat two, and lasts 10, so 6 + 10 fills the bar.
        // This relies on every chord here lasting one whole bar.
        midi::Chord on = c, push = c;
        on.length = s.sixteenth() * 6;
        push.start = c.start + s.sixteenth() * 6;
        push.length = s.sixteenth() * 10;
        // Each chord goes in a one-element vector. The push is softer, 52 against 60.
        s.pad(piano, kHarmony, {on}, 53, 60);
        s.pad(piano, kHarmony, {push}, 53, 52);
    }
    // The bass re-strikes the root at sixteenth 6 with the piano's push, then plays the fifth on
    // beat three and the third on beat four.
    s.bass(bass, kBass, all, 36, "R-----R-5---3---", 78);
    s.melody(flute, kLead, a1, themeA, 80);
    s.melody(flute, kLead, b1, themeB, 84);
    // Eight bars of a half-bar rest and a half note, one answer per bar on beat three.
    s.melody(vibes, kColour, b1, "r:8 A5:8 r:8 G5:8 r:8 F5:8 r:8 E5:8 r:8 D6:8 r:8 C6:8 r:8 Bb5:8 r:8 E5:8", 56);
    s.melody(flute, kLead, a2, themeA, 84);
    // Three bars of rest put the rising figure in the fourth bar of the second A, bar 23.
    s.melody(vibes, kColour, a2, "r:16 r:16 r:16 E5:4 G5:4 Bb5:8", 54);
    s.melody(vibes, kColour, outro, "A5:4 C6:4 E6:8 F5:4 A5:4 D6:8 A5:4 C6:4 E6:8 F6:16", 58);
    s.melody(flute, kLead, outro, "r:16 r:16 C5:8 E5:8 F5:16", 74);

    const std::vector<std::pair<int, QString>> brushes = {
        {36, "x.........x....."}, {37, "....o.......o..."}, {42, "o.o.o.o.o.o.o.oo"}};
    s.drums(0, 4, {{42, "o...o...o...o..."}});
    // One pattern runs 24 bars through A, B and A (bars 4–27). This song has no crash or fill; key
    // 37 is side stick.
    s.drums(a1, 24, brushes);
    s.drums(outro, 3, {{36, "o..............."}, {42, "o...o...o...o..."}});
    // The last bar holds a single soft hit on key 53, the ride bell.
    s.drums(s.bar(31), 1, {{53, "o..............."}});
    return s.file(end);
}

}  // namespace

// Built once, on the first call. Each entry pairs an output file name with the function that
// composes it, and no song is composed until that function is called.
const std::vector<SongEntry> &songs()
{
    static const std::vector<SongEntry> table = {
        {"ZV1.mid", openingSong}, {"ZV2.mid", journeySong}, {"ZV3.mid", wanderingSong},
        {"ZV4.mid", closingSong}, {"ZV5.mid", setupSong}};
    return table;
}

}  // namespace assetgen

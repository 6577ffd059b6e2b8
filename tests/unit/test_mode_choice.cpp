/*
 * Pins ChooseMode to a rule read off its table. Texts of up to two characters give Saver when they
 * hold an s of either case and Setup otherwise, and longer texts give None. Length counts UTF-8
 * characters, and stray bytes or an embedded null must still yield a mode.
 */
#include "app/Main.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    std::string text;
    StartMode mode;
};

TEST(ModeChoice, FollowsLengthThenLetterS)
{
    // Each row pairs a text with its expected mode; "/s " differs from "/s" only by a trailing
    // space, which makes it three characters and so None.
    const Row rows[] = {
        {"", StartMode::Setup},
        {"/s", StartMode::Saver},
        {"/S", StartMode::Saver},
        {"s", StartMode::Saver},
        {"S", StartMode::Saver},
        {"ss", StartMode::Saver},
        {"s/", StartMode::Saver},
        {"-s", StartMode::Saver},
        {"xs", StartMode::Saver},
        {"/c", StartMode::Setup},
        {"/a", StartMode::Setup},
        {"/p", StartMode::Setup},
        {"x", StartMode::Setup},
        {" ", StartMode::Setup},
        {"/p 1234", StartMode::None},
        {"/c:1234", StartMode::None},
        {"sss", StartMode::None},
        {"/s ", StartMode::None},
        {"abc", StartMode::None},
        {std::string(100000, 's'), StartMode::None},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChooseMode(row.text), row.mode) << '"' << row.text.substr(0, 20) << '"';
}

TEST(ModeChoice, CountsCharactersNotBytes)
{
    // Two characters of two bytes each still reach the search.
    EXPECT_EQ(ChooseMode("\xc3\xa9s"), StartMode::Saver);        // "és"
    // Four bytes but two characters with no s, so Setup rather than None.
    EXPECT_EQ(ChooseMode("\xc3\xa9\xc3\xa9"), StartMode::Setup); // "éé"
    EXPECT_EQ(ChooseMode("\xc3\xa9\xc3\xa9s"), StartMode::None); // three characters
}

TEST(ModeChoice, InvalidUtf8NeverCrashes)
{
    // A stray byte with no s gives Setup, as any one-character text without s does.
    EXPECT_EQ(ChooseMode("\xff"), StartMode::Setup);
    EXPECT_EQ(ChooseMode("\xffS"), StartMode::Saver);
    EXPECT_EQ(ChooseMode("\xff\xfe\xfd"), StartMode::None);
    // The length-taking constructor keeps the leading null byte, so the text is two characters,
    // one of them s.
    EXPECT_EQ(ChooseMode(std::string("\0s", 2)), StartMode::Saver);
    std::string all;
    // Bytes 1 to 255 include at least 127 ASCII characters, so the text is long in any count and
    // must give None.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(ChooseMode(all), StartMode::None);
}

} // namespace

/*
 * Checks the exact MCI command strings that the song helpers send, and the result each command
 * gets back. The fixture starts the audio service with a soundfont path that cannot exist, so
 * nothing sounds. An observer records every command and its result in order, so each test can
 * assert on the whole sequence.
 */
#include "common/Songs.h"
#include "platform/mci.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace mci = platform::mci;

class SongPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No synthesizer: these tests look only at what is sent.
        mci::testing::restart("/nonexistent/none.sf2");
        // Every command is stored with its numeric result, so tests can check what was sent and
        // what it returned.
        mci::testing::setObserver([this](std::string_view command, unsigned result) {
            sent_.emplace_back(std::string(command), result);
        });
    }
    void TearDown() override
    {
        mci::testing::setObserver(nullptr);
        // SongFile is global state, so it is emptied here to keep one test's file name from
        // leaking into the next.
        SongFile.clear();
    }
    std::vector<std::pair<std::string, unsigned>> sent_;
};

TEST_F(SongPlayer, PlaySongSendsOpenThenPlayWithTheExactTexts)
{
    SongFile = "ZV3.mid";
    PlaySong();
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].first, "open ZV3.mid type sequencer alias song");
    EXPECT_EQ(sent_[1].first, "play song");
}

TEST_F(SongPlayer, PlaySongSendsBothCommandsWhenTheOpenFails)
{
    SongFile = "absent.mid";
    PlaySong();
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_NE(sent_[0].second, 0u);
    EXPECT_EQ(sent_[1].first, "play song");
    // The failed open left no device under the alias "song", so "play song" is still sent but is
    // refused as an unknown device.
    EXPECT_EQ(sent_[1].second, mci::UnknownDevice);
}

TEST_F(SongPlayer, CloseSongSendsCloseAlsoWithNothingOpen)
{
    CloseSong();
    CloseSong();
    ASSERT_EQ(sent_.size(), 2u);
    for (const auto& [command, result] : sent_) {
        EXPECT_EQ(command, "close song");
        EXPECT_EQ(result, mci::UnknownDevice);
    }
}

} // namespace

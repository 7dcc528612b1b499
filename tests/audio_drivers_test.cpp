// Which audio driver the mixer opens on: each of SDL's in turn until one has a device, never
// the disk or dummy ones unless asked for, and every driver's reason when none opens.
#include "platform/audio_drivers.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool has(const std::vector<std::string>& drivers, const std::string& name) {
    return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

TEST(AudioDriversToTry, EverySoundServerAndAlsaButNeitherDiskNorDummy) {
    const std::vector<std::string> drivers = audio_drivers_to_try();
    for (const char* server : {"pipewire", "pulseaudio", "alsa"}) {
        EXPECT_TRUE(has(drivers, server)) << server;
    }
    EXPECT_FALSE(has(drivers, "disk"));
    EXPECT_FALSE(has(drivers, "dummy"));
}

// SDL up without audio, as Media has it when the output is opened; an SDL_AUDIODRIVER in the
// environment (the tests' dummy) must not stand in for the drivers named.
class OpenAudioOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
        // The disk driver starts, then cannot open its file: a driver without a device.
        ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", "/nonexistent/bubbletide/audio.raw", 1), 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    }
    void TearDown() override {
        Mix_CloseAudio();
        SDL_Quit();
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(OpenAudioOutput, TakesTheFirstDriverThatOpensADevice) {
    const struct {
        std::vector<std::string> drivers;
        const char* opened_on;
    } cases[] = {
        {{"dummy", "nosuchaudio"}, "dummy"},
        {{"nosuchaudio", "dummy"}, "dummy"},
        {{"disk", "dummy"}, "dummy"},
    };
    for (const auto& c : cases) {
        ASSERT_NO_THROW(open_audio_output(c.drivers)) << c.drivers.front();
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.opened_on) << c.drivers.front();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

TEST_F(OpenAudioOutput, NoneOpeningNamesTheOutputAndEveryDriversReason) {
    try {
        open_audio_output({"nosuchaudio", "disk"});
        FAIL() << "opened on " << SDL_GetCurrentAudioDriver();
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("cannot open audio output: nosuchaudio: ")) << message;
        EXPECT_NE(message.find("; disk: "), std::string::npos) << message;
        EXPECT_EQ(message.find("disk: ;"), std::string::npos) << message;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
}

}  // namespace

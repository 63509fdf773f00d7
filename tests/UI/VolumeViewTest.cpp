#include "Platform/Audio/FakeSystemVolume.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/VolumeView.h"

#include <gtest/gtest.h>

using namespace tarnik;

// The shared volume is reached when the view shows, not when it is made (the full player's view is
// made at the launch): from then on the slider follows it and moves it.
TEST(VolumeView, FollowsTheSharedVolumeFromWhenItShows)
{
    FakeSystemVolume volume;
    SystemVolume::setShared(&volume);
    volume.set(0.3, false);
    {
        VolumeView view;
        view.resize(200, 30);
        volume.set(0.6, false);
        EXPECT_NE(view.slider()->fraction(), 0.6);
        view.show();
        EXPECT_NEAR(view.slider()->fraction(), 0.6, 1e-3);
        volume.set(0.2, false);
        EXPECT_NEAR(view.slider()->fraction(), 0.2, 1e-3);
        view.slider()->setFraction(0.7);
        EXPECT_NEAR(volume.volume(), 0.7, 1e-3);
    }
    SystemVolume::setShared(nullptr);
}

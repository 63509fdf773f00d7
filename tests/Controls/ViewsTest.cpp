/*
 * Checks the designable controls by rendering them and reading pixels: a gradient view's colours
 * from top to bottom, the inspectable properties through Inspectable's getters and by name through
 * setProperty, the bar style on every navigation controller, and the bundled pictures. The view
 * tests share ControlsTest, whose render() draws a widget into a transparent ARGB image. The
 * picture test needs no window and uses a plain TEST.
 */
#include "Controls/DesignableViews.h"
#include "Entries/EntryImages.h"
#include "Controls/GradientView_1.h"
#include "Controls/InspectableProperties.h"
#include "Controls/NavigationBarStyle.h"
#include "ControlsTestSupport.h"
#include "App/Constants.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"

#include <functional>

using namespace tarnik;

namespace {

using ViewsTest = test::ControlsTest;

// The view is expected to run from red at the top to blue at the bottom, changing only from top to
// bottom.
TEST_F(ViewsTest, GradientRunsFromTopColourToBottomColour)
{
    // A height of 101 puts row 50 exactly halfway between row 0 and row 100, so the middle pixel's
    // red and blue should each be half of 255, near 128, within 3.
    GradientView_1 view(QRect(0, 0, 40, 101));
    QImage shot = render(&view);
    EXPECT_EQ(shot.pixelColor(5, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(35, 100), QColor(Qt::blue));
    const QColor middle = shot.pixelColor(20, 50);
    EXPECT_NEAR(middle.red(), 128, 3);
    EXPECT_NEAR(middle.blue(), 128, 3);
    // Equal pixels at both edges of one row show that the colour changes only down the view, never
    // across it.
    EXPECT_EQ(shot.pixelColor(0, 50), shot.pixelColor(39, 50));

    // Changing the first colour must show in the next render; the top row turns green.
    view.setColor1(Qt::green);
    shot = render(&view);
    EXPECT_EQ(shot.pixelColor(5, 0), QColor(Qt::green));

    // A view of zero height may render as a null image or as one of empty size; the check accepts
    // either.
    GradientView_1 flat(QRect(0, 0, 40, 0));
    EXPECT_TRUE(render(&flat).isNull() || render(&flat).size().isEmpty());
}

// Each setter is read back through its getter, and where the effect is visible, through the mask
// or the rendered pixels.
TEST_F(ViewsTest, InspectablePropertiesReadBackAsTheLayerKeepsThem)
{
    DesignableView view(QRect(0, 0, 50, 50));
    Inspectable::setCornerRadius(&view, 8);
    Inspectable::setMasksToBounds(&view, true);
    EXPECT_DOUBLE_EQ(Inspectable::cornerRadius(&view), 8);
    EXPECT_TRUE(Inspectable::masksToBounds(&view));
    // With a radius of 8 and masksToBounds set, the widget's mask leaves out the corner pixel and
    // keeps the centre.
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0))) << "the rounded corner clips";
    EXPECT_TRUE(view.mask().contains(QPoint(25, 25)));

    Inspectable::setShadowColor(&view, QColor(Qt::black));
    EXPECT_EQ(Inspectable::shadowColor(&view), QColor(Qt::black));
    // The shadow colour is optional: passing nullopt clears it, so the getter returns an empty
    // optional.
    Inspectable::setShadowColor(&view, std::nullopt);
    EXPECT_FALSE(Inspectable::shadowColor(&view));
    Inspectable::setShadowOffset(&view, QSizeF(1, 2));
    Inspectable::setShadowOpacity(&view, 0.5f);
    Inspectable::setShadowRadius(&view, 4);
    EXPECT_EQ(Inspectable::shadowOffset(&view), QSizeF(1, 2));
    EXPECT_FLOAT_EQ(Inspectable::shadowOpacity(&view), 0.5f);
    EXPECT_DOUBLE_EQ(Inspectable::shadowRadius(&view), 4);

    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(Qt::magenta);
    Inspectable::setBgImage(&view, tile);
    // The getter gives nothing back after an image is set, yet the centre pixel shows the tile's
    // colour, so the image is expected to become the view's background.
    EXPECT_FALSE(Inspectable::bgImage(&view));
    EXPECT_EQ(render(&view).pixelColor(25, 25), QColor(Qt::magenta));
    Inspectable::setBgImage(&view, std::nullopt);
    // Setting no image leaves the painted background as it was.
    EXPECT_EQ(render(&view).pixelColor(25, 25), QColor(Qt::magenta)) << "none keeps the background";

    DesignableSlider slider(QRect(0, 0, 200, 30));
    // Before the slider has a thumb image, setting the size is expected to change nothing, so no
    // cap inset appears.
    Inspectable::setThumbImageSize(&slider, 6);
    EXPECT_FALSE(Inspectable::thumbImageCapInset(&slider)) << "no thumb, no change";
    QImage thumb(20, 20, QImage::Format_ARGB32);
    thumb.fill(Qt::darkCyan);
    Inspectable::setThumbImage(&slider, thumb);
    // Once a thumb exists, the same size of 6 is expected to show up as a cap inset of 6, while
    // thumbImageSize reads back as 0.
    Inspectable::setThumbImageSize(&slider, 6);
    EXPECT_EQ(Inspectable::thumbImageCapInset(&slider), 6.0);
    EXPECT_DOUBLE_EQ(Inspectable::thumbImageSize(&slider), 0.0);
    // A value of 0 in a range of 0 to 100 puts the 20-pixel thumb at the left end, so the pixel at
    // (10, 15) has the thumb's colour.
    slider.setRange(0, 100);
    slider.setValue(0);
    EXPECT_EQ(render(&slider).pixelColor(10, 15), QColor(Qt::darkCyan));
}

// Layouts set the properties by their names, on any widget, with the same effect as the setters.
TEST_F(ViewsTest, InspectablePropertiesAreSetByTheirNames)
{
    // Runs before any setProperty below, because every case depends on the property names being
    // known.
    Inspectable::installPropertyNames();
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(Qt::magenta);
    QImage thumb(20, 20, QImage::Format_ARGB32);
    thumb.fill(Qt::darkCyan);
    DesignableView view(QRect(0, 0, 50, 50));
    DesignableSlider slider(QRect(0, 0, 200, 30));
    // One case is a property name, the widget it is set on, the value, and a check that the
    // setting took effect.
    struct Case
    {
        const char *name;
        QWidget *target;
        QVariant value;
        std::function<bool()> took;
    };
    // The cases run in order on the same view and slider, so each sees what the earlier ones left.
    // The second shadowColor case uses an invalid QVariant to clear the red set by the first. The
    // first thumbImageSize case comes before any thumb and must leave no cap inset. The last case
    // comes after thumbImage and must give a cap inset of 6.
    const Case cases[] = {
        { "cornerRadius", &view, 8.0, [&] { return Inspectable::cornerRadius(&view) == 8.0; } },
        { "masksToBounds", &view, true,
            [&] { return Inspectable::masksToBounds(&view) && !view.mask().contains(QPoint(0, 0)); } },
        { "shadowRadius", &view, 5.0, [&] { return Inspectable::shadowRadius(&view) == 5.0; } },
        { "shadowOpacity", &view, 0.4f, [&] { return Inspectable::shadowOpacity(&view) == 0.4f; } },
        { "shadowOffset", &view, QSizeF(2, 3), [&] { return Inspectable::shadowOffset(&view) == QSizeF(2, 3); } },
        { "shadowColor", &view, QColor(Qt::red), [&] { return Inspectable::shadowColor(&view) == QColor(Qt::red); } },
        { "shadowColor", &view, QVariant(), [&] { return !Inspectable::shadowColor(&view); } },
        { "bgImage", &view, tile,
            [&] { return render(&view).pixelColor(25, 25) == QColor(Qt::magenta) && !view.property("bgImage").isValid(); } },
        { "thumbImageSize", &slider, 6.0, [&] { return !Inspectable::thumbImageCapInset(&slider); } },
        { "thumbImage", &slider, thumb, [&] { return Inspectable::thumbImage(&slider) == thumb; } },
        { "thumbImageSize", &slider, 6.0,
            [&] { return Inspectable::thumbImageCapInset(&slider) == 6.0 && slider.property("thumbImageSize").toDouble() == 0.0; } },
    };
    for (const Case &c : cases) {
        c.target->setProperty(c.name, c.value);
        // The message names the property and its value, so a failing case can be told apart from
        // the others.
        EXPECT_TRUE(c.took()) << c.name << " " << c.value.toString().toStdString();
    }
}

// A navigation controller whose view loading is its own but calls the base.
class OwnLoadingNavigation : public NavigationController
{
public:
    using NavigationController::NavigationController;
    // Becomes true only after the base viewDidLoad has returned, which shows that the override ran
    // to its end.
    bool loaded = false;

protected:
    void viewDidLoad() override
    {
        // Calls the base first, so the test checks that a subclass with its own viewDidLoad still
        // ends up with the bar style.
        NavigationController::viewDidLoad();
        loaded = true;
    }
};

TEST_F(ViewsTest, EveryNavigationControllerGetsTheBarStyle)
{
    NavigationBarStyle::install();
    NavigationController plain(new ViewController);
    OwnLoadingNavigation own(new ViewController);
    // The casts give both addresses the same pointer type, so the braced list can be built from
    // them.
    for (NavigationController *nav : { static_cast<NavigationController *>(&plain), static_cast<NavigationController *>(&own) }) {
        // Loads the view first, so viewDidLoad has run before the bar is read.
        nav->loadViewIfNeeded();
        NavigationBar *bar = nav->navigationBar();
        EXPECT_TRUE(bar->isTranslucent());
        EXPECT_EQ(bar->tintColor(), Common::greyColor());
        EXPECT_EQ(bar->barTintColor(), QColor(Qt::white));
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor, Common::blackColor());
        EXPECT_EQ(bar->titleTextAttributes().font, Common::defaultFont());
    }
    EXPECT_TRUE(own.loaded);
    // Sets the view-did-load hook back to empty, so the style installed by this test does not
    // reach controllers made by later tests.
    NavigationController::setViewDidLoadHook({});
}

} // namespace

namespace {

// Each name is looked up at size 24 and must give an image that is not null and has at least one
// pixel that is not fully transparent.
TEST(BundleImages, TheKitAndTheEditorFindTheirPictures)
{
    for (const char *name : { "pull", "arrowDown", "scisors", "equalizer", "magnifier", "camera" }) {
        SCOPED_TRACE(name);
        const QImage image = EntryImages::named(QString::fromLatin1(name), 24);
        ASSERT_FALSE(image.isNull());
        bool drawn = false;
        // Both loops stop at the first pixel with alpha above zero.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
}

} // namespace

#include "Settings/PagingViewController.h"

#include "Shell/AppDelegate.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace tarnik;
using namespace tarnik::test;

namespace {

bool near(const QTransform &a, const QTransform &b)
{
    return qFuzzyCompare(a.m11() + 1, b.m11() + 1) && qFuzzyCompare(a.m22() + 1, b.m22() + 1)
        && qFuzzyCompare(a.dx() + 1, b.dx() + 1) && qFuzzyCompare(a.dy() + 1, b.dy() + 1);
}

TEST(ParallaxTest, FollowsTheDragBetweenSlides)
{
    const double W = 375, V = 375, L = 667;
    using P = PagingViewController;

    // Halfway from slide 0 to slide 1.
    P::Parallax half = P::parallax(0.5 * W, W, V, L);
    EXPECT_EQ(half.page, 0);
    EXPECT_DOUBLE_EQ(half.backgroundAlpha.value(1), 0.5);
    EXPECT_DOUBLE_EQ(half.detailAlpha.value(0), 0.5);
    EXPECT_DOUBLE_EQ(half.detailAlpha.value(1), 0.5);
    EXPECT_TRUE(near(half.buttonsTransform.value(1), QTransform::fromTranslate(-0.5 * V, 0.5 * L)));
    EXPECT_TRUE(near(half.imageTransform.value(0), QTransform::fromTranslate(0.5 * V, -0.25 * L)));
    for (int tag : { 2, 3, 4 }) {
        EXPECT_TRUE(half.imageTransform.value(tag).isIdentity()) << tag;
        EXPECT_TRUE(half.buttonsTransform.value(tag).isIdentity()) << tag;
    }

    // At rest on slide 2: its picture in place, the next one scaled to nothing.
    P::Parallax rest = P::parallax(2 * W, W, V, L);
    EXPECT_EQ(rest.page, 2);
    EXPECT_DOUBLE_EQ(rest.backgroundAlpha.value(3), 0.0);
    EXPECT_DOUBLE_EQ(rest.detailAlpha.value(2), 1.0);
    EXPECT_DOUBLE_EQ(rest.detailAlpha.value(3), 0.0);
    EXPECT_TRUE(rest.imageTransform.value(2).isIdentity());
    EXPECT_DOUBLE_EQ(rest.imageTransform.value(3).m11(), 0.0);
    // The scale comes first: the translation is not scaled away.
    EXPECT_DOUBLE_EQ(rest.imageTransform.value(3).dx(), -0.5 * V);

    // Bouncing right of slide 4: its text fades and its row moves; its picture keeps its transform.
    P::Parallax right = P::parallax(4.2 * W, W, V, L);
    EXPECT_EQ(right.page, 4);
    EXPECT_NEAR(right.detailAlpha.value(4), 0.8, 1e-9);
    EXPECT_NEAR(right.buttonsTransform.value(4).dx(), 0.2 * V, 1e-9);
    EXPECT_FALSE(right.imageTransform.contains(4));
    for (int tag : { 0, 2, 3 })
        EXPECT_TRUE(right.imageTransform.value(tag).isIdentity()) << tag;

    // Bouncing left of slide 0: page 0 and a negative progress.
    P::Parallax left = P::parallax(-0.2 * W, W, V, L);
    EXPECT_EQ(left.page, 0);
    EXPECT_NEAR(left.progress, -0.2, 1e-9);

    // A pager without width is on page 0.
    EXPECT_EQ(P::visiblePageIndex(100, 0), 0);
    EXPECT_EQ(P::visiblePageIndex(qQNaN(), 100), 0);
    EXPECT_EQ(P::visiblePageIndex(399, 100), 3);
    EXPECT_EQ(P::parallax(100, 0, V, L).page, 0);
}

class GuideTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        AppDelegate::setShared(&delegate);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        AppDelegate::setShared(nullptr);
    }
    // The guide alone in a phone's tab bar controller, on screen.
    PagingViewController *showGuide()
    {
        makeWindow(UserInterfaceIdiom::phone);
        auto *host = new TabBarController;
        auto *guide = new PagingViewController;
        host->setViewControllers({ guide });
        window->setRootViewController(host);
        settle();
        return guide;
    }
    // Waits for the view's next frame, however long the window takes to draw it, and for what the
    // guide does once a frame is out.
    static void waitForFrame(QWidget *view)
    {
        const auto painted = std::make_shared<bool>(false);
        View::afterNextPaint(view, view, [painted] { *painted = true; });
        view->update();
        EXPECT_TRUE(QTest::qWaitFor([painted] { return *painted; }, 30000)) << "the window drew no frame";
    }

    AppDelegate delegate;
};

// How the guide moves the mini player is tested inside the app's own tab bar controller
// (MiniPlayerHostTest); a plain one has none.
TEST_F(GuideTest, LocksPortraitAndCrossFadesOnScroll)
{
    makeWindow(UserInterfaceIdiom::phone);
    auto *host = new TabBarController;
    auto *guide = new PagingViewController;
    host->setViewControllers({ new ViewController, guide });
    window->setRootViewController(host);
    settle();
    delegate.orientationLock = AppDelegate::allOrientations;

    host->setSelectedIndex(1);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.orientationLock, unsigned(AppDelegate::portrait));
    EXPECT_FALSE(guide->restoreMiniPlayerView);

    // Slides: titles and texts, buttons named by their titles.
    EXPECT_EQ(guide->titleLabels().first()->text(), QStringLiteral("Media Importer"));
    EXPECT_EQ(guide->titleLabels().last()->text(), QStringLiteral("Thank You"));
    // A phone other than the small ones: the design's 33, or less where the slides' texts need the room.
    EXPECT_LE(guide->titleLabels().first()->font().pixelSize(), 33);
    EXPECT_GE(guide->titleLabels().first()->font().pixelSize(), 22);
    EXPECT_TRUE(guide->titleLabels().first()->font().bold());
    EXPECT_EQ(guide->imageViews().size(), 4);
    EXPECT_EQ(guide->buttonsStackViews().size(), 4);
    QStringList buttons;
    for (QPushButton *button : guide->buttonsStackViews().first()->findChildren<QPushButton *>())
        buttons.append(button->text());
    EXPECT_EQ(buttons, QStringList({ QStringLiteral("Video Tutorial"), QStringLiteral("How To Guide") }));

    ScrollView *pager = guide->scrollView();
    pager->setContentOffset(QPointF(0.5 * pager->width(), 0));
    guide->scrollViewDidScroll(pager);
    EXPECT_NEAR(guide->alphaOf(guide->detailLabels().at(0)), 0.5, 1e-6);
    EXPECT_NEAR(guide->alphaOf(guide->backgroundViews().at(1)), 0.5, 1e-6);
    EXPECT_EQ(guide->pageControl()->currentPage(), 0); // only the end of a glide moves it
    pager->setContentOffset(QPointF(2.0 * pager->width(), 0));
    guide->scrollViewDidEndDecelerating(pager);
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
    EXPECT_EQ(guide->pageControl()->accessibleName(), QStringLiteral("Page 3 of 5"));

    host->setSelectedIndex(0);
    settle();
    EXPECT_EQ(delegate.orientationLock, unsigned(AppDelegate::allOrientations));
}

TEST_F(GuideTest, PagesByClicksOnTheDotsTheWheelAndTheKeys)
{
    PagingViewController *guide = showGuide();
    ScrollView *pager = guide->scrollView();
    PageControl *dots = guide->pageControl();
    const auto dot = [dots](int page) {
        const double left = (dots->width() - (5 * 7.0 + 4 * 9.0)) / 2.0;
        return QPoint(int(left + page * 16.0 + 3.5), dots->height() / 2);
    };
    const auto wheel = [pager](int notches) {
        QWheelEvent event(QPointF(50, 50), pager->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * notches),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pager, &event);
    };
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int page;
    };
    const QList<Step> steps {
        { "click the fourth dot", [&] { QTest::mouseClick(dots, Qt::LeftButton, {}, dot(3)); }, 3 },
        { "click left of the dots", [&] { QTest::mouseClick(dots, Qt::LeftButton, {}, QPoint(4, dots->height() / 2)); },
            2 },
        { "click right of the dots", [&] { QTest::mouseClick(dots, Qt::LeftButton, {}, QPoint(dots->width() - 4, 5)); },
            3 },
        { "click the first dot", [&] { QTest::mouseClick(dots, Qt::LeftButton, {}, dot(0)); }, 0 },
        { "wheel down a notch", [&] { wheel(1); }, 1 },
        { "wheel down two notches",
            [&] {
                wheel(1);
                wheel(1);
            },
            3 },
        { "wheel up past the start",
            [&] {
                for (int i = 0; i < 6; ++i)
                    wheel(-1);
            },
            0 },
        { "Right", [&] { QTest::keyClick(pager, Qt::Key_Right); }, 1 },
        { "Page Down", [&] { QTest::keyClick(pager, Qt::Key_PageDown); }, 2 },
        { "End", [&] { QTest::keyClick(pager, Qt::Key_End); }, 4 },
        { "Right at the end", [&] { QTest::keyClick(pager, Qt::Key_Right); }, 4 },
        { "Left", [&] { QTest::keyClick(pager, Qt::Key_Left); }, 3 },
        { "Home", [&] { QTest::keyClick(pager, Qt::Key_Home); }, 0 },
        { "Right on the dots", [&] { QTest::keyClick(dots, Qt::Key_Right); }, 1 },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(pager->contentOffset().x(), step.page * pager->width());
        EXPECT_EQ(dots->currentPage(), step.page);
        EXPECT_EQ(guide->visiblePageIndex(), step.page);
    }
    EXPECT_EQ(pager->focusPolicy(), Qt::StrongFocus);
}

} // namespace

// Only the slides the pager shows some of are shown: the others' buttons take no focus, and
// screen readers do not hear them as showing.
TEST_F(GuideTest, OnlyTheSlidesInViewShowAndTakeTheKeyboard)
{
    PagingViewController *guide = showGuide();
    ScrollView *pager = guide->scrollView();
    const auto showing = [guide] {
        QList<int> tags;
        for (int tag = 0; tag < PagingViewController::kSlideCount; ++tag) {
            QAccessibleInterface *title = QAccessible::queryAccessibleInterface(guide->titleLabels().at(tag));
            if (title && !title->state().invisible)
                tags.append(tag);
        }
        return tags;
    };
    struct Case
    {
        double page;
        QList<int> shown;
    };
    for (const Case &c : { Case { 0, { 0 } }, Case { 0.5, { 0, 1 } }, Case { 2, { 2 } }, Case { 3.25, { 3, 4 } },
             Case { 4, { 4 } }, Case { 1, { 1 } } }) {
        SCOPED_TRACE(c.page);
        pager->setContentOffset(QPointF(c.page * pager->width(), 0));
        guide->scrollViewDidScroll(pager);
        EXPECT_EQ(showing(), c.shown);
    }

    // At rest on the second slide, Tab from the pager goes through its buttons, never those of
    // the slides beside it.
    QApplication::setActiveWindow(window.get());
    pager->setFocus(Qt::OtherFocusReason);
    QWidget *row = guide->buttonsStackViews().first();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        for (QWidget *other : guide->buttonsStackViews()) {
            if (other != row) {
                EXPECT_FALSE(other->isAncestorOf(focus)) << focus->objectName().toStdString();
            }
        }
    }
    // The keyboard on a slide's button stays on the guide when the pager leaves that slide.
    QPushButton *guideButton = row->findChildren<QPushButton *>().last();
    guideButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(guideButton->hasFocus());
    pager->setContentOffset(QPointF(3 * pager->width(), 0));
    guide->scrollViewDidScroll(pager);
    EXPECT_TRUE(pager->hasFocus());
}

// Each slide is a pane named by its title and described by its text, whose labels are its own:
// screen readers read a pane's labels that belong to nothing as its content, so the pager, named
// around the page, read the page's text once more.
TEST_F(GuideTest, EachSlideIsNamedByItsTitleAndDescribedByItsText)
{
    PagingViewController *guide = showGuide();
    for (int tag = 0; tag < PagingViewController::kSlideCount; ++tag) {
        SCOPED_TRACE(tag);
        QLabel *title = guide->titleLabels().at(tag);
        QLabel *detail = guide->detailLabels().at(tag);
        QAccessibleInterface *slide = QAccessible::queryAccessibleInterface(title->parentWidget());
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->role(), QAccessible::Pane);
        EXPECT_EQ(slide->text(QAccessible::Name), title->text());
        EXPECT_EQ(slide->text(QAccessible::Description), detail->accessibleName());
        EXPECT_FALSE(slide->text(QAccessible::Description).contains(u'\n'));
        for (QLabel *label : { title, detail }) {
            const auto relations = QAccessible::queryAccessibleInterface(label)->relations(QAccessible::Labelled);
            ASSERT_EQ(relations.size(), 1) << label->objectName().toStdString();
            EXPECT_EQ(relations.first().first->object(), title->parentWidget());
        }
    }
}

// The slides' pictures are drawn as their slides come near the screen, not all at the launch.
TEST_F(GuideTest, DrawsEachSlidesPictureWhenThePagerComesNearIt)
{
    PagingViewController *guide = showGuide();
    const auto drawn = [guide] {
        QList<int> tags;
        for (QLabel *image : guide->imageViews()) {
            if (!image->pixmap().isNull())
                tags.append(image->property("tag").toInt());
        }
        return tags;
    };
    EXPECT_EQ(drawn(), QList<int>({ 0 }));
    ScrollView *pager = guide->scrollView();
    // Between the second and the third slide: the pictures a page either side are ready.
    pager->setContentOffset(QPointF(1.5 * pager->width(), 0));
    guide->scrollViewDidScroll(pager);
    EXPECT_EQ(drawn(), QList<int>({ 0, 2, 3 }));
    pager->setContentOffset(QPointF(4.0 * pager->width(), 0));
    guide->scrollViewDidScroll(pager);
    EXPECT_EQ(drawn(), QList<int>({ 0, 2, 3, 4 }));
    for (QLabel *image : guide->imageViews())
        EXPECT_EQ(image->pixmap().size(), QSize(320, 320)) << image->objectName().toStdString();
}

// The slides share the largest type that lets every text show whole: the design's where it fits,
// else a step smaller at a time. A slide's text one step larger would be cut.
TEST_F(GuideTest, TheSlidesShareTheLargestTypeThatShowsEveryTextWhole)
{
    struct Row
    {
        UserInterfaceIdiom idiom;
        QSize size;
        int designTitle;
        int designText;
    };
    const Row rows[] {
        { UserInterfaceIdiom::phone, DeviceProfile::kDefaultWindowSize, 33, 22 },
        { UserInterfaceIdiom::phone, QSize(375, 667), 33, 22 },
        { UserInterfaceIdiom::phone, DeviceProfile::kMinimumWindowSize, 28, 17 },
        { UserInterfaceIdiom::pad, QSize(768, 1024), 36, 26 },
    };
    PagingViewController *guide = showGuide();
    for (const Row &row : rows) {
        const QString at = QStringLiteral("%1 x %2").arg(row.size.width()).arg(row.size.height());
        SCOPED_TRACE(at.toStdString());
        DeviceProfile::setOverride(DeviceProfile::Override { row.idiom, QSizeF(row.size) });
        window->resize(row.size);
        settle();
        const int text = guide->detailLabels().first()->font().pixelSize();
        const int title = guide->titleLabels().first()->font().pixelSize();
        // The height a slide's text would take set in a pixel size, as a label lays it out.
        const auto heightIn = [](const QLabel *label, int pixelSize, int width) {
            QLabel copy(label->text());
            copy.setWordWrap(true);
            QFont font = label->font();
            font.setPixelSize(pixelSize);
            copy.setFont(font);
            return copy.heightForWidth(width);
        };
        bool largerCutsOne = false;
        for (int tag = 0; tag < PagingViewController::kSlideCount; ++tag) {
            const QLabel *detail = guide->detailLabels().at(tag);
            const QLabel *titleLabel = guide->titleLabels().at(tag);
            EXPECT_EQ(detail->font().pixelSize(), text) << tag;
            EXPECT_EQ(titleLabel->font().pixelSize(), title) << tag;
            EXPECT_LE(detail->heightForWidth(detail->width()), detail->height()) << "cut on slide " << tag;
            EXPECT_LE(titleLabel->heightForWidth(titleLabel->width()), titleLabel->height()) << "cut on slide " << tag;
            // One step larger: the text a pixel larger, its title as the steps make it, on top.
            const int largerTitle = std::max(text + 5, row.designTitle - (row.designText - text - 1));
            const int titleGrowth = heightIn(titleLabel, largerTitle, titleLabel->width()) - titleLabel->height();
            if (heightIn(detail, text + 1, detail->width()) > detail->height() - titleGrowth)
                largerCutsOne = true;
        }
        // Where the picture is already smaller, the step before made the picture larger instead.
        const QSize guideSize = guide->view()->size();
        const bool fullPicture = guide->imageViews().first()->width()
            == std::min(int(guideSize.width() * 0.6), int(guideSize.height() * 0.32));
        EXPECT_LE(text, row.designText);
        if (text == row.designText) {
            EXPECT_EQ(title, row.designTitle);
        } else if (fullPicture) {
            EXPECT_TRUE(largerCutsOne) << "the type is " << text << " px where " << text + 1 << " px fits";
        }
    }
}

// The buttons show from the second slide on: they get their type once the guide's first frame is
// out, the largest that lets each row's buttons stand side by side, without waiting for a scroll.
TEST_F(GuideTest, TheButtonsGetTheLargestTypeThatFitsTheirRowsOnceTheFirstFrameIsOut)
{
    PagingViewController *guide = showGuide();
    for (const auto &[size, design] : { std::pair { QSize(375, 667), 24 }, std::pair { DeviceProfile::kMinimumWindowSize, 20 } }) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(size) });
        window->resize(size);
        waitForFrame(guide->view());
        settle();
        ASSERT_EQ(guide->scrollView()->contentOffset().x(), 0.0) << "the guide stays on its first slide";
        // Every button in one size; the widest row in that size and in a pixel more.
        const auto overflow = [guide](int pixelSize) {
            int widest = 0;
            for (QWidget *row : guide->buttonsStackViews()) {
                int needed = row->layout()->spacing() * (int(row->findChildren<QPushButton *>().size()) - 1);
                for (QPushButton *button : row->findChildren<QPushButton *>()) {
                    QPushButton copy(button->text());
                    copy.setStyleSheet(button->styleSheet());
                    QFont font = button->font();
                    font.setPixelSize(pixelSize);
                    copy.setFont(font);
                    needed += copy.sizeHint().width();
                }
                widest = std::max(widest, needed - row->width());
            }
            return widest;
        };
        int type = -1;
        for (QWidget *row : guide->buttonsStackViews()) {
            for (QPushButton *button : row->findChildren<QPushButton *>()) {
                if (type < 0)
                    type = button->font().pixelSize();
                EXPECT_EQ(button->font().pixelSize(), type) << button->text().toStdString();
            }
        }
        EXPECT_LE(type, design);
        EXPECT_LE(overflow(type), 0) << "a row of " << type << " px buttons is wider than the slide";
        if (type < design) {
            EXPECT_GT(overflow(type + 1), 0) << "the buttons are " << type << " px where " << type + 1 << " px fit";
        }
    }
}

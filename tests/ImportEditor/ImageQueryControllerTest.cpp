#include "ImportEditor/ImageQueryController.h"

#include "ImportEditor/ImageCell.h"
#include "ImportEditor/ImageQueryControllerDelegate.h"
#include "ImportEditor/ImageViewerController.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/View.h"
#include "Shell/ScreenAlertPresenter.h"
#include "Support/ArtworkServiceFixture.h"
#include "Support/UiTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tarnik;
using tarnik::testing::ArtworkServiceFixture;
using tarnik::testing::LoopbackHttpServer;

namespace {

// Records each alert as "title|message" and still presents it through the base class, so the
// screen behaves as it would without the recording.
class RecordingAlerts : public ScreenAlertPresenter
{
public:
    QStringList alerts;
    void presentAlert(ViewController *presenter, const QString &title, const QString &message,
        const AlertAction &action, AlertActionHandler handler) override
    {
        alerts << title + QLatin1Char('|') + message;
        ScreenAlertPresenter::presentAlert(presenter, title, message, action, std::move(handler));
    }
};

// Presents the search and, as its delegate, keeps every picked image and dismisses the controller,
// so a test can check that nothing is left presented.
class Editor : public ViewController, public ImageQueryControllerDelegate
{
public:
    QList<QImage> chosen;
    int cancels = 0;
    void imageQueryControllerDidCancel(ImageQueryController *) override { ++cancels; }
    void imageQueryController(ImageQueryController *controller, const QImage &image) override
    {
        chosen.append(image);
        controller->dismiss(true);
    }
};

} // namespace

TEST(ImageQueryControllerColumnsTest, ColumnsPerDevice)
{
    struct Case
    {
        bool pad, portrait, regular, tallPhone;
        double columns;
    };
    // Portrait gives three columns in every case. Out of portrait, a pad, a regular size class or
    // a tall phone gives four, and a phone with none of these stays at three.
    const Case cases[] = {
        { true, true, false, false, 3 },
        { true, false, false, false, 4 },
        { true, false, true, false, 4 },
        { false, true, false, false, 3 },
        { false, false, true, false, 4 },
        { false, false, false, true, 4 },
        { false, true, false, true, 3 },
        { false, false, false, false, 3 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageQueryController::columns(c.pad, c.portrait, c.regular, c.tallPhone), c.columns)
            << c.pad << c.portrait << c.regular << c.tallPhone;
}

class ImageQueryControllerTest : public test::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        alerts = std::make_shared<RecordingAlerts>();
        setAlertPresenter(alerts);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        // The presenter is cleared only after the base teardown, so it stays in place while the
        // screen is torn down.
        setAlertPresenter(nullptr);
    }
    ImageQueryController *open(const std::optional<QString> &term, UserInterfaceIdiom idiom = UserInterfaceIdiom::phone)
    {
        makeWindow(idiom);
        editor = new Editor;
        window->setRootViewController(editor);
        auto *search = new ImageQueryController;
        search->setDelegate(editor);
        // The term is set before the navigation controller is presented; settle then lets the
        // presentation finish before the test looks at the screen.
        search->setSearchTerm(term);
        editor->present(new NavigationController(search), true);
        settle();
        return search;
    }
    // Runs the event loop and the animation clock until `done` holds.
    bool waitFor(const std::function<bool()> &done)
    {
        // Each poll moves the animation clock by 0.05 seconds before checking, so slides and fades
        // finish while waiting; after 10 seconds the wait fails.
        return QTest::qWaitFor(
            [&] {
                advance(0.05);
                return done();
            },
            10000);
    }

    // The fixture serves both the search replies and the cover images from one loopback server.
    ArtworkServiceFixture service;
    std::shared_ptr<RecordingAlerts> alerts;
    Editor *editor = nullptr;
};

TEST_F(ImageQueryControllerTest, FindsCoversOpensOneAndHandsThePickedPictureBack)
{
    service.serveResults(5);
    ImageQueryController *search = open(QStringLiteral("Abba Gold"));
    ASSERT_TRUE(waitFor([&] { return search->title() == QStringLiteral("5 Covers"); }));
    // The term is sent form-encoded, with its blank as "+" and "+albums" appended.
    EXPECT_TRUE(service.server.requests().first().body.startsWith("term=Abba+Gold+albums"));
    EXPECT_TRUE(search->noticeLabel()->isHidden());
    CollectionView *grid = search->collectionView();
    // Waits until all five cells are on screen and each one has its cover, since the images load
    // after the results.
    ASSERT_TRUE(waitFor([&] {
        const QList<CollectionViewCell *> cells = grid->visibleCells();
        return cells.size() == 5 && std::all_of(cells.begin(), cells.end(), [](CollectionViewCell *cell) {
            return !static_cast<ImageCell *>(cell)->imageView()->image().isNull();
        });
    }));
    // Three squares a row on a phone in portrait, 2 points apart.
    const double side = (375.0 - 4.0) / 3.0;
    // With the test's 375-point phone width in portrait, three squares and two 2-point gaps give a
    // side of (375 - 4) / 3 ≈ 123.67. Item 1 then starts about 125.67 across, and item 3, the
    // first of the second row, starts that far down.
    EXPECT_DOUBLE_EQ(search->itemSide(), side);
    EXPECT_NEAR(grid->frameForItem(IndexPath(1, 0))->x(), side + 2.0, 1.0);
    EXPECT_NEAR(grid->frameForItem(IndexPath(3, 0))->y(), side + 2.0, 1.0);

    // Selecting through the grid's delegate stands in for a tap; the cell shows a spinner until
    // the full-size picture arrives and the viewer opens.
    grid->delegate()->didSelectItem(grid, IndexPath(2, 0));
    auto *cell = static_cast<ImageCell *>(grid->cellForItem(IndexPath(2, 0)));
    EXPECT_FALSE(cell->activityIndicator()->isHidden());
    ImageViewerController *viewer = nullptr;
    ASSERT_TRUE(waitFor([&] {
        viewer = qobject_cast<ImageViewerController *>(search->presentedViewController());
        return viewer != nullptr;
    }));
    settle();
    EXPECT_TRUE(cell->activityIndicator()->isHidden());
    EXPECT_EQ(viewer->image().size(), QSize(300, 300));
    // The viewer is tied to the tapped cell's image view, and its select button hands the 300 by
    // 300 picture to the delegate, which dismisses everything.
    EXPECT_EQ(viewer->sourceImageView(), cell->imageView());
    ASSERT_FALSE(viewer->selectButton()->isHidden());
    viewer->selectButton()->click();
    settle();
    ASSERT_EQ(editor->chosen.size(), 1);
    EXPECT_EQ(editor->chosen.first().size(), QSize(300, 300));
    EXPECT_EQ(editor->presentedViewController(), nullptr);
}

TEST_F(ImageQueryControllerTest, OneResultTitlesOneCoverAndAPadShowsMoreColumns)
{
    service.serveResults(1);
    ImageQueryController *search = open(QStringLiteral("x"), UserInterfaceIdiom::pad);
    // One result is still titled "1 Covers".
    ASSERT_TRUE(waitFor([&] { return search->title() == QStringLiteral("1 Covers"); }));
    EXPECT_EQ(search->numberOfColumns(), 3.0);
    window->resize(1024, 768);
    // The pad starts at three columns in its default size. Widening the window and the device
    // override to 1024 by 768 makes it four, with no new search.
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::pad, QSizeF(1024, 768) });
    EXPECT_EQ(search->numberOfColumns(), 4.0);
}

TEST_F(ImageQueryControllerTest, ErrorsShowTheirNoticeAndAnEmptyTitle)
{
    struct Case
    {
        const char *body;
        const char *notice;
        int status = 200;
    };
    // Codes 4445 and 4446 in the reply show the matching UserManagerError messages. An unparsable
    // body with status 200 shows the parse error, and any other status shows its HTTP code
    // whatever the body holds.
    const Case cases[] = {
        { R"({"reply":4445})", "Your search query returned no results." },
        { R"({"reply":4446})", "Please type a keywork to start your search." },
        { "<html></html>", "Failed to properly parse received data." },
        { "<html>Service Unavailable</html>", "The web service refused the search (HTTP 503).", 503 },
        { "", "The web service refused the search (HTTP 403).", 403 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        service.server.handler = [&c](const LoopbackHttpServer::Request &) {
            LoopbackHttpServer::Response response;
            response.status = c.status;
            response.body = c.body;
            return response;
        };
        ImageQueryController *search = open(QStringLiteral("abba"));
        ASSERT_TRUE(waitFor([&] { return search->noticeLabel()->isVisible(); }));
        EXPECT_EQ(search->noticeLabel()->text(), QString::fromUtf8(c.notice));
        EXPECT_EQ(search->title(), QString());
        EXPECT_EQ(search->collectionView()->numberOfItems(0), 0);
        // Dropping the window closes this case's screen, so the next case opens a fresh one.
        window.reset();
    }
}

// A search that cannot ask the service says why (none is set up, or it cannot be reached), and
// the notice is told to screen readers as it appears: the grid keeps the focus, and without the
// announcement a blind person heard an empty list and then nothing.
TEST_F(ImageQueryControllerTest, WithoutAServiceTheNoticeSaysWhyAloud)
{
    // Listening and then closing gives a local port with nothing behind it, so a connection to it
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray refusedUrl = QStringLiteral("http://127.0.0.1:%1/query").arg(closed.serverPort()).toUtf8();
    closed.close();
    struct Case
    {
        QByteArray url;
        const char *notice;
    };
    const Case cases[] = {
        { "", "No web service is set up for the artwork search." },
        { refusedUrl, "Please make sure you are connected to the internet before you proceed." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        // The variable is set before each screen opens: an empty address gives the no-service
        // notice, and the refused port gives the offline one.
        qputenv("TARNIK_SERVICE_URL", c.url);
        ImageQueryController *search = open(QStringLiteral("abba"));
        ASSERT_TRUE(waitFor([&] { return search->noticeLabel()->isVisible(); }));
        EXPECT_EQ(search->noticeLabel()->text(), QString::fromUtf8(c.notice));
        // The notice carries a child widget named "announcement" with the Notification role and
        // the notice's text as its name, which is what screen readers are given.
        auto *announcement = search->noticeLabel()->findChild<QWidget *>(QStringLiteral("announcement"));
        ASSERT_TRUE(announcement) << "the notice was not told to screen readers";
        EXPECT_EQ(View::accessibleRole(announcement), int(QAccessible::Notification));
        EXPECT_EQ(announcement->accessibleName(), search->noticeLabel()->text());
        window.reset();
    }
}

TEST_F(ImageQueryControllerTest, NoTermIsRefusedWithAnAlertAndAnEmptyOneReachesTheService)
{
    // With no term at all, nothing is sent and an alert explains why.
    ImageQueryController *search = open(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !alerts->alerts.isEmpty(); }));
    EXPECT_EQ(alerts->alerts.first(), QStringLiteral("Error Occurred|Search term is empty."));
    EXPECT_TRUE(service.server.requests().isEmpty());
    // An empty term, unlike no term, does reach the service, and the notice shown is the one for a
    // missing keyword.
    search->setSearchTerm(QString());
    ASSERT_TRUE(waitFor([&] { return search->noticeLabel()->isVisible(); }));
    EXPECT_EQ(search->noticeLabel()->text(), QStringLiteral("Please type a keywork to start your search."));
}

TEST_F(ImageQueryControllerTest, ASupersededSearchIsIgnoredAndSuccessHidesTheNotice)
{
    int queries = 0;
    // Query requests are counted: the first gets the no-results reply, the second never gets an
    // answer and the third gets two results. Every other request is for a cover and gets a
    // generated picture.
    service.server.handler = [&](const LoopbackHttpServer::Request &request) {
        LoopbackHttpServer::Response response;
        if (request.target.startsWith("/query")) {
            ++queries;
            response.silent = queries == 2; // the second search hangs until it is replaced
            response.body = queries == 1 ? QByteArray(R"({"reply":4445})") : service.resultsReply(2);
        } else {
            response.body = ArtworkServiceFixture::png(ArtworkServiceFixture::cover(0, 20));
        }
        return response;
    };
    ImageQueryController *search = open(QStringLiteral("first"));
    // The first search's no-results notice is showing before the next term is set, so its hiding
    // must come from the later success.
    ASSERT_TRUE(waitFor([&] { return search->noticeLabel()->isVisible(); }));
    search->setSearchTerm(QStringLiteral("second"));
    // The third term is set only once the second query has reached the server, so there is a
    // hanging request for it to supersede.
    ASSERT_TRUE(waitFor([&] { return queries == 2; }));
    search->setSearchTerm(QStringLiteral("third"));
    ASSERT_TRUE(waitFor([&] { return search->title() == QStringLiteral("2 Covers"); }));
    // The cancelled second search ends with an error that shows nowhere.
    for (int i = 0; i < 5; ++i)
        QTest::qWait(10);
    // After about 50 ms more for the cancelled second search to end, its error has neither brought
    // the notice back nor changed the title.
    EXPECT_TRUE(search->noticeLabel()->isHidden());
    EXPECT_EQ(search->title(), QStringLiteral("2 Covers"));
}

TEST_F(ImageQueryControllerTest, SearchBarSlidesInOnceAndItsReturnSearches)
{
    service.serveResults(2);
    ImageQueryController *search = open(QStringLiteral("abba"));
    ASSERT_TRUE(waitFor([&] { return search->title() == QStringLiteral("2 Covers"); }));
    // The search bar starts collapsed, at height 0, with the search icon as the right bar button.
    EXPECT_EQ(search->searchViewHeightConstant(), 0.0);
    ASSERT_NE(search->navigationItem()->rightBarButtonItem(), nullptr);
    search->searchIconTapped();
    EXPECT_TRUE(search->isAnimating());
    search->searchIconTapped(); // ignored while the bar slides
    settle();
    EXPECT_FALSE(search->isAnimating());
    // Once open, the bar is at full height, the search icon is gone and a tap-catching view is
    // shown.
    EXPECT_EQ(search->searchViewHeightConstant(), search->searchViewHeight());
    EXPECT_EQ(search->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_TRUE(search->tapGestureView()->isVisible());
    // The served count changes to four before typing, so the new title proves the new search
    // landed.
    service.serveResults(4);
    QTest::keyClicks(search->searchTextField(), QStringLiteral("Queen"));
    QTest::keyClick(search->searchTextField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return search->title() == QStringLiteral("4 Covers"); }));
    settle();
    // After the search, the bar slides shut and the field is cleared.
    EXPECT_EQ(search->searchViewHeightConstant(), 0.0);
    EXPECT_TRUE(search->searchTextField()->text().isEmpty());
    // The covers' pictures are fetched from the same server once the results are in, so the
    // search is not necessarily the last request it saw.
    const auto requests = service.server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const LoopbackHttpServer::Request &request) {
        return request.body.startsWith("term=Queen+albums");
    }));
}

TEST_F(ImageQueryControllerTest, CancelDismissesDuringASearch)
{
    // Every request hangs, so the search is still running when Cancel is tapped.
    service.server.handler = [](const LoopbackHttpServer::Request &) {
        LoopbackHttpServer::Response response;
        response.silent = true;
        return response;
    };
    ImageQueryController *search = open(QStringLiteral("abba"));
    QPointer<ImageQueryController> guard(search);
    search->cancelButtonTapped();
    settle();
    // Cancel dismisses the whole presented navigation stack from the editor.
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    for (int i = 0; i < 5; ++i)
        QTest::qWait(10);
    // The editor's cancel count stays 0 even after about 50 ms more, so neither the button nor the
    // abandoned search calls imageQueryControllerDidCancel.
    EXPECT_EQ(editor->cancels, 0);
}

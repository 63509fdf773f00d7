// The import hand-off end to end: records and envelope through the real bus to
// a stand-in service, and the alert when that cannot happen.
#include "App/Constants.h"
#include "Import/UserManager.h"
#include "Import/ImportObject.h"
#include "Platform/Dispatch.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "SaltrigPeer.h"
#include "Support/FakeAlertPresenter.h"

#include <QByteArrayList>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace tarnik {
namespace {

using testing::SaltrigPeer;
namespace Protocol = SaltrigProtocol;

// The decoded form of one import message, filled by lastRequest: the first bus item becomes the
// envelope and every later item becomes a record, in order.
struct Request
{
    Protocol::DecodedImportEnvelope envelope;
    QList<Protocol::DecodedImportRecord> records;
};

class ImportMediaTest : public ::testing::Test
{
protected:
    // Tests skip without a session bus. Otherwise the peer takes the service name, and the fake
    // presenter is given a root tab bar with a selected screen before it is installed globally.
    // The same steps are repeated wherever a test replaces the presenter.
    void SetUp() override
    {
        if (!testing::hasSessionBus())
            GTEST_SKIP() << "no session bus (run through scripts/test)";
        ASSERT_TRUE(peer.start());
        ViewController *tabs = alerts->makeScreen(testing::FakeAlertPresenter::Kind::tabBar);
        alerts->setSelected(tabs, alerts->makeScreen());
        alerts->setRoot(tabs);
        setAlertPresenter(alerts);
    }
    // Uninstalls the global presenter so none from this test is left installed for the next one.
    void TearDown() override { setAlertPresenter(nullptr); }

    // Imports from the GUI thread and waits for the completion; the events it
    // spins let the peer answer (the send itself runs on a worker).
    int importAndWait(const QList<ImportItem> &items)
    {
        // The counter is shared and atomic because the completion may run on a worker thread, as
        // TheGuiThreadNeverWaitsForTheService checks, and may run after this frame is gone.
        auto calls = std::make_shared<std::atomic<int>>(0);
        manager.importMedia(items, [calls] { ++*calls; });
        // qWaitFor spins this thread's event loop for up to 20 s. If it times out, the returned
        // count is 0 and the caller's expectation of 1 fails.
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls->load() > 0; }, 20'000));
        // Let a late second call or a queued alert show.
        QCoreApplication::processEvents();
        // A second pass handles events that the first pass posted. The returned count lets callers
        // require exactly one completion.
        QCoreApplication::processEvents();
        return calls->load();
    }

    // gtest's fatal assertions only work in void functions, so each failed check here returns the
    // Request filled so far instead of aborting.
    Request lastRequest()
    {
        Request request;
        EXPECT_FALSE(peer.received().isEmpty());
        if (peer.received().isEmpty())
            return request;
        const SaltrigPeer::Received &received = peer.received().last();
        // An import request must carry identifier 21 and an items value of bus signature "aay", an
        // array of byte arrays.
        EXPECT_EQ(received.userInfo.value(QStringLiteral("identifier")).toUInt(), 21u);
        EXPECT_EQ(received.valueTypes.value(QStringLiteral("items")), QStringLiteral("aay"));
        const QByteArrayList items = received.userInfo.value(QStringLiteral("items")).value<QByteArrayList>();
        EXPECT_FALSE(items.isEmpty());
        if (items.isEmpty())
            return request;
        const auto envelope = Protocol::decodeImportEnvelope(items.first());
        EXPECT_TRUE(envelope.has_value());
        if (envelope)
            request.envelope = *envelope;
        // A record that fails to decode is reported with its raw text and left out, so the
        // caller's record count exposes it.
        for (qsizetype i = 1; i < items.size(); ++i) {
            const auto record = Protocol::decodeImportRecord(items.at(i));
            EXPECT_TRUE(record.has_value()) << items.at(i).constData();
            if (record)
                request.records.append(*record);
        }
        return request;
    }

    void expectImportErrorAlert()
    {
        // An ASSERT is used because it ends the helper before first() could be read on an empty
        // list.
        ASSERT_EQ(alerts->alerts().size(), 1);
        EXPECT_EQ(alerts->alerts().first().title, QStringLiteral("Import Error"));
        EXPECT_EQ(alerts->alerts().first().message, QStringLiteral("Failed to properly import your media."));
    }

    SaltrigPeer peer;
    std::shared_ptr<testing::FakeAlertPresenter> alerts = std::make_shared<testing::FakeAlertPresenter>();
    // A UserManager with default configuration; each test drives importMedia on it.
    UserManager manager { UserManager::Configuration {} };
};

// Metadata titled "Song" that carries the given artwork bytes.
Metadata withArtwork(const QByteArray &artwork)
{
    Metadata metadata(QStringLiteral("Song"));
    metadata.artwork = artwork;
    return metadata;
}

TEST_F(ImportMediaTest, RecordsTravelAfterTheEnvelopeWithTheirArtworkInIt)
{
    ImportItem first(MediaKind::song, QStringLiteral("/m/a.mp3"), withArtwork("art-a"));
    ImportItem second(MediaKind::podcast, QStringLiteral("/m/b.m4a"));
    second.volume = 0.5f;
    // The items travel as one message: the envelope first, then one record per item.
    EXPECT_EQ(importAndWait({ first, second }), 1);

    ASSERT_EQ(peer.received().size(), 1);
    const Request request = lastRequest();
    EXPECT_EQ(request.envelope.bundleId, Common::bundleIdentifier());
    // Artwork is keyed by path in the envelope. An item without artwork still gets an entry,
    // holding nullopt.
    const ImportObject::Artworks expected { { QStringLiteral("/m/a.mp3"), QByteArray("art-a") },
        { QStringLiteral("/m/b.m4a"), std::nullopt } };
    EXPECT_EQ(request.envelope.artworks, expected);
    ASSERT_EQ(request.records.size(), 2);
    EXPECT_EQ(request.records.at(0).path, QStringLiteral("/m/a.mp3"));
    EXPECT_EQ(request.records.at(0).metadata->value(QStringLiteral("title")).toString(), QStringLiteral("Song"));
    // The record's metadata keeps its title but not its artwork, which travels only in the
    // envelope.
    EXPECT_FALSE(request.records.at(0).metadata->contains(QStringLiteral("artwork")));
    EXPECT_EQ(request.records.at(1).mediaKind, QStringLiteral("podcast"));
    // The float 0.5f widens to exactly 0.5, so an exact comparison holds.
    EXPECT_EQ(request.records.at(1).volume, 0.5);
    EXPECT_TRUE(alerts->alerts().isEmpty());
}

// The envelope keeps one artwork entry per path, taken from the later item. The second case shows
// that a later item with no metadata clears the earlier "first" artwork to nullopt. Both records
// are still sent.
TEST_F(ImportMediaTest, OfTwoRecordsForOnePathTheLaterArtworkWins)
{
    struct Case
    {
        const char *name;
        std::optional<Metadata> second;
        std::optional<QByteArray> expected;
    };
    for (const Case &c : { Case { "artwork", withArtwork("second"), QByteArray("second") },
             Case { "none", std::nullopt, std::nullopt } }) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/m/same.mp3");
        // Each pass is its own import, and lastRequest reads the newest message, so the passes do
        // not mix.
        EXPECT_EQ(importAndWait({ ImportItem(path, withArtwork("first")), ImportItem(path, c.second) }), 1);
        const Request request = lastRequest();
        EXPECT_EQ(request.envelope.artworks, (ImportObject::Artworks { { path, c.expected } }));
        EXPECT_EQ(request.records.size(), 2);
    }
}

TEST_F(ImportMediaTest, AnEmptyListStillSendsAnEnvelope)
{
    // Even with no items, the completion comes once and an envelope with an empty artwork map is
    // sent.
    EXPECT_EQ(importAndWait({}), 1);
    ASSERT_EQ(peer.received().size(), 1);
    const Request request = lastRequest();
    EXPECT_EQ(request.envelope.artworks, ImportObject::Artworks());
    EXPECT_TRUE(request.records.isEmpty());
}

// A record that cannot be written whole stops the import: nothing is sent,
// the user sees why, and the completion still comes once.
TEST_F(ImportMediaTest, AnUnencodableRecordShowsTheImportErrorAndSendsNothing)
{
    ImportItem broken(QStringLiteral("/m/broken.mp3"));
    // A NaN volume is what makes this record impossible to write.
    broken.volume = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(importAndWait({ ImportItem(QStringLiteral("/m/fine.mp3")), broken }), 1);
    expectImportErrorAlert();

    // Anything the failed import had sent would have reached the peer first.
    EXPECT_EQ(importAndWait({}), 1);
    // The one message seen is the empty import's, so the failed import sent nothing at all.
    EXPECT_EQ(peer.received().size(), 1);
}

TEST_F(ImportMediaTest, AnUnreachableServiceShowsTheImportError)
{
    struct Case
    {
        const char *name;
        SaltrigPeer::Mode mode;
        bool running;
    };
    for (const Case &c :
        { Case { "no service", SaltrigPeer::Mode::reply, false }, Case { "error", SaltrigPeer::Mode::error, true } }) {
        SCOPED_TRACE(c.name);
        // The second case restarts the peer, because the first case stopped it.
        if (c.running)
            ASSERT_TRUE(peer.start());
        else
            peer.stop();
        peer.mode = c.mode;
        // A fresh presenter gives each case an alert count that starts at zero.
        alerts = std::make_shared<testing::FakeAlertPresenter>();
        ViewController *tabs = alerts->makeScreen(testing::FakeAlertPresenter::Kind::tabBar);
        alerts->setSelected(tabs, alerts->makeScreen());
        alerts->setRoot(tabs);
        setAlertPresenter(alerts);
        EXPECT_EQ(importAndWait({ ImportItem(QStringLiteral("/m/a.mp3")) }), 1);
        // The alert may arrive queued after the completion, so the test waits up to 5 s for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts->alerts().isEmpty(); }, 5'000));
        expectImportErrorAlert();
    }
}

// Called on the GUI thread, the hand-off returns before the service answers
// (the peer answers on this very thread, so waiting would never end) and the
// completion comes once, from the worker that waited.
TEST_F(ImportMediaTest, TheGuiThreadNeverWaitsForTheService)
{
    // In withhold mode the peer records the call but never replies, so the import stays pending.
    peer.mode = SaltrigPeer::Mode::withhold;
    QSignalSpy received(&peer, &SaltrigPeer::messageReceived);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto onGuiThread = std::make_shared<std::atomic<bool>>(true);
    manager.importMedia({ ImportItem(QStringLiteral("/m/a.mp3")) }, [calls, onGuiThread] {
        *onGuiThread = Dispatch::isMainThread();
        ++*calls;
    });
    // Still 0 right after importMedia returns, which shows the call did not block until a reply.
    EXPECT_EQ(calls->load(), 0);
    // Waiting on the spy spins this thread, which lets the peer receive the call.
    ASSERT_TRUE(received.wait(10'000));
    EXPECT_EQ(calls->load(), 0);
    peer.stop(); // the withheld call now fails at the client
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->load() > 0; }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls->load(), 1);
    // The completion ran on a worker, not on the GUI thread.
    EXPECT_FALSE(onGuiThread->load());
}

TEST_F(ImportMediaTest, FromAWorkerTheHandOffRunsOnThatWorker)
{
    std::atomic<bool> finished { false };
    std::thread::id callerThread;
    std::thread::id completionThread;
    // Dispatch::global runs this on a worker thread. The captured locals stay valid because the
    // test waits for finished.
    Dispatch::global([&] {
        callerThread = std::this_thread::get_id();
        manager.importMedia(
            { ImportItem(QStringLiteral("/m/a.mp3")) }, [&] { completionThread = std::this_thread::get_id(); });
        finished = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 20'000));
    // finished is set only after importMedia returns, so this equality also requires the
    // completion to have run on the caller's thread by then.
    EXPECT_EQ(completionThread, callerThread);
    EXPECT_EQ(peer.received().size(), 1);
}

} // namespace
} // namespace tarnik

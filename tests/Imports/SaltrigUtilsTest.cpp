// The companion-service client against a real peer on the test's private bus.
#include "App/SaltrigUtils.h"

#include "Platform/Dispatch.h"
#include "Platform/Messaging/MessagingCenter.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "SaltrigPeer.h"

#include <QByteArrayList>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

using testing::SaltrigPeer;

// Runs a blocking call on a worker while the GUI thread keeps serving the peer.
template<typename Function> auto onWorker(Function function)
{
    // The call runs on the thread pool while the GUI thread keeps spinning events, so the peer can
    // answer. If the 30 s wait fails, result() still waits for the worker.
    auto future = QtConcurrent::run(function);
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30'000));
    return future.result();
}

class SaltrigUtilsTest : public ::testing::Test
{
protected:
    // Each test skips without a session bus. Otherwise it starts the peer so it owns the service
    // name.
    void SetUp() override
    {
        if (!testing::hasSessionBus())
            GTEST_SKIP() << "no session bus (run through scripts/test)";
        ASSERT_TRUE(peer.start());
    }

    // Something sent after `action` and seen by the peer proves, by the bus's
    // ordering, whether the action itself sent anything.
    void expectNothingSentBy(const std::function<void()> &action)
    {
        // The helper counts the messages, runs the action, then sends one device-identifier
        // request from a worker. Exactly one new message carrying 18, the identifier every
        // deviceIdentifier request in this file carries, shows the action itself put nothing on
        // the bus.
        const qsizetype before = peer.received().size();
        action();
        onWorker([] { return SaltrigUtils::deviceIdentifier(); });
        ASSERT_EQ(peer.received().size(), before + 1);
        EXPECT_EQ(peer.received().last().userInfo.value(QStringLiteral("identifier")).toUInt(), 18u);
    }

    SaltrigPeer peer;
};

TEST_F(SaltrigUtilsTest, ImportRequestCarriesTheCodeAndTheItemsInOrder)
{
    // The items are plain byte arrays. importItems sends them as given and does not parse them.
    const QList<QByteArray> items { QByteArrayLiteral("{\"bundleId\":\"b\"}"), QByteArrayLiteral("{\"path\":\"/a\"}"),
        QByteArrayLiteral("{\"path\":\"/b\"}") };
    EXPECT_TRUE(onWorker([items] { return SaltrigUtils::importItems(items); }));

    ASSERT_EQ(peer.received().size(), 1);
    const SaltrigPeer::Received &request = peer.received().first();
    // The outer argument is one dictionary of variants. Within it, identifier is a uint32 and
    // items an array of byte arrays, received byte-for-byte and in order.
    EXPECT_EQ(request.signature, QStringLiteral("a{sv}"));
    const QMap<QString, QString> types { { QStringLiteral("identifier"), QStringLiteral("u") },
        { QStringLiteral("items"), QStringLiteral("aay") } };
    EXPECT_EQ(request.valueTypes, types);
    EXPECT_EQ(request.userInfo.value(QStringLiteral("identifier")).toUInt(), 21u);
    EXPECT_EQ(request.userInfo.value(QStringLiteral("items")).value<QByteArrayList>(), items);
}

TEST_F(SaltrigUtilsTest, EmptyImportAndCallsOnTheGuiThreadSendNothing)
{
    // An empty list counts as success but produces no message.
    expectNothingSentBy([] { EXPECT_TRUE(onWorker([] { return SaltrigUtils::importItems({}); })); });
    // The GUI thread never waits on the bus: the blocking forms refuse there.
    expectNothingSentBy([] {
        // This lambda runs directly on the GUI thread, so both blocking calls return their failure
        // value at once instead of sending.
        EXPECT_FALSE(SaltrigUtils::importItems({ QByteArrayLiteral("{}") }));
        EXPECT_EQ(SaltrigUtils::deviceIdentifier(), std::nullopt);
    });
}

TEST_F(SaltrigUtilsTest, DeviceIdentifierReadsOnlyATextResult)
{
    struct Case
    {
        const char *name;
        SaltrigPeer::Mode mode;
        QVariantMap reply;
        std::optional<QString> expected;
    };
    // Only a string under "result" yields an identifier. A number, a missing key, an error reply
    // and a reply that is not a dictionary all give nullopt.
    const QList<Case> cases {
        { "text", SaltrigPeer::Mode::reply, { { QStringLiteral("result"), QStringLiteral("UDID-1") } },
            QStringLiteral("UDID-1") },
        { "number", SaltrigPeer::Mode::reply, { { QStringLiteral("result"), 42 } }, std::nullopt },
        { "missing", SaltrigPeer::Mode::reply, { { QStringLiteral("other"), QStringLiteral("x") } }, std::nullopt },
        { "error", SaltrigPeer::Mode::error, {}, std::nullopt },
        { "not a dictionary", SaltrigPeer::Mode::wrongShape, {}, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer.mode = c.mode;
        // In reply mode the peer answers with replyUserInfo, so it is set before each call.
        peer.replyUserInfo = c.reply;
        EXPECT_EQ(onWorker([] { return SaltrigUtils::deviceIdentifier(); }), c.expected);
        ASSERT_FALSE(peer.received().isEmpty());
        const SaltrigPeer::Received &request = peer.received().last();
        // A device-identifier request carries only the identifier entry, never an items entry.
        EXPECT_EQ(
            request.valueTypes, (QMap<QString, QString> { { QStringLiteral("identifier"), QStringLiteral("u") } }));
        EXPECT_EQ(request.userInfo.value(QStringLiteral("identifier")).toUInt(), 18u);
    }
}

TEST_F(SaltrigUtilsTest, AnErrorOrAWrongReplyIsNoReplyForAnImport)
{
    // Both an error reply and a reply of the wrong shape make importItems return false.
    for (const SaltrigPeer::Mode mode : { SaltrigPeer::Mode::error, SaltrigPeer::Mode::wrongShape }) {
        peer.mode = mode;
        EXPECT_FALSE(onWorker([] { return SaltrigUtils::importItems({ QByteArrayLiteral("{}") }); }));
    }
}

TEST_F(SaltrigUtilsTest, AMissingServiceIsNoReply)
{
    // With the peer stopped, nothing owns the service name, so both calls fail without a reply.
    peer.stop();
    EXPECT_EQ(onWorker([] { return SaltrigUtils::deviceIdentifier(); }), std::nullopt);
    EXPECT_FALSE(onWorker([] { return SaltrigUtils::importItems({ QByteArrayLiteral("{}") }); }));
}

TEST_F(SaltrigUtilsTest, AServiceThatGoesAwayWithoutAnsweringIsNoReply)
{
    peer.mode = SaltrigPeer::Mode::withhold;
    QSignalSpy received(&peer, &SaltrigPeer::messageReceived);
    // The call is started without onWorker so the test can see it is still unfinished while the
    // peer withholds the reply.
    auto future = QtConcurrent::run([] { return SaltrigUtils::importItems({ QByteArrayLiteral("{}") }); });
    ASSERT_TRUE(received.wait(10'000));
    EXPECT_FALSE(future.isFinished());
    // Stopping the peer drops its connection, so the pending call fails and importItems returns
    // false.
    peer.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10'000));
    EXPECT_FALSE(future.result());
}

TEST_F(SaltrigUtilsTest, AReplyThatNeverComesEndsWithTheTimeOut)
{
    peer.mode = SaltrigPeer::Mode::withhold;
    const auto reply = onWorker([] {
        auto center = MessagingCenter::centerNamed(SaltrigProtocol::serviceName);
        EXPECT_TRUE(center.has_value());
        // The default reply timeout is 10000 ms. It is lowered to 200 ms so the withheld call ends
        // quickly with nullopt.
        EXPECT_EQ(center->replyTimeout(), 10'000);
        center->setReplyTimeout(200);
        return center->sendMessageAndReceiveReply(
            SaltrigProtocol::messageName, { { QStringLiteral("identifier"), 18u } });
    });
    EXPECT_EQ(reply, std::nullopt);
    // On a busy machine the time-out can come before the stand-in has read the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.received().isEmpty(); }, 10'000));
    QCoreApplication::processEvents();
    // The timed-out call still reached the peer exactly once.
    EXPECT_EQ(peer.received().size(), 1);
}

TEST_F(SaltrigUtilsTest, DeviceIdentifierWithACompletionRunsOnceOnTheGuiThread)
{
    peer.replyUserInfo = { { QStringLiteral("result"), QStringLiteral("UDID-2") } };
    int calls = 0;
    std::optional<QString> identifier;
    bool onGuiThread = false;
    // The completion form is called from the GUI thread without blocking. Its callback runs
    // exactly once, back on the GUI thread, with the peer's "result" text.
    SaltrigUtils::deviceIdentifier([&](const std::optional<QString> &value) {
        ++calls;
        identifier = value;
        onGuiThread = Dispatch::isMainThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(identifier, QStringLiteral("UDID-2"));
}

// The same import request written by gdbus in GLib's own notation must reach
// the peer exactly as the client's does.
TEST_F(SaltrigUtilsTest, TheRequestMatchesOneWrittenWithGdbus)
{
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (gdbus.isEmpty())
        GTEST_SKIP() << "gdbus is not installed";
    // The second path contains a space, so the bytes must survive exactly as given.
    const QList<QByteArray> items { QByteArrayLiteral("{\"bundleId\":\"com.quilmera.tarnik\",\"artworks\":{}}"),
        QByteArrayLiteral("{\"mediaKind\":\"song\",\"path\":\"/m/a b.mp3\"}") };
    ASSERT_TRUE(onWorker([items] { return SaltrigUtils::importItems(items); }));

    // GVariant text is built by hand: each item becomes "[byte 0x..]" with two hex digits per
    // byte, so "a" becomes [byte 0x61]. The items sit in a variant array beside identifier as
    // <uint32 21>.
    QStringList arrays;
    for (const QByteArray &item : items) {
        QStringList bytes;
        for (const char byte : item)
            bytes.append(QStringLiteral("0x%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0')));
        arrays.append(QStringLiteral("[byte ") + bytes.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    const QString userInfo = QStringLiteral("{'identifier': <uint32 21>, 'items': <[")
        + arrays.join(QStringLiteral(", ")) + QStringLiteral("]>}");
    QProcess process;
    process.start(gdbus,
        { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), SaltrigProtocol::serviceName,
            QStringLiteral("--object-path"), SaltrigProtocol::objectPath, QStringLiteral("--method"),
            SaltrigProtocol::messageName, userInfo });
    // gdbus blocks until the peer replies, and the peer answers on this thread. Spinning with
    // qWaitFor, instead of blocking, lets that reply happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // The client's request arrives first and gdbus's second. Signature, value types and decoded
    // contents must all match.
    ASSERT_EQ(peer.received().size(), 2);
    const SaltrigPeer::Received &ours = peer.received().at(0);
    const SaltrigPeer::Received &reference = peer.received().at(1);
    EXPECT_EQ(ours.signature, reference.signature);
    EXPECT_EQ(ours.valueTypes, reference.valueTypes);
    EXPECT_EQ(ours.userInfo, reference.userInfo);
    EXPECT_EQ(reference.userInfo.value(QStringLiteral("items")).value<QByteArrayList>(), items);
}

// rawValue and messageKeyFromRawValue round-trip each of the six keys. The lookup is
// case-sensitive, so "Items" is rejected, and "identifier" is not a MessageKey.
TEST(SaltrigUtilsKeys, RawTextsMatchExactly)
{
    const QList<std::pair<SaltrigUtils::MessageKey, QString>> keys {
        { SaltrigUtils::MessageKey::result, QStringLiteral("result") },
        { SaltrigUtils::MessageKey::path, QStringLiteral("path") },
        { SaltrigUtils::MessageKey::source, QStringLiteral("source") },
        { SaltrigUtils::MessageKey::flag, QStringLiteral("flag") },
        { SaltrigUtils::MessageKey::dictionaryToWrite, QStringLiteral("dictionaryToWrite") },
        { SaltrigUtils::MessageKey::items, QStringLiteral("items") },
    };
    for (const auto &[key, text] : keys) {
        EXPECT_EQ(SaltrigUtils::rawValue(key), text);
        EXPECT_EQ(SaltrigUtils::messageKeyFromRawValue(text), key);
    }
    EXPECT_EQ(SaltrigUtils::messageKeyFromRawValue(QStringLiteral("Items")), std::nullopt);
    EXPECT_EQ(SaltrigUtils::messageKeyFromRawValue(QStringLiteral("identifier")), std::nullopt);
}

} // namespace
} // namespace tarnik

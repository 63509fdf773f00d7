// The web-service client against a loopback HTTP server made by the test.
#include "Import/UserManager.h"

#include "App/Constants.h"
#include "Import/QueryOperation.h"
#include "Support/LoopbackHttpServer.h"
#include "Platform/Dispatch.h"
#include "Platform/OperationQueue.h"
#include "Support/FakeAlertPresenter.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

using testing::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;

struct Outcome
{
    int calls = 0;
    std::optional<QVariantMap> reply;
    std::optional<UserManagerError> error;
    bool onGuiThread = false;
};

// Each completion copy holds the shared_ptr, so the Outcome stays alive for as long as any copy of
// the completion can still be called, even after the caller's scope ends.
UserManager::QueryCompletion recorder(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](const std::optional<QVariantMap> &reply, const std::optional<UserManagerError> &error) {
        // The tests expect this count to be exactly 1, so a completion that is reported twice, or
        // never, fails them.
        ++outcome->calls;
        outcome->reply = reply;
        outcome->error = error;
        // The thread is sampled inside the callback, so the flag shows where the completion was
        // delivered, not where the query was started.
        outcome->onGuiThread = Dispatch::isMainThread();
    };
}

// Waits for the completion, then lets queued events run so a second call would show.
Outcome awaitOutcome(const std::shared_ptr<Outcome> &outcome)
{
    // qWaitFor keeps the event loop running for up to 20 s. On a time-out this EXPECT only records
    // a failure and returns an Outcome with calls at 0, which the callers' count checks then
    // report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, 20'000));
    QCoreApplication::processEvents();
    return *outcome;
}

UserManager::Configuration configuration(bool online = true)
{
    UserManager::Configuration configuration;
    configuration.serviceHost = QStringLiteral("127.0.0.1");
    configuration.serviceUser = QStringLiteral("tarnik-user");
    configuration.servicePassword = QStringLiteral("s3cret");
    configuration.isOnline = [online](const QUrl &) { return online; };
    return configuration;
}

Response json(const QByteArray &body, int status = 200)
{
    // The fields are status, body, headers and a final flag. The flag is false here; the
    // silent-server test sets it to true for a server that never answers.
    return { status, body, { { "Content-Type", "application/json" } }, false };
}

class UserManagerTest : public ::testing::Test
{
protected:
    // Each test gets a freshly listening server. The ASSERT stops the test before any query is
    // posted to an address that isn't listening.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // The server's own URL is the query address. The call returns only once the completion has
    // run, so the handler and any captured locals can change safely after it returns.
    Outcome post(UserManager &manager, const QString &query = QStringLiteral("term=abc"))
    {
        auto outcome = std::make_shared<Outcome>();
        manager.postQuery(query, server.url().toString(), recorder(outcome));
        return awaitOutcome(outcome);
    }

    // A single server lives for the whole test, and requests() keeps growing across its blocks.
    // Later blocks therefore count from a `before` value.
    LoopbackHttpServer server;
};

TEST_F(UserManagerTest, AQueryPostsItsFieldsWithTheDeviceFieldsAndTheUserAgent)
{
    // "reply" holds the string "[]", not an array, and "n" holds the number 2. The expected map at
    // the end checks that values come through with their JSON types.
    server.handler = [](const LoopbackHttpServer::Request &) { return json("{\"reply\":\"[]\",\"n\":2}"); };
    UserManager manager(configuration());
    const Outcome outcome = post(manager, QStringLiteral("term=blue%20sky"));

    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/query");
    // The query goes first, exactly as given (still percent-encoded). It is followed by bundle,
    // os, model, version and local, in that order and joined by '&'. For example, the body starts
    // "term=blue%20sky&bundle=".
    const QString expectedBody = QStringLiteral("term=blue%20sky&bundle=") + Common::bundleIdentifier()
        + QStringLiteral("&os=") + Device::systemVersion() + QStringLiteral("&model=") + Device::modelIdentifier()
        + QStringLiteral("&version=2.0.1&local=") + Device::language();
    EXPECT_EQ(QString::fromUtf8(request.body), expectedBody);
    EXPECT_EQ(request.headers.value("user-agent"), QByteArray(Common::mobileUserAgent.data()));
    // The server never challenged, so the first and only request carries no credentials.
    EXPECT_FALSE(request.headers.contains("authorization"));

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onGuiThread);
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(
        outcome.reply, (QVariantMap { { QStringLiteral("reply"), QStringLiteral("[]") }, { QStringLiteral("n"), 2 } }));
}

TEST_F(UserManagerTest, TheRequestWaitsThirtySecondsAndNeverUsesACache)
{
    // makeRequest works on a default-constructed manager. No server is contacted; only the
    // request's settings are inspected.
    const QNetworkRequest request = UserManager().makeRequest(server.url());
    EXPECT_EQ(request.transferTimeout(), 30'000);
    EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), QNetworkRequest::AlwaysNetwork);
    EXPECT_EQ(request.rawHeader("User-Agent"), QByteArray(Common::mobileUserAgent.data()));
}

// An error status whose body is no object is the service's refusal, and the error says so with
// the status; the same bodies with a success status name no cause.
TEST_F(UserManagerTest, RepliesAreObjectsOrTheirError)
{
    using Cause = UserManagerError::Cause;
    struct Case
    {
        const char *name;
        Response response;
        std::optional<QVariantMap> reply;
        std::optional<UserManagerError> error;
    };
    // Any JSON object is a reply, even one sent with status 500. Arrays, fragments and non-JSON
    // bodies give parsingError, and an empty body gives nilDataError. Only with an error status do
    // those failures also carry the refused cause and the HTTP status.
    const QList<Case> cases {
        { "empty object", json("{}"), QVariantMap(), std::nullopt },
        { "object after an error status", json("{\"x\":1}", 500), QVariantMap { { QStringLiteral("x"), 1 } },
            std::nullopt },
        { "array", json("[1,2]"), std::nullopt, UserManagerError::parsingError },
        { "text fragment", json("\"text\""), std::nullopt, UserManagerError::parsingError },
        { "not JSON", json("<html>"), std::nullopt, UserManagerError::parsingError },
        { "no data", json(""), std::nullopt, UserManagerError::nilDataError },
        { "a page after an error status", json("<html>", 503), std::nullopt,
            UserManagerError(UserManagerError::parsingError, Cause::refused, 503) },
        { "no data after an error status", json("", 403), std::nullopt,
            UserManagerError(UserManagerError::nilDataError, Cause::refused, 403) },
    };
    UserManager manager(configuration());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures c by reference. This is valid because post() waits for the
        // completion before the loop moves on to the next case.
        server.handler = [&](const LoopbackHttpServer::Request &) { return c.response; };
        const Outcome outcome = post(manager);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.reply, c.reply);
        EXPECT_EQ(outcome.error, c.error);
        // Cause and status are checked separately, beyond the equality test above, and the status
        // only for refusals.
        if (outcome.error && c.error) {
            EXPECT_EQ(outcome.error->cause(), c.error->cause());
            if (c.error->cause() == Cause::refused) {
                EXPECT_EQ(outcome.error->httpStatus(), c.error->httpStatus());
            }
        }
    }
}

TEST_F(UserManagerTest, FailedTransfersMapToTheirErrors)
{
    // Listening and then closing leaves a local port where nothing accepts, so connecting to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/query").arg(closed.serverPort());
    closed.close();

    struct Case
    {
        const char *name;
        bool online;
        UserManagerError expected;
    };
    for (const Case &c : { Case { "refused", true, UserManagerError::dataTaskError },
             Case { "refused while offline", false, UserManagerError::noInternetError } }) {
        SCOPED_TRACE(c.name);
        // The online flag is fixed when the manager is built, so each case needs its own manager.
        UserManager manager(configuration(c.online));
        auto outcome = std::make_shared<Outcome>();
        manager.postQuery(QStringLiteral("term=a"), refusedUrl, recorder(outcome));
        const Outcome result = awaitOutcome(outcome);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.reply, std::nullopt);
        EXPECT_EQ(result.error, c.expected);
        // Online or not, a refused connection is told as one that could not be made.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->cause(), UserManagerError::Cause::noConnection);
    }
}

TEST_F(UserManagerTest, ASilentServerTimesOutAndACancelledQueryReportsOnce)
{
    // The handler never answers, so the query can only end by time-out or by cancellation.
    server.handler = [](const LoopbackHttpServer::Request &) { return Response { 200, {}, {}, true }; };
    {
        SCOPED_TRACE("time-out");
        UserManager::Configuration shortWait = configuration();
        // A 300 ms wait keeps the test short compared with the 30 s default.
        shortWait.timeoutMilliseconds = 300;
        UserManager manager(shortWait);
        const Outcome outcome = post(manager);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, UserManagerError::dataTaskError);
    }
    {
        SCOPED_TRACE("cancel");
        UserManager manager(configuration());
        // Waiting for requestReceived makes sure the cancel happens while the request is in
        // flight, not before it was sent.
        QSignalSpy received(&server, &LoopbackHttpServer::requestReceived);
        auto outcome = std::make_shared<Outcome>();
        manager.postQuery(QStringLiteral("term=a"), server.url().toString(), recorder(outcome));
        ASSERT_TRUE(received.wait(10'000));
        // Before cancelQuery the completion must not have run yet, otherwise the cancel would
        // prove nothing.
        EXPECT_EQ(outcome->calls, 0);
        manager.cancelQuery();
        const Outcome result = awaitOutcome(outcome);
        EXPECT_EQ(result.calls, 1);
        // A cancelled query is expected to report dataTaskError, the same error as a time-out.
        EXPECT_EQ(result.error, UserManagerError::dataTaskError);
        manager.cancelQuery(); // nothing left to cancel
        // Any stray second completion queued by the extra cancel would be delivered here, before
        // the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome->calls, 1);
    }
}

TEST_F(UserManagerTest, AnAddressThatDoesNotParseFailsAtOnce)
{
    UserManager manager(configuration());
    // Both an empty address and one with a space and a bad percent escape are tried.
    for (const QString &url : { QString(), QStringLiteral("http://exa mple.com/%zz") }) {
        auto outcome = std::make_shared<Outcome>();
        manager.postQuery(QStringLiteral("term=a"), url, true, recorder(outcome));
        // The count is checked right after postQuery, without waiting, so the failure must be
        // reported synchronously.
        EXPECT_EQ(outcome->calls, 1) << url.toStdString();
        EXPECT_EQ(outcome->error, UserManagerError::unexpectedError);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->cause(), UserManagerError::Cause::noService);
    }
    // Neither address should reach the server at all.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UserManagerTest, CompletionComesToTheGuiThreadFromAWorkerQuery)
{
    server.handler = [](const LoopbackHttpServer::Request &) { return json("{}"); };
    UserManager manager(configuration());
    auto outcome = std::make_shared<Outcome>();
    // The query is posted from Dispatch::global, yet the recorder is expected to see the main
    // thread. The manager is captured by reference, which holds because awaitOutcome blocks until
    // the completion has run.
    Dispatch::global([&manager, outcome, url = server.url().toString()] {
        manager.postQuery(QStringLiteral("term=a"), url, recorder(outcome));
    });
    const Outcome result = awaitOutcome(outcome);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.onGuiThread);
    EXPECT_EQ(result.reply, QVariantMap());
}

// The service's host gets the credentials once; a second challenge means they
// were refused and ends the query. Other hosts never see them.
TEST_F(UserManagerTest, ServiceCredentialsAnswerOneChallengeOfTheServiceHost)
{
    // The Basic header the service should receive, built from the configuration's user and
    // password.
    const QByteArray expected = "Basic " + QByteArray("tarnik-user:s3cret").toBase64();
    const auto challenge = [](const LoopbackHttpServer::Request &) {
        return Response { 401, "{\"error\":\"auth\"}", { { "WWW-Authenticate", "Basic realm=\"tarnik\"" } }, false };
    };

    {
        SCOPED_TRACE("accepted");
        // Only a request carrying exactly those credentials succeeds; every other request gets the
        // 401 challenge.
        server.handler = [&](const LoopbackHttpServer::Request &request) {
            return request.headers.value("authorization") == expected ? json("{\"ok\":true}") : challenge(request);
        };
        UserManager manager(configuration());
        const Outcome outcome = post(manager);
        // The test expects two requests: the first goes without credentials and is challenged, the
        // second carries them.
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_FALSE(server.requests().at(0).headers.contains("authorization"));
        EXPECT_EQ(server.requests().at(1).headers.value("authorization"), expected);
        EXPECT_EQ(outcome.reply, (QVariantMap { { QStringLiteral("ok"), true } }));
    }
    {
        SCOPED_TRACE("refused");
        server.handler = challenge;
        const qsizetype before = server.requests().size();
        UserManager manager(configuration());
        const Outcome outcome = post(manager);
        // Exactly two requests: the credentials are sent once, and the second 401 ends the query
        // with the refused cause instead of retrying.
        EXPECT_EQ(server.requests().size() - before, 2);
        EXPECT_EQ(server.requests().last().headers.value("authorization"), expected);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, UserManagerError::dataTaskError);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->cause(), UserManagerError::Cause::refused);
    }
    {
        SCOPED_TRACE("another host");
        const qsizetype before = server.requests().size();
        UserManager::Configuration elsewhere = configuration();
        elsewhere.serviceHost = QStringLiteral("service.example");
        UserManager manager(elsewhere);
        const Outcome outcome = post(manager);
        EXPECT_EQ(server.requests().size() - before, 1);
        EXPECT_FALSE(server.requests().last().headers.contains("authorization"));
        // The unanswered 401's JSON object becomes the reply, just as with other error statuses
        // whose body is an object.
        EXPECT_EQ(outcome.reply, (QVariantMap { { QStringLiteral("error"), QStringLiteral("auth") } }));
    }
}

TEST_F(UserManagerTest, DigestChallengesGetTheCredentialsAndOtherSchemesDoNot)
{
    {
        SCOPED_TRACE("digest");
        // The server accepts any Digest answer. Whether the answer is right is not checked here,
        // only that it carries the configured user name.
        server.handler = [](const LoopbackHttpServer::Request &request) {
            if (request.headers.value("authorization").startsWith("Digest "))
                return json("{\"ok\":true}");
            return Response { 401, "{}",
                { { "WWW-Authenticate", "Digest realm=\"tarnik\", nonce=\"abc\", qop=\"auth\"" } }, false };
        };
        UserManager manager(configuration());
        const Outcome outcome = post(manager);
        ASSERT_EQ(server.requests().size(), 2);
        EXPECT_TRUE(server.requests().at(1).headers.value("authorization").contains("username=\"tarnik-user\""));
        EXPECT_EQ(outcome.reply, (QVariantMap { { QStringLiteral("ok"), true } }));
    }
    {
        SCOPED_TRACE("NTLM");
        // NTLM is a scheme the service's credentials must never be used for.
        server.handler = [](const LoopbackHttpServer::Request &) {
            return Response { 401, "{\"error\":\"ntlm\"}", { { "WWW-Authenticate", "NTLM" } }, false };
        };
        const qsizetype before = server.requests().size();
        UserManager manager(configuration());
        const Outcome outcome = post(manager);
        // The transfer layer may open an anonymous NTLM handshake of its own;
        // the service's credentials never go into it.
        for (qsizetype i = before; i < server.requests().size(); ++i) {
            const QByteArray authorization = server.requests().at(i).headers.value("authorization");
            EXPECT_FALSE(authorization.startsWith("Basic ")) << authorization.constData();
            // mid(5) skips the five characters of "NTLM " so that the rest can be decoded and
            // searched for the user name.
            EXPECT_FALSE(QByteArray::fromBase64(authorization.mid(5)).contains("tarnik-user"));
        }
        EXPECT_EQ(outcome.reply, (QVariantMap { { QStringLiteral("error"), QStringLiteral("ntlm") } }));
    }
}

// A server certificate is checked by TLS as usual: an untrusted one ends the
// query before a single byte of it, credentials included, is sent.
TEST(UserManagerTlsTest, AnUntrustedCertificateEndsTheQueryBeforeAnythingIsSent)
{
    // The openssl command is needed to make a certificate on the fly, so the test is skipped when
    // it or a TLS backend is absent.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (!QSslSocket::supportsSsl() || openssl.isEmpty())
        GTEST_SKIP() << "no TLS backend or no openssl command";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess process;
    process.start(openssl,
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"),
            QStringLiteral("1"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath });
    ASSERT_TRUE(process.waitForFinished(60'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificateFile.readAll(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    QSslServer server;
    server.setSslConfiguration(tls);
    QByteArray received;
    // Every byte the server decrypts from any connection is collected. An empty result shows that
    // no part of the request was written.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [&received, socket] { received += socket->readAll(); });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    UserManager manager(configuration());
    auto outcome = std::make_shared<Outcome>();
    manager.postQuery(QStringLiteral("term=a"), QStringLiteral("https://127.0.0.1:%1/query").arg(server.serverPort()),
        recorder(outcome));
    const Outcome result = awaitOutcome(outcome);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.error, UserManagerError::dataTaskError);
    EXPECT_TRUE(received.isEmpty()) << received.constData();
}

TEST(UserManagerAlertTest, AlertsUseTheErrorsTextsUnlessGivenOthers)
{
    // The fake is given a tab-bar root with a selected screen, so that showAlert has a screen
    // hierarchy to present on.
    auto fake = std::make_shared<testing::FakeAlertPresenter>();
    ViewController *tabs = fake->makeScreen(testing::FakeAlertPresenter::Kind::tabBar);
    fake->setSelected(tabs, fake->makeScreen());
    fake->setRoot(tabs);
    setAlertPresenter(fake);
    UserManager::showAlert(UserManagerError::noInternetError);
    UserManager::showAlert(UserManagerError::parsingError, QStringLiteral("Own title"));
    // Alerts arrive asynchronously, so the test waits until both have been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->alerts().size() == 2; }, 5'000));
    // The global presenter is reset before the checks so that the fake doesn't stay installed for
    // other tests.
    setAlertPresenter(nullptr);
    EXPECT_EQ(fake->alerts().at(0).title, QStringLiteral("Active Connection Required"));
    EXPECT_EQ(fake->alerts().at(0).message,
        QStringLiteral("Please make sure you are connected to the internet before you proceed."));
    EXPECT_EQ(fake->alerts().at(1).title, QStringLiteral("Own title"));
    EXPECT_EQ(fake->alerts().at(1).message, QStringLiteral("Failed to properly parse received data."));
}

TEST(UserManagerSharedTest, TheSharedClientIsMadeOnceAndCanBeReplaced)
{
    // Two calls to shared() must return the same client.
    const auto first = UserManager::shared();
    EXPECT_EQ(UserManager::shared(), first);
    auto replacement = std::make_shared<UserManager>(configuration());
    UserManager::setShared(replacement);
    EXPECT_EQ(UserManager::shared(), replacement);
    // After the client is cleared, shared() is expected to hand out a new non-null client instead
    // of null.
    UserManager::setShared(nullptr);
    EXPECT_NE(UserManager::shared(), nullptr);
}

TEST_F(UserManagerTest, AQueryOperationDecodesItsReplyAndCanBeCancelled)
{
    server.handler = [](const LoopbackHttpServer::Request &) { return json("{\"a\":\"b\"}"); };
    QNetworkAccessManager session;
    const UserManager manager(configuration());
    OperationQueue queue(QStringLiteral("QueryQueue"), 1);

    // The operation is given the manager's request and a raw body. Unlike postQuery, nothing is
    // appended, so the server sees exactly "term=x".
    auto operation = std::make_shared<QueryOperation>(&session, manager.makeRequest(server.url()), "term=x");
    auto outcome = std::make_shared<Outcome>();
    operation->setCompletionHandler(recorder(outcome));
    // The identifier already exists before the operation is queued.
    ASSERT_TRUE(operation->taskIdentifier().has_value());
    queue.addOperation(operation);
    const Outcome result = awaitOutcome(outcome);
    EXPECT_EQ(result.reply, (QVariantMap { { QStringLiteral("a"), QStringLiteral("b") } }));
    EXPECT_TRUE(result.onGuiThread);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, "term=x");

    auto cancelled = std::make_shared<QueryOperation>(&session, manager.makeRequest(server.url()), "term=y");
    // Each operation gets its own identifier.
    EXPECT_NE(cancelled->taskIdentifier(), operation->taskIdentifier());
    auto cancelledOutcome = std::make_shared<Outcome>();
    cancelled->setCompletionHandler(recorder(cancelledOutcome));
    // Cancelling before the operation is queued still yields exactly one completion, with
    // dataTaskError. The server count staying at 1 shows nothing was sent.
    cancelled->cancel();
    queue.addOperation(cancelled);
    const Outcome cancelledResult = awaitOutcome(cancelledOutcome);
    EXPECT_EQ(cancelledResult.calls, 1);
    EXPECT_EQ(cancelledResult.error, UserManagerError::dataTaskError);
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
} // namespace tarnik

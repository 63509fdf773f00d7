/*
 * Turns a search term into an artwork query on the shared UserManager client and turns the reply
 * into an ImageList. fetchImages() cleans and encodes the term with cleanedUp(), posts it, and
 * sends the reply through updateSearchResults(), which reads the "reply" field as either an error
 * code or a JSON text of results. Results go into a State that the service shares with its queries
 * in flight through a weak pointer. A reply that arrives after the service is gone is read into a
 * throwaway State, so the completion still runs.
 */
#include "ImportEditor/ImageQueryService.h"

#include "App/Globals.h"
#include "App/PathExtension.h"
#include "Import/UserManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <cmath>

namespace tarnik {

namespace {

// The integer a JSON number holds, when it holds one exactly.
std::optional<qint64> integerValue(const QVariant &value)
{
    // Only exact integers count: the double 3.0 gives 3, while 2.5, infinities and anything else
    // (text, null) give nothing.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The bound keeps the value inside the range where a double holds every integer exactly,
        // so the cast cannot round.
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isHostAllowed(char16_t c)
{
    // ASCII letters, digits and the punctuation below are written as they are; cleanedUp()
    // percent-encodes every other byte.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QStringView(u"-._~!$&'()*+,;=:[]").contains(QChar(c));
}

std::optional<QString> textValue(const QVariantMap &reply, const QString &key)
{
    const QVariant value = reply.value(key);
    // Only a real string counts, so a number under "title" or "message" is reported as absent
    // rather than converted.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// The results of a payload: an array whose every element is an object with
// only text values; nothing for any other shape.
std::optional<ImageList> parsePayload(const QString &payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    // Invalid JSON, or JSON whose top level is not an array, rejects the whole payload.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        // One non-string value anywhere rejects the whole payload, even in an object that the
        // second pass would skip.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
        }
    }
    ImageList images;
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        // An object that lacks either URL key is skipped without notice, so a valid payload can
        // still yield an empty list.
        if (object.contains(QLatin1String("imgUrl")) && object.contains(QLatin1String("thumbUrl")))
            images.append(std::make_shared<Image>(
                object.value(QLatin1String("imgUrl")).toString(), object.value(QLatin1String("thumbUrl")).toString()));
    }
    return images;
}

} // namespace

ImageQueryService::ImageQueryService() = default;
ImageQueryService::~ImageQueryService() = default;

QString ImageQueryService::cleanedUp(const QString &term)
{
    // Whitespace becomes '+' before normalizing, so the blanks between words reach the query as
    // '+', which the allowed set keeps.
    QString text = term;
    text.replace(QLatin1Char('\t'), QLatin1Char('+'));
    text.replace(QLatin1Char('\n'), QLatin1Char('+'));
    text.replace(QLatin1Char(' '), QLatin1Char('+'));
    text = PathExtension::normalizedTitle(text);
    QString encoded;
    encoded.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    // Each UTF-8 byte is encoded on its own: "é" (bytes C3 A9) becomes "%C3%A9", and the control
    // byte 0x07 is padded to "%07".
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80 && isHostAllowed(char16_t(c))) {
            encoded.append(QLatin1Char(char(c)));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        }
    }
    return encoded + QStringLiteral("+albums");
}

void ImageQueryService::fetchImages(const QString &term, ImageSearchCompletion completion)
{
    // Reports the error synchronously, before any request and without cancelling the query already
    // in flight.
    if (term.isEmpty()) {
        _print(QStringLiteral("Search term is empty."));
        completion(std::nullopt, UserManagerError::queryTermError, std::nullopt, std::nullopt);
        return;
    }
    const std::shared_ptr<UserManager> manager = UserManager::shared();
    // Cancels the previous query on the shared client first, so only the newest search gets a
    // reply with results.
    manager->cancelQuery();
    const QString query = QStringLiteral("term=") + cleanedUp(term);
    manager->postQuery(query, UserManager::serviceURL(), false,
        [weak = std::weak_ptr<State>(m_state), completion = std::move(completion)](
            const std::optional<QVariantMap> &reply, const std::optional<UserManagerError> &error) {
            if (error || !reply) {
                _print(QStringLiteral("Failed to fetch artwork.\nError: ")
                    + (error ? error->message() : QStringLiteral("no reply")));
                // A missing reply without an error is still reported as a failure, as
                // unexpectedError, with no results.
                completion(std::nullopt, error ? *error : UserManagerError(UserManagerError::unexpectedError),
                    std::nullopt, std::nullopt);
                return;
            }
            const std::shared_ptr<State> state = weak.lock();
            // When the service is gone, the results are written into this local State and dropped,
            // but the completion still gets them.
            State detached;
            updateSearchResults(state ? state.get() : &detached, *reply, completion);
        });
}

void ImageQueryService::cancelFetch()
{
    UserManager::shared()->cancelQuery();
}

void ImageQueryService::updateSearchResults(const QVariantMap &reply, const ImageSearchCompletion &completion)
{
    updateSearchResults(m_state.get(), reply, completion);
}

void ImageQueryService::updateSearchResults(
    State *state, const QVariantMap &reply, const ImageSearchCompletion &completion)
{
    ImageList &images = state->images;
    // Cleared first, so every path below reports an empty list unless a payload parses.
    images.clear();
    const std::optional<QString> title = textValue(reply, QStringLiteral("title"));
    const std::optional<QString> message = textValue(reply, QStringLiteral("message"));
    const QVariant payload = reply.value(QStringLiteral("reply"));
    // An integer payload that fromRawValue does not recognize falls through to the generic
    // emptyResultsError below.
    if (const std::optional<qint64> code = integerValue(payload)) {
        if (const std::optional<UserManagerError> error = UserManagerError::fromRawValue(*code)) {
            completion(images, *error, title, message);
            return;
        }
    } else if (payload.typeId() == QMetaType::QString) {
        if (std::optional<ImageList> parsed = parsePayload(payload.toString())) {
            images = std::move(*parsed);
            // A payload that parses but holds no complete objects still reports emptyResultsError,
            // together with the (empty) list.
            completion(images,
                images.isEmpty() ? std::optional<UserManagerError>(UserManagerError::emptyResultsError) : std::nullopt,
                title, message);
            return;
        }
    }
    _print(QStringLiteral("Reply holds no usable results.\nError: ")
        + UserManagerError(UserManagerError::emptyResultsError).message());
    completion(images, UserManagerError::emptyResultsError, title, message);
}

} // namespace tarnik

#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace tarnik {

// What went wrong with a web query or an import, with the user-facing title and
// message for it, and what is known of its cause. A plain value passed as an
// optional beside a result (absent means success); never thrown. Errors compare
// and hash by their case alone. Safe on any thread.
class UserManagerError
{
public:
    enum Value {
        nilDataError = 1,
        dataTaskError = 2,
        unexpectedError = 3,
        noInternetError = 4,
        parsingError = 5,
        importError = 6,
        emptyResultsError = 4445,
        queryTermError = 4446,
    };

    // Why a query failed, where the transfer tells more than the case does: no service address
    // is set up, the service could not be reached (no host by that name, a refused or lost
    // connection, no network), or the service answered with a refusal (an HTTP error status
    // without a usable reply, or credentials turned down). A screen that explains a failure
    // names it.
    enum class Cause { unknown, noService, noConnection, refused };

    constexpr UserManagerError(Value value, Cause cause = Cause::unknown, int httpStatus = 0)
        : m_value(value)
        , m_cause(cause)
        , m_httpStatus(httpStatus)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }
    constexpr Cause cause() const { return m_cause; }
    // The HTTP status the service answered with; 0 when no answer came.
    constexpr int httpStatus() const { return m_httpStatus; }

    // The case of a raw value; no value for any other integer.
    static std::optional<UserManagerError> fromRawValue(qint64 rawValue);
    constexpr int rawValue() const { return m_value; }

    // Localized: "Active Connection Required", "Import Error" or "Error Occurred".
    QString title() const;
    // Localized message of the case.
    QString message() const;

    // A failed transfer: noInternetError when the error's description mentions
    // "Code=-1009" (the device is offline), dataTaskError otherwise.
    static UserManagerError fromTransferError(const QString &errorDescription);

private:
    Value m_value;
    Cause m_cause;
    int m_httpStatus;
};

inline size_t qHash(UserManagerError error, size_t seed = 0) noexcept
{
    return ::qHash(error.rawValue(), seed);
}

} // namespace tarnik

#pragma once

#include "TazelKit/Support/Error.h"
#include "TazelKit/Support/Json.h"

#include <QString>

namespace tazel {

// A reply of the decision service that is no JSON or not of the expected form. It carries only a
// short description of the rule that failed, never any text of the reply.
class ZubDecodingError : public Error {
public:
    explicit ZubDecodingError(QString detail) : detail_(std::move(detail)) {}

    // The parsed `body`; throws the parser's message when it is no JSON.
    static QJsonDocument parsed(const QByteArray& body) {
        QString problem;
        std::optional<QJsonDocument> json = Json::parsed(body, &problem);
        if (!json) {
            throw ZubDecodingError(problem);
        }
        return *std::move(json);
    }

    const QString& detail() const { return detail_; }
    QString errorDescription() const override {
        return QStringLiteral("The decision service's reply could not be read (%1).").arg(detail_);
    }

private:
    QString detail_;
};

} // namespace tazel

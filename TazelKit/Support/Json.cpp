/*
 * Wraps Qt's JSON parser so that failure is an empty optional. `object` builds on `parsed` and
 * adds the demand for a top-level object.
 */
#include "TazelKit/Support/Json.h"

namespace tazel::Json {

std::optional<QJsonDocument> parsed(const QByteArray& document, QString* problem) {
    QJsonParseError error{};
    QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError) {
        if (problem != nullptr) {
            *problem = error.errorString();
        }
        return std::nullopt;
    }
    return json;
}

std::optional<QJsonObject> object(const QByteArray& document) {
    const std::optional<QJsonDocument> json = parsed(document);
    // Valid JSON with an array at the top, such as [1, 2], is turned down here as well.
    if (!json || !json->isObject()) {
        return std::nullopt;
    }
    return json->object();
}

} // namespace tazel::Json

#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

// The first step of every reader of a stored or received JSON document.
namespace tazel::Json {

// The parsed document; none when `document` is not JSON, with the parser's message in `problem`
// when one is given.
std::optional<QJsonDocument> parsed(const QByteArray& document, QString* problem = nullptr);

// The document's top-level object; none when it is not JSON or holds anything else.
std::optional<QJsonObject> object(const QByteArray& document);

} // namespace tazel::Json

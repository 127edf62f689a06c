#pragma once
// The base of the intent schema's custom objects (books, authors, categories, tags, series): an optional
// identifier, the text shown for the object, and an optional pronunciation hint. In requests and answers
// these are the members "identifier", "displayString" and "pronunciationHint", beside the object's own
// properties.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace shelvara {

class IntentJsonReader;

class INObject {
public:
    INObject() = default;
    INObject(std::optional<QString> identifier, QString displayString,
             std::optional<QString> pronunciationHint = std::nullopt)
        : identifier(std::move(identifier)), displayString(std::move(displayString)),
          pronunciationHint(std::move(pronunciationHint)) {}

    std::optional<QString> identifier;
    QString displayString;
    std::optional<QString> pronunciationHint;

    bool operator==(const INObject& other) const = default;

protected:
    // The three base members; a missing display string reads as the empty text.
    void writeBase(QJsonObject& object) const;
    void readBase(IntentJsonReader& reader);
};

} // namespace shelvara

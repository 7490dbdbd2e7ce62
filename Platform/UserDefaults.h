#pragma once

#include "Platform/PlistValue.h"

#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <optional>

namespace tazel {

// The program's user defaults: typed property-list values by key, in two layers.
//
// - The persistent layer is kept in a property-list file (XML), rewritten atomically with owner
//   read and write only (0600) after every change.
// - The registered layer holds the fallback values given to `registerDefaults`; it is never
//   saved, and a persistent value of the same key always wins.
//
// Reads are safe from any thread at any time; a value set on one thread is seen by readers on
// every thread as soon as `set` returns. Writes may come from any thread too (the stores write
// from the main thread).
//
// The typed reads follow the platform's documented conversions (see PlistValue's `coerced...`):
// `boolForKey` reads a Boolean, a non-zero number or a string such as "YES", "true" or "1" as
// true, and anything else (including absent) as false; `integerForKey` and `doubleForKey`
// convert Booleans, numbers and leading numbers of strings, 0 otherwise; `stringForKey` gives a
// string, or a number's text; `stringArrayForKey` only an array made entirely of strings. Callers
// that must tell the stored type apart use `object` and PlistValue's exact `as...` readers.
//
// A file that cannot be read or is not a property-list dictionary is never overwritten: it is
// renamed to "<file>.corrupt-<UTC time>" and the program starts with no stored values. If even
// that rename fails, changes are kept in memory only and the file is left alone.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // Loads the file at `filePath` at once (a missing file is an empty store).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const;

    // The persistent value of `key`, else its registered value, else nothing.
    std::optional<PlistValue> object(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<PlistValue::Array> arrayForKey(const QString& key) const;
    std::optional<PlistValue::Dictionary> dictionaryForKey(const QString& key) const;

    // Stores `value` under `key` in the persistent layer and saves the file.
    void set(const QString& key, const PlistValue& value);
    // Removes `key` from the persistent layer (a registered value shows through again).
    void remove(const QString& key);
    // Adds values to the registered layer (replacing earlier registrations of the same keys).
    void registerDefaults(const PlistValue::Dictionary& values);

    // The persistent layer as a whole.
    PlistValue::Dictionary persistentValues() const;

    // Whether changes are saved; false after a damaged file could not be moved aside.
    bool isPersisting() const;

signals:
    // After a key's value changed through this object, on the thread that changed it.
    void changed(const QString& key);

private:
    void loadLocked();
    void saveLocked();

    mutable QReadWriteLock lock_;
    QString filePath_;
    PlistValue::Dictionary persistent_;
    PlistValue::Dictionary registered_;
    bool persisting_ = true;
};

} // namespace tazel

/*
 * Keeps settings in memory in two layers and mirrors the persistent one to a property-list file.
 * The constructor fills that layer once from disk; later reads come from memory alone, the
 * persistent layer before the registered one. A change updates the map and rewrites the whole file
 * under one write lock, and `changed` is emitted after the lock is released. Methods ending in
 * `Locked` expect the caller to hold the write lock.
 */
#include "Platform/UserDefaults.h"

#include "Platform/AtomicFileWriter.h"
#include "Platform/PropertyListFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace tazel {

namespace {

Q_LOGGING_CATEGORY(defaultsLog, "com.hethan.vossel.settings")

// A defaults file is a few kilobytes; anything far larger is not ours.
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

// Renames a damaged file out of the way without replacing anything; returns the new name, or
// nothing when no rename succeeded.
std::optional<QString> moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp counts whole seconds, so a name may already be taken: attempt 1 tries the bare
    // stamp, attempt 2 appends "-2", and so on up to "-100".
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString candidate = path + QStringLiteral(".corrupt-") + stamp;
        if (attempt > 1) {
            candidate += QStringLiteral("-%1").arg(attempt);
        }
        if (QFileInfo::exists(candidate)) {
            continue;
        }
        // QFile::rename never replaces an existing file.
        if (QFile::rename(path, candidate)) {
            return candidate;
        }
        // The candidate looked free, so a failed rename is not put down to a taken name and no
        // further names are tried.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent) : QObject(parent), filePath_(filePath) {
    QWriteLocker locker(&lock_);
    loadLocked();
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    QReadLocker locker(&lock_);
    return filePath_;
}

// Hands out a copy made under the read lock, so it stays valid when another thread changes the key
// afterwards. The typed reads below rely on this and take no lock themselves.
std::optional<PlistValue> UserDefaults::object(const QString& key) const {
    QReadLocker locker(&lock_);
    if (auto it = persistent_.constFind(key); it != persistent_.cend()) {
        return *it;
    }
    if (auto it = registered_.constFind(key); it != registered_.cend()) {
        return *it;
    }
    return std::nullopt;
}

bool UserDefaults::boolForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->coercedBool().value_or(false) : false;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->coercedInteger().value_or(0) : 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->coercedDouble().value_or(0.0) : 0.0;
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->coercedString() : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->coercedStringList() : std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->asData() : std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::arrayForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    // The pointer reaches into the local `value`, so the array is copied out before that goes out
    // of scope.
    if (const PlistValue::Array* array = value ? value->asArray() : nullptr) {
        return *array;
    }
    return std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionaryForKey(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    if (const PlistValue::Dictionary* dictionary = value ? value->asDictionary() : nullptr) {
        return *dictionary;
    }
    return std::nullopt;
}

// Saving inside the lock keeps file writes in the order of the changes. The signal waits until the
// lock is free because a directly connected slot may call back into this object, and the lock is
// not recursive. Setting an equal value still saves and signals.
void UserDefaults::set(const QString& key, const PlistValue& value) {
    {
        QWriteLocker locker(&lock_);
        persistent_.insert(key, value);
        saveLocked();
    }
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    {
        QWriteLocker locker(&lock_);
        // A key that is absent, or present only in the registered layer, causes neither a save nor
        // a signal.
        if (persistent_.remove(key) == 0) {
            return;
        }
        saveLocked();
    }
    emit changed(key);
}

void UserDefaults::registerDefaults(const PlistValue::Dictionary& values) {
    {
        QWriteLocker locker(&lock_);
        registered_.insert(values);
    }
    // Every given key is announced, including one whose persistent value still hides the new
    // registered value.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        emit changed(it.key());
    }
}

PlistValue::Dictionary UserDefaults::persistentValues() const {
    QReadLocker locker(&lock_);
    return persistent_;
}

bool UserDefaults::isPersisting() const {
    QReadLocker locker(&lock_);
    return persisting_;
}

void UserDefaults::loadLocked() {
    QFile file(filePath_);
    if (!file.exists()) {
        return;
    }
    std::optional<PlistValue::Dictionary> loaded;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        // Reading one byte past the limit tells a file of exactly 67108864 bytes, which is
        // accepted, from a longer one without loading the rest.
        const QByteArray bytes = file.read(maximumFileSize + 1);
        file.close();
        // No bytes means an empty store; nothing is moved aside and saving stays enabled.
        if (bytes.isEmpty()) {
            return;
        }
        if (bytes.size() > maximumFileSize) {
            problem = QStringLiteral("file too large");
        } else {
            loaded = PropertyListFile::decode(bytes);
            if (!loaded) {
                problem = QStringLiteral("not a property-list dictionary");
            }
        }
    }
    if (loaded) {
        persistent_ = std::move(*loaded);
        return;
    }
    // Renaming frees the path, so the next save creates a new file there instead of replacing the
    // damaged one.
    if (const std::optional<QString> asideName = moveAside(filePath_)) {
        qCWarning(defaultsLog, "User defaults file %s could not be read (%s); kept as %s, starting empty",
                  qUtf8Printable(filePath_), qUtf8Printable(problem), qUtf8Printable(*asideName));
    } else {
        // Nothing sets this back to true, so saving stays off for the lifetime of the object.
        persisting_ = false;
        qCCritical(defaultsLog,
                   "User defaults file %s could not be read (%s) nor moved aside; changes stay in memory",
                   qUtf8Printable(filePath_), qUtf8Printable(problem));
    }
}

void UserDefaults::saveLocked() {
    if (!persisting_) {
        return;
    }
    QString error;
    // A failed write is only logged: the change stays in memory, and the next change tries again
    // with the whole layer.
    if (!AtomicFileWriter::write(filePath_, PropertyListFile::encode(persistent_), &error)) {
        qCWarning(defaultsLog, "User defaults not saved: %s", qUtf8Printable(error));
    }
}

} // namespace tazel

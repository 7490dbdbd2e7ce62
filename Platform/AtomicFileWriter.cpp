/*
 * Writes a temporary file beside the target and renames it over the target only once its bytes are
 * flushed and the descriptor closed. A failing step returns at once, and two scope guards then
 * remove the temporary file and close its descriptor.
 */
#include "Platform/AtomicFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tazel::AtomicFileWriter {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    // Forgets the descriptor whatever the result, so the destructor cannot close a number that has
    // since been reused.
    bool close() {
        if (fd_ < 0) {
            return true;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

// Reads errno, so call it directly after the failed call; the guards' own system calls run only
// once the message is built.
bool fail(QString* error, const QString& what) {
    if (error != nullptr) {
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

// Climbs to the nearest existing folder, then creates the missing ones on the way back down.
// EEXIST is success because another process may have made the folder meanwhile.
bool makeFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) {
        return true;
    }
    if (!makeFolder(info.absolutePath())) {
        return false;
    }
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeFolder(folder)) {
        return fail(error, QStringLiteral("cannot create folder %1").arg(folder));
    }

    // mkstemp puts the chosen name into this buffer, which the guard and the rename then use.
    // Staying in the target's folder keeps both names on one file system, as rename requires.
    QByteArray pattern = QFile::encodeName(path) + ".tmp-XXXXXX";
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0) {
        return fail(error, QStringLiteral("cannot create a temporary file next to %1").arg(path));
    }
    struct TemporaryGuard {
        const QByteArray& name;
        bool keep = false;
        ~TemporaryGuard() {
            if (!keep) {
                ::unlink(name.constData());
            }
        }
    } guard{pattern};

    if (::fchmod(fd.get(), 0600) != 0) {
        return fail(error, QStringLiteral("cannot restrict the temporary file"));
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // One call may take only part of the bytes: with 10 left and 4 written, data moves on by 4 and
    // the next round offers 6.
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error, QStringLiteral("cannot write %1").arg(path));
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd.get()) != 0) {
        return fail(error, QStringLiteral("cannot flush %1").arg(path));
    }
    // Closed explicitly because the destructor would drop an error reported only at close, and
    // that error must prevent the rename.
    if (!fd.close()) {
        return fail(error, QStringLiteral("cannot close %1").arg(path));
    }
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        return fail(error, QStringLiteral("cannot replace %1").arg(path));
    }
    guard.keep = true;
    return true;
}

} // namespace tazel::AtomicFileWriter

/*
 * Sends one whole output to a regular file, to a descriptor this process already holds, or to an
 * existing FIFO, device or socket; outputTargetFor picks the target from the name and from stat.
 * FileWriter then needs a fixed order of calls. open() gets the descriptor: the temporary file of
 * a QSaveFile, the inherited descriptor, or one opened in place. write() pushes bytes to it
 * through writev. commit() syncs and then renames or closes, while cancel() or the destructor
 * drops a file that was never committed. The first failure stays in m_error: every later write
 * refuses it, and commit then cancels.
 */
#include "text/FileWriter.h"

#include "common/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

// Such a path opened anew would be a second, independent opening of what the
// descriptor refers to (at offset 0, truncated), not the stream the shell
// handed over.
int namedDescriptor(const QString &name)
{
    // Made absolute and cleaned so that relative forms or "/dev/./stdout" compare equal to the
    // fixed paths.
    const QString path = QDir::cleanPath(QFileInfo(name).absoluteFilePath());
    if (path == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    if (path == QLatin1String("/dev/stdin"))
        return STDIN_FILENO;
    static const QRegularExpression fdPath(
        QStringLiteral("^(?:/dev/fd|/proc/self/fd|/proc/thread-self/fd|/proc/(\\d+)/fd)/(\\d+)$"));
    const QRegularExpressionMatch m = fdPath.match(path);
    if (!m.hasMatch())
        return -1;
    // /proc/N/fd/M counts only when N is this process: with pid 99, /proc/99/fd/3 gives 3 and
    // /proc/1234/fd/3 gives -1.
    if (!m.captured(1).isEmpty() && m.captured(1).toLongLong() != qint64(::getpid()))
        return -1;
    bool ok = false;
    const int fd = m.captured(2).toInt(&ok);
    // A number too long for int fails toInt and gives -1.
    return ok ? fd : -1;
}

namespace
{

bool sameFile(const struct stat &a, const struct stat &b)
{
    // The same device and inode means two names, or a name and a descriptor, for one file.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isStandardOutputFile(const struct stat &st)
{
    struct stat out;
    // False when fstat on standard output fails.
    return ::fstat(STDOUT_FILENO, &out) == 0 && sameFile(st, out);
}

} // namespace

OutputTarget outputTargetFor(const QString &name)
{
    OutputTarget target;
    // "-" is taken as standard output without checking it; open() checks that the descriptor is
    // open.
    if (name == QLatin1String("-")) {
        target.kind = OutputKind::Descriptor;
        target.descriptor = STDOUT_FILENO;
        target.isStandardOutput = true;
        return target;
    }
    const int fd = namedDescriptor(name);
    if (fd >= 0) {
        target.kind = OutputKind::Descriptor;
        target.descriptor = fd;
        struct stat st;
        target.isStandardOutput =
            fd == STDOUT_FILENO || (::fstat(fd, &st) == 0 && isStandardOutputFile(st));
        return target;
    }
    struct stat st;
    // A name stat cannot reach stays ReplaceFile, so a new file is created. Only an existing node
    // that is neither regular nor a directory is written in place. A directory stays ReplaceFile
    // so that open() rejects it with EISDIR.
    if (::stat(QFile::encodeName(name).constData(), &st) == 0) {
        // True when standard output was redirected to this very file.
        target.isStandardOutput = isStandardOutputFile(st);
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            target.kind = OutputKind::InPlace;
    }
    return target;
}

FileWriter::FileWriter(const QString &name) : m_name(name), m_target(outputTargetFor(name)) {}

FileWriter::~FileWriter()
{
    // An object destroyed without commit() drops what it wrote, as cancel() does.
    if (m_open)
        cancel();
}

bool FileWriter::fail(const QString &reason)
{
    // Only the first reason is kept, and false is returned so that a caller can end with return
    // fail(...).
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(m_name, reason);
    return false;
}

bool FileWriter::failWithErrno(int error)
{
    return fail(systemErrorText(error));
}

bool FileWriter::open()
{
    m_error.clear();
    switch (m_target.kind) {
    case OutputKind::ReplaceFile: {
        // Checked first so that a directory reports the EISDIR text rather than the reason
        // QSaveFile would give.
        if (QFileInfo(m_name).isDir())
            return failWithErrno(EISDIR);
        m_saveFile = std::make_unique<QSaveFile>(m_name);
        if (!m_saveFile->open(QIODevice::WriteOnly)) {
            const QString reason = m_saveFile->errorString();
            m_saveFile.reset();
            return fail(reason);
        }
        // The bytes go to the descriptor directly, each write checked with its
        // errno: QSaveFile's own buffer is flushed only inside commit(), which
        // renames the file even when that flush failed.
        m_fd = m_saveFile->handle();
        break;
    }
    case OutputKind::Descriptor:
        // F_GETFL fails with EBADF on a descriptor that is not open, so a closed standard output
        // is reported here rather than at the first write; m_ownsFd stays false and this class
        // never closes it.
        if (::fcntl(m_target.descriptor, F_GETFL) < 0)
            return failWithErrno(errno);
        m_fd = m_target.descriptor;
        break;
    case OutputKind::InPlace:
        do {
            // Without O_CREAT or O_TRUNC the node must already exist and is not emptied; opening a
            // FIFO for writing waits for a reader, and a signal during that wait retries the call.
            m_fd = ::open(QFile::encodeName(m_name).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return failWithErrno(errno);
        m_ownsFd = true;
        break;
    }
    m_open = true;
    return true;
}

bool FileWriter::write(const char *data, qint64 size)
{
    return write(std::vector<QByteArrayView>{QByteArrayView(data, qsizetype(size))});
}

bool FileWriter::write(const std::vector<QByteArrayView> &pieces)
{
    // Nothing is written outside open()..commit() or after a failure, so the output never gets
    // bytes past the point where writing failed.
    if (!m_open || !m_error.isEmpty())
        return false;
    std::vector<iovec> batch;
    // One writev takes at most IOV_MAX entries; the outer loop sends the remaining pieces in later
    // batches.
    batch.reserve(IOV_MAX);
    size_t next = 0;
    while (next < pieces.size()) {
        batch.clear();
        // Pieces that lie end to end in memory go as one.
        for (; next < pieces.size(); ++next) {
            const QByteArrayView piece = pieces[next];
            if (piece.isEmpty())
                continue;
            char *data = const_cast<char *>(piece.data());
            // A piece of 5 bytes at p followed by one of 3 at p + 5 grows a single entry to 8
            // bytes. Empty pieces are skipped, so they neither break a merge nor take an entry.
            if (!batch.empty() &&
                static_cast<char *>(batch.back().iov_base) + batch.back().iov_len == data) {
                batch.back().iov_len += size_t(piece.size());
            } else if (batch.size() < size_t(IOV_MAX)) {
                batch.push_back({data, size_t(piece.size())});
            } else {
                // The batch is full: next still indexes this piece, which opens the following
                // batch.
                break;
            }
        }
        iovec *at = batch.data();
        int left = int(batch.size());
        while (left > 0) {
            // EINTR repeats the call with the same entries; a return of zero with entries left is
            // taken as EIO so that the loop cannot spin.
            const ssize_t n = ::writev(m_fd, at, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failWithErrno(errno);
            }
            if (n == 0)
                return failWithErrno(EIO);
            // A short write stops anywhere, even inside a piece.
            size_t done = size_t(n);
            // Drops the entries written whole and moves into the first partial one. With entries
            // of 10 and 20 bytes and n = 15, the first entry is dropped, and the second starts 5
            // bytes later with 15 left. Only the copies in batch change, never the caller's
            // pieces.
            while (left > 0 && done >= at->iov_len) {
                done -= at->iov_len;
                ++at;
                --left;
            }
            if (left > 0) {
                at->iov_base = static_cast<char *>(at->iov_base) + done;
                at->iov_len -= done;
            }
        }
    }
    return true;
}

bool FileWriter::commit()
{
    // Without open() the error is "not open", unless an earlier failure already explains it.
    if (!m_open)
        return m_error.isEmpty() ? fail(QStringLiteral("not open")) : false;
    if (!m_error.isEmpty()) {
        cancel();
        return false;
    }
    // Some file systems report a full disk or an I/O error only here. A pipe or a
    // terminal cannot be synced, which is no failure.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        failWithErrno(errno);
        cancel();
        return false;
    }
    // From here the writer counts as closed whatever happens below, so the destructor will not
    // cancel.
    m_open = false;
    if (m_saveFile) {
        // QSaveFile closes its own descriptor and renames the temporary file into place; m_fd only
        // borrowed that descriptor, so it is not closed here.
        const bool committed = m_saveFile->commit();
        const QString reason = m_saveFile->errorString();
        m_saveFile.reset();
        m_fd = -1;
        return committed || fail(reason);
    }
    if (m_ownsFd) {
        const int fd = m_fd;
        m_fd = -1;
        m_ownsFd = false;
        // EINTR from close is not reported as a failure, and the descriptor is not closed a second
        // time.
        if (::close(fd) != 0 && errno != EINTR)
            return failWithErrno(errno);
    }
    // A Descriptor target is left open.
    return true;
}

void FileWriter::cancel()
{
    m_open = false;
    if (m_saveFile) {
        m_saveFile->cancelWriting();
        m_saveFile.reset(); // removes the new file
    }
    if (m_ownsFd)
        ::close(m_fd);
    m_ownsFd = false;
    m_fd = -1;
}

bool writeWholeFile(const QString &name, const QByteArray &bytes, QString *error)
{
    FileWriter writer(name);
    // Open, write and commit run in that order and stop at the first failure; the writer's
    // destructor then cancels, so a replaced file keeps its old contents.
    if (!writer.open() || !writer.write(bytes) || !writer.commit()) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    return true;
}

#pragma once
// Writing a file the person named: a regular file is replaced whole or not at all,
// standard output, a pipe or a device is written where it stands.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <vector>

// Where the bytes for an output name go.
enum class OutputKind {
    // A regular file, or a name that does not exist yet: a complete new file is
    // renamed over it, so a failed write leaves the old one as it was.
    ReplaceFile,
    // An open descriptor of this process: "-" (standard output), /dev/stdout,
    // /dev/fd/N, /proc/self/fd/N. Written through that descriptor, so what the
    // shell redirected it to (a pipe, a file opened for appending) is kept.
    Descriptor,
    // An existing FIFO, character device or socket: opened and written as it is.
    // Renaming a file over it would remove it.
    InPlace,
};

struct OutputTarget {
    OutputKind kind = OutputKind::ReplaceFile;
    int descriptor = -1; // for Descriptor
    // True when the bytes end up where standard output goes, so that a front
    // must not print its own messages there.
    bool isStandardOutput = false;
};

// Decides where the output named `name` goes ("-" is standard output).
OutputTarget outputTargetFor(const QString &name);

// The descriptor of this process that a path such as /dev/stdin, /dev/stdout,
// /dev/fd/N or /proc/self/fd/N names, or -1 for any other path.
int namedDescriptor(const QString &path);

// One write of a whole output. Every write and the final flush are checked; a
// failure stops all further writing, and errorString() then gives the output's
// name and the system's reason ("No space left on device"). A file being
// replaced is only renamed into place by a commit() after every byte has
// reached the disk.
class FileWriter
{
public:
    explicit FileWriter(const QString &name);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    const OutputTarget &target() const { return m_target; }

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The pieces one after the other, as if written one by one, in a few system calls:
    // an export of many small cards would otherwise spend as long in calls as in work.
    bool write(const std::vector<QByteArrayView> &pieces);
    // Makes the output final: the new file replaces the old one, or the stream's
    // bytes are flushed. False (the old file untouched) when anything failed.
    bool commit();
    // Drops what was written to a new file; a stream keeps what it received.
    void cancel();

    // "NAME: reason", empty while nothing failed.
    const QString &errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    bool failWithErrno(int error);

    QString m_name;
    OutputTarget m_target;
    std::unique_ptr<QSaveFile> m_saveFile;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_open = false;
    QString m_error;
};

// Writes bytes to the output named `name` as one FileWriter; false with *error.
bool writeWholeFile(const QString &name, const QByteArray &bytes, QString *error);

#include "VdirsyncerDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

namespace
{

// Debian's programs: they run on Debian's own Python, whatever python3 comes first on
// the PATH.
const QString kVdirsyncer = QStringLiteral("/usr/bin/vdirsyncer");
const QString kKhard = QStringLiteral("/usr/bin/khard");

// Long enough for a slow machine, short enough that a program waiting on a question
// fails the test instead of hanging it.
constexpr int kRunMilliseconds = 120000;

// vdirsyncer's configuration values are JSON.
QByteArray json(const QString &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

QString runnable(const QString &program, const QString &package)
{
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("%1 is not installed (Debian package %2)").arg(program, package);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 does not run: %2")
            .arg(program, QString::fromLocal8Bit(p.readAll()).trimmed());
    return QString();
}

// The UID of a vCard: its lines unfolded, the property name compared without group or
// parameters.
QString uidOf(const QByteArray &vcf)
{
    QByteArray text = vcf;
    text.replace("\r\n", "\n");
    text.replace("\n ", "").replace("\n\t", "");
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray name = line.left(colon);
        name = name.left(name.indexOf(';') < 0 ? name.size() : name.indexOf(';'));
        name = name.mid(name.lastIndexOf('.') + 1);
        if (name.compare("UID", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return QString();
}

} // namespace

QString VdirsyncerDevice::unavailableReason()
{
    QString reason = runnable(kVdirsyncer, QStringLiteral("vdirsyncer"));
    if (reason.isEmpty())
        reason = runnable(kKhard, QStringLiteral("khard"));
    return reason;
}

VdirsyncerDevice::VdirsyncerDevice(const QUrl &bookUrl, const QString &userName,
                                   const QString &password)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    // The folder exists before discovery: else vdirsyncer asks whether to make it.
    for (const QString &folder :
         {QStringLiteral("home/.config"), QStringLiteral("home/.local/share"),
          QStringLiteral("home/.local/state"), QStringLiteral("home/.cache"),
          QStringLiteral("status"), QStringLiteral("cards")}) {
        if (!QDir(m_dir.path()).mkpath(folder)) {
            m_error = QStringLiteral("cannot make ") + m_dir.filePath(folder);
            return;
        }
    }
    // No conflict_resolution: a card changed on both sides stops the sync with an
    // error, which the tests then see. collections = null syncs the URL itself rather
    // than the collections found below it.
    const QByteArray vdirsyncer =
        "[general]\nstatus_path = " + json(m_dir.filePath(QStringLiteral("status"))) +
        "\n\n"
        "[pair device]\na = \"device_remote\"\nb = \"device_local\"\ncollections = null\n\n"
        "[storage device_remote]\ntype = \"carddav\"\nurl = " +
        json(bookUrl.toString()) + "\nusername = " + json(userName) +
        "\npassword = " + json(password) +
        "\n\n"
        "[storage device_local]\ntype = \"filesystem\"\npath = " +
        json(cardFolder()) + "\nfileext = \".vcf\"\n";
    // khard needs no more than its address books.
    const QByteArray khard =
        "[addressbooks]\n[[device]]\npath = \"" + QFile::encodeName(cardFolder()) + "\"\n";
    if (!writeFile(m_dir.filePath(QStringLiteral("vdirsyncer.conf")), vdirsyncer) ||
        !writeFile(m_dir.filePath(QStringLiteral("khard.conf")), khard)) {
        m_error = QStringLiteral("cannot write the configuration into ") + m_dir.path();
        return;
    }
    // Any question it still asks is answered yes rather than left waiting.
    const Run discover = run(kVdirsyncer, {QStringLiteral("discover")}, "y\ny\ny\n");
    if (!discover.ok)
        m_error = QStringLiteral("vdirsyncer discover failed: ") + discover.output;
}

VdirsyncerDevice::Run VdirsyncerDevice::run(const QString &program, const QStringList &arguments,
                                            const QByteArray &input) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("VDIRSYNCER_CONFIG"),
               m_dir.filePath(QStringLiteral("vdirsyncer.conf")));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // Their output is read as UTF-8, whatever the caller's locale; the tests' servers
    // are never behind a proxy.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));

    Run result;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(30000)) {
        result.output = program + QStringLiteral(": ") + p.errorString();
        return result;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kRunMilliseconds)) {
        p.kill();
        p.waitForFinished(5000);
        result.output = QString::fromUtf8(p.readAll()) +
                        QStringLiteral("\n%1 %2 did not finish").arg(program, arguments.join(u' '));
        return result;
    }
    result.output = QString::fromUtf8(p.readAll());
    result.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return result;
}

bool VdirsyncerDevice::sync(QString *output, DeleteMode mode)
{
    QStringList arguments{QStringLiteral("sync")};
    if (mode == DeleteMode::AllowEmptying)
        arguments.append(QStringLiteral("--force-delete"));
    const Run r = run(kVdirsyncer, arguments, QByteArray());
    if (output)
        *output = r.output;
    return r.ok;
}

QString VdirsyncerDevice::cardFolder() const
{
    return m_dir.filePath(QStringLiteral("cards"));
}

QStringList VdirsyncerDevice::cardFiles() const
{
    return QDir(cardFolder()).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
}

QString VdirsyncerDevice::fileOf(const QString &uid) const
{
    for (const QString &name : cardFiles()) {
        QFile f(QDir(cardFolder()).filePath(name));
        if (f.open(QIODevice::ReadOnly) && uidOf(f.readAll()) == uid)
            return f.fileName();
    }
    return QString();
}

QByteArray VdirsyncerDevice::card(const QString &uid) const
{
    QFile f(fileOf(uid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool VdirsyncerDevice::writeCard(const QString &fileName, const QByteArray &vcf)
{
    return writeFile(QDir(cardFolder()).filePath(fileName), vcf);
}

bool VdirsyncerDevice::removeCard(const QString &uid)
{
    const QString file = fileOf(uid);
    return !file.isEmpty() && QFile::remove(file);
}

QMap<QString, QString> VdirsyncerDevice::khardList(QString *error) const
{
    QMap<QString, QString> names;
    const Run r = run(kKhard,
                      {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("khard.conf")),
                       QStringLiteral("list"), QStringLiteral("--parsable")},
                      QByteArray());
    // An empty folder is a failure to khard ("Found no contacts").
    if (!r.ok && cardFiles().isEmpty())
        return names;
    if (!r.ok) {
        if (error)
            *error = r.output;
        return names;
    }
    // One line a card: UID, name, address book, separated by tabs.
    for (const QString &line : r.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 2)
            names.insert(fields.at(0), fields.at(1));
    }
    return names;
}

QString VdirsyncerDevice::khardShow(const QString &uid, QString *error) const
{
    // Where the query matches several cards khard asks which one; "q" declines
    // instead of leaving it asking forever at the end of its input.
    const Run r = run(kKhard,
                      {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("khard.conf")),
                       QStringLiteral("show"), QStringLiteral("uid:") + uid},
                      "q\n");
    if (!r.ok) {
        if (error)
            *error = r.output;
        return QString();
    }
    return r.output;
}

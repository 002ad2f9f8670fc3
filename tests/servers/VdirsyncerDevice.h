#pragma once
// A person's second device beside Pennacard: vdirsyncer keeping a folder of .vcf files
// in step with one CardDAV address book, and khard reading that folder. Everything the
// two programs write (their configuration, vdirsyncer's status, the cards, a home
// folder of their own) lives in a temporary folder that goes with the object.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class VdirsyncerDevice
{
public:
    // Empty when vdirsyncer and khard can run here; else why the tests skip.
    static QString unavailableReason();

    // Writes the configuration of both programs and lets vdirsyncer discover the
    // address book; error() says what went wrong.
    VdirsyncerDevice(const QUrl &bookUrl, const QString &userName, const QString &password);

    // Empty once the device is ready to sync.
    QString error() const { return m_error; }

    enum class DeleteMode {
        // vdirsyncer refuses to carry over a side that was emptied completely.
        RefuseEmptying,
        // --force-delete: an emptied side empties the other.
        AllowEmptying,
    };
    // Runs "vdirsyncer sync"; false when it fails. The output (both channels) is kept
    // in *output either way.
    bool sync(QString *output, DeleteMode mode = DeleteMode::RefuseEmptying);

    // The folder of cards vdirsyncer keeps, and the names of its .vcf files, sorted.
    QString cardFolder() const;
    QStringList cardFiles() const;
    // The text of the card with this UID, empty when no file holds it.
    QByteArray card(const QString &uid) const;
    // Writes a card file into the folder, as an editor on the device would.
    bool writeCard(const QString &fileName, const QByteArray &vcf);
    // Removes the file of the card with this UID; false when there is none.
    bool removeCard(const QString &uid);

    // khard's view of the folder: each card's UID with the name khard shows for it.
    // Empty, with *error set, when khard fails.
    QMap<QString, QString> khardList(QString *error = nullptr) const;
    // khard's details of the card with this UID ("khard show"), empty when it fails or
    // when the UID is also part of another card's UID (khard would ask which one).
    QString khardShow(const QString &uid, QString *error = nullptr) const;

private:
    struct Run {
        bool ok = false;
        QString output;
    };
    Run run(const QString &program, const QStringList &arguments, const QByteArray &input) const;
    QString fileOf(const QString &uid) const;

    QTemporaryDir m_dir;
    QString m_error;
};

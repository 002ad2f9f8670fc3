#pragma once
// The command line's link-book, link-account, unlink-book and sync commands.
#include <QString>
#include <QStringList>

class ContactStore;

struct SyncCommandArgs {
    QStringList positional; // the command and its arguments
    qint64 bookId = 0;      // --book-id, 0 when not given
    QString userName;       // --user
    bool allowInsecureHttp = false;
    bool forceDelete = false; // sync --force-delete
    bool uploadAll = false;   // sync --upload-all
};

bool isSyncCommand(const QString &command);
// Runs the command on the open store; returns the exit status. Messages go to stdout,
// errors to stderr as "pennacard-cli: ..." lines.
int runSyncCommand(ContactStore &store, const SyncCommandArgs &args);

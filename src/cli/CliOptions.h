#pragma once
// The command line of pennacard-cli: its options, its usage text, and how it reports.
#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "browse/ContactList.h"
#include "exchange/ContactBatchWriter.h"
#include "exchange/ContactExport.h"

enum Exit { ExitOk = 0, ExitUsage = 1, ExitFailure = 2 };

struct Options {
    QString dataDir;
    QChar separator;
    bool hasSeparator = false;
    qint64 bookId = 0;
    SortOrder sortOrder = SortOrder::FullName;
    QString letter;
    QString search;
    QString version = QStringLiteral("4.0");
    CsvLayout layout = CsvLayout::Pennacard;
    QHash<QString, QString> csvFields; // --map
    bool yes = false;
    bool allBooks = false;
    bool help = false;
    ExistingContacts existing = ExistingContacts::Update;
    QByteArray encoding;
    qint64 trashedBookId = 0; // restore --book
    QStringList positional;
    bool showVersion = false; // --version before any command
    QString format = QStringLiteral("text");
    QString user;             // link-book --user
    bool allowHttp = false;   // link-book --allow-http
    bool forceDelete = false; // sync --force-delete
    bool uploadAll = false;   // sync --upload-all
    GroupFilter group;        // --group NAME, --no-group
    int days = 30;            // birthdays --days
    QDate from;               // birthdays --from (today when not given)
};

// The whole usage text.
extern const char kUsage[];
// The usage lines of one command ("usage: pennacard-cli list ..."); empty when unknown.
QString commandUsage(const QString &command);
// Standard output, as UTF-8.
QTextStream &out();
// Prints "pennacard-cli: message" to standard error; returns code.
int fail(Exit code, const QString &message);
// False with *error for options it does not know or values it refuses.
bool parseArgs(const QStringList &args, Options *o, QString *error);

#pragma once
// The commands of pennacard-cli on one data folder: the class main() runs, with its
// commands spread over the files of this folder.
#include "SyncCommands.h"
#include "browse/ContactList.h"
#include "browse/ContactListLoad.h"
#include "browse/NameCollation.h"
#include "browse/UpcomingDates.h"
#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ContactCard.h"
#include "contact/ContactGroups.h"
#include "contact/ExtraProperties.h"
#include "contact/PhotoCodec.h"
#include "exchange/ContactExport.h"
#include "exchange/ContactImport.h"
#include "exchange/DuplicateFinder.h"
#include "exchange/DuplicateMerge.h"
#include "i18n/Translator.h"
#include "platform/AppInfo.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "store/ContactStore.h"
#include "text/FileWriter.h"
#include "text/TextFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "CliOptions.h"

// A contact's name as the list shows it.
QString listName(const ContactValues &v);
VCardVersion vcardVersionNamed(const QString &version);
QJsonObject contactJson(qint64 bookId, qint64 contactNo, const ContactValues &v,
                        const QString &name, bool withPhoto);
// A value in one cell of a tab-separated line.
QString oneCell(QString value);

class Cli
{
public:
    explicit Cli(Options o) : m_o(std::move(o)) {}

    int run();

private:
    int openStore();
    int resolveBook();
    ContactList currentList(bool *ok);
    int cmdBooks();
    int cmdList();
    int cmdShow();
    int cmdImport(bool vcard);
    int cmdExport(bool vcard);
    int cmdDeleteDuplicates();
    int cmdMergeDuplicates();
    int cmdDelete();
    int cmdTrash();
    int cmdRestore();
    int cmdEmptyTrash();
    int cmdQuery();
    int cmdAdd();
    int cmdEdit();
    int cmdGroups();
    int cmdBirthdays();
    int notFound(qint64 contactNo);
    int listJson(const QVector<QPair<qint64, ContactList>> &lists);
    bool contactNumbers(QVector<qint64> *numbers, int *rc);
    int storeFailure(const QString &what)
    {
        return fail(ExitFailure, QStringLiteral("%1: %2").arg(what, m_store.lastError()));
    }

    Options m_o;
    ContactStore m_store;
    QString m_dataFolder;
    QChar m_separator;
    qint64 m_bookId = 0; // the book the command works on
};

// pennacard-cli: the address book's core from a terminal.
#include "SyncCommands.h"
#include "browse/ContactList.h"
#include "browse/ContactListLoad.h"
#include "browse/NameCollation.h"
#include "common/TextUtil.h"
#include "contact/Birthday.h"
#include "contact/ContactCard.h"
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

namespace
{

enum Exit { ExitOk = 0, ExitUsage = 1, ExitFailure = 2 };

const char kUsage[] =
    "usage: pennacard-cli [--data DIR] [--separator C] COMMAND ...\n"
    "       pennacard-cli --version | COMMAND --help\n"
    "  (\"--\" ends the options: names and files after it may begin with \"--\")\n"
    "commands:\n"
    "  books\n"
    "  add-book NAME | rename-book ID NAME | delete-book ID\n"
    "  list [--book-id N|--all-books] [--sort full|last] [--letter L] [--search TEXT...]\n"
    "       [--format text|json]\n"
    "      --search looks through every field; --all-books lists every book as\n"
    "      BOOKID<TAB>CONTACTNO<TAB>name\n"
    "  show CONTACTNO [--book-id N] [--format text|json|vcard] [--version 2.1|3.0|4.0]\n"
    "      json: one object with the field names; vcard: the card in that version\n"
    "  query TEXT...\n"
    "      for mail programs (mutt's query_command): a status line, then\n"
    "      EMAIL<TAB>NAME<TAB>BOOK for every e-mail address of every contact of any\n"
    "      book that the search finds; exit status 1 when there is none\n"
    "  add [--book-id N] [--encoding NAME]\n"
    "      stores every vCard read from standard input as a new contact and prints\n"
    "      the new contact numbers, one a line\n"
    "  edit CONTACTNO FIELD=VALUE... [--book-id N]\n"
    "      sets fields of a contact: FirstName MiddleName LastName Organization\n"
    "      Phone1 (cell) Phone2 (home) Phone3 (work) Email1-5 Website Birthday Notes\n"
    "      Address (seven parts joined by \";\"); an empty VALUE clears the field\n"
    "  import-vcard FILE...|- [--book-id N] [--on-existing update|add|skip]\n"
    "              [--encoding NAME]\n"
    "      a card whose UID a contact of the book has updates that contact (update),\n"
    "      becomes a new contact (add) or is left out (skip); --encoding names the\n"
    "      charset of files without a byte-order mark instead of guessing it\n"
    "  import-csv FILE...|- [--book-id N] [--map \"Header=Field,...\"]\n"
    "      a header row is recognised and its columns mapped by name (Google, Outlook,\n"
    "      Thunderbird, Apple-style and our own); values without a field (a fax, a\n"
    "      job title, a second address) are kept as card properties, shown by show\n"
    "      and written by export-vcard; --map names the field of other columns;\n"
    "      columns no map knows are kept in the notes as \"Header: value\" and named\n"
    "      in the report. A first row naming no known column is read as a contact\n"
    "      unless --map names its columns. Fields: FirstName MiddleName LastName\n"
    "      FullName Organization Birthday Phone1 (cell) Phone2 (home) Phone3 (work)\n"
    "      Email1-5 Website Notes Address Street ExtendedAddress PoBox City Region\n"
    "      PostalCode Country BirthYear BirthMonth BirthDay JobTitle Department\n"
    "      Nickname Fax Pager OtherPhone Categories Anniversary Unused (to the notes)\n"
    "      Ignore\n"
    "      The separator is found from the first record (\",\" \";\" tab) unless\n"
    "      --separator is given.\n"
    "  export-vcard OUT|- [--version 2.1|3.0|4.0] [list filters]\n"
    "  export-csv OUT|- [--layout pennacard|google|outlook] [list filters]\n"
    "      pennacard (the default): our own columns, with the list separator;\n"
    "      google, outlook: the columns those programs import (outlook: UTF-8 with BOM).\n"
    "      Photos are not written to CSV.\n"
    "  delete-duplicates [list filters] --yes\n"
    "  merge-duplicates [list filters] --yes\n"
    "  delete CONTACTNO... [--book-id N]\n"
    "  trash [--book-id N]\n"
    "      lists CONTACTNO<TAB>name<TAB>deleted at, and a deleted book as\n"
    "      book ID<TAB>NAME (N contacts)<TAB>deleted at; newest first, the time\n"
    "      in ISO 8601 local time with its offset\n"
    "  restore CONTACTNO... | restore --book ID\n"
    "  empty-trash --yes\n"
    "  link-book ID URL --user USER [--allow-http]\n"
    "      links the book to a CardDAV address book: its own URL, or the server's base\n"
    "      URL when that finds one address book; http:// only to this machine unless\n"
    "      --allow-http (the password would travel unencrypted)\n"
    "  unlink-book ID\n"
    "      forgets the server; the contacts stay\n"
    "  sync [--book-id N] [--force-delete|--upload-all]\n"
    "      syncs every linked book (or one) both ways and prints\n"
    "      \"Sent N, received M, deleted K, conflicts C\"\n"
    "      A side emptied since the last sync deletes nothing on the other unless\n"
    "      --force-delete; --upload-all forgets what was synced and brings both sides\n"
    "      together again\n"
    "      The password comes from PENNACARD_PASSWORD or the first line of standard input.\n"
    "(delete-book, delete, delete-duplicates and merge-duplicates move what they remove\n"
    " to the trash; empty-trash deletes it for good)\n";

// One command's part of the summary above: its line (only its own of several joined by
// " | ") and the lines indented under it, and what "[list filters]" stands for.
QString commandUsage(const QString &command)
{
    const QStringList lines = QString::fromLatin1(kUsage).split(u'\n');
    QString usage;
    bool inBlock = false;
    for (const QString &line : lines) {
        const bool head =
            line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   "));
        if (head) {
            inBlock = false;
            for (const QString &part : line.trimmed().split(QLatin1String(" | "))) {
                if (part.section(u' ', 0, 0) == command) {
                    usage += (usage.isEmpty() ? QStringLiteral("usage: pennacard-cli ")
                                              : QStringLiteral("       pennacard-cli ")) +
                             part + u'\n';
                    inBlock = true;
                }
            }
        } else if (inBlock && line.startsWith(QLatin1String("   "))) {
            usage += line + u'\n';
        } else {
            inBlock = false;
        }
    }
    if (usage.contains(QLatin1String("list filters]")))
        usage += QStringLiteral("list filters: [--book-id N] [--sort full|last] [--letter L] "
                                "[--search TEXT]\n");
    return usage;
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

int fail(Exit code, const QString &message)
{
    out().flush();
    // One line, so that scripts can show or log the reason as it stands; the
    // command summary is one --help away.
    if (code == ExitUsage)
        std::fprintf(stderr, "pennacard-cli: %s (see pennacard-cli --help)\n",
                     message.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "pennacard-cli: %s\n", message.toLocal8Bit().constData());
    return code;
}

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
};

bool parseArgs(const QStringList &args, Options *o, QString *error)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // After "--" every argument is a name, so that a book or file may begin with "--".
        if (optionsEnded) {
            o->positional.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o->help = true;
            continue;
        }
        auto next = [&](QString *value) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *value = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--data")) {
            if (!next(&o->dataDir))
                return false;
        } else if (a == QLatin1String("--separator")) {
            if (!next(&v))
                return false;
            if (v.size() != 1) {
                *error = QStringLiteral("--separator takes one character");
                return false;
            }
            o->separator = v.at(0);
            o->hasSeparator = true;
        } else if (a == QLatin1String("--book-id")) {
            if (!next(&v))
                return false;
            bool ok = false;
            o->bookId = v.toLongLong(&ok);
            if (!ok || o->bookId <= 0) {
                *error = QStringLiteral("--book-id takes a positive number");
                return false;
            }
        } else if (a == QLatin1String("--book")) {
            if (!next(&v))
                return false;
            bool ok = false;
            o->trashedBookId = v.toLongLong(&ok);
            if (!ok || o->trashedBookId <= 0) {
                *error = QStringLiteral("--book takes a positive number");
                return false;
            }
        } else if (a == QLatin1String("--sort")) {
            if (!next(&v))
                return false;
            if (v != QLatin1String("full") && v != QLatin1String("last")) {
                *error = QStringLiteral("--sort takes full or last");
                return false;
            }
            o->sortOrder = v == QLatin1String("last") ? SortOrder::LastName : SortOrder::FullName;
        } else if (a == QLatin1String("--letter")) {
            if (!next(&v))
                return false;
            const QString upper = toAsciiUpper(v);
            if (upper.size() != 1 ||
                !(upper == QLatin1String("#") || (upper[0] >= u'A' && upper[0] <= u'Z'))) {
                *error = QStringLiteral("--letter takes one of A-Z or #");
                return false;
            }
            o->letter = upper;
        } else if (a == QLatin1String("--search")) {
            if (!next(&o->search))
                return false;
        } else if (a == QLatin1String("--version") && o->positional.isEmpty()) {
            // Before a command it asks for the program's version; after one it names
            // the vCard version, as it always has.
            o->showVersion = true;
        } else if (a == QLatin1String("--format")) {
            if (!next(&o->format))
                return false;
            if (o->format != QLatin1String("text") && o->format != QLatin1String("json") &&
                o->format != QLatin1String("vcard")) {
                *error = QStringLiteral("--format takes text, json or vcard");
                return false;
            }
        } else if (a == QLatin1String("--version")) {
            if (!next(&o->version))
                return false;
            if (o->version != QLatin1String("2.1") && o->version != QLatin1String("3.0") &&
                o->version != QLatin1String("4.0")) {
                *error = QStringLiteral("--version takes 2.1, 3.0 or 4.0");
                return false;
            }
        } else if (a == QLatin1String("--layout")) {
            if (!next(&v))
                return false;
            if (!csvLayoutFromName(v, &o->layout)) {
                *error = QStringLiteral("--layout takes pennacard, google or outlook");
                return false;
            }
        } else if (a == QLatin1String("--map")) {
            if (!next(&v))
                return false;
            QString reason;
            if (!parseCsvFieldMap(v, &o->csvFields, &reason)) {
                *error = QStringLiteral("--map: %1").arg(reason);
                return false;
            }
        } else if (a == QLatin1String("--all-books")) {
            o->allBooks = true;
        } else if (a == QLatin1String("--yes")) {
            o->yes = true;
        } else if (a == QLatin1String("--on-existing")) {
            if (!next(&v))
                return false;
            if (v == QLatin1String("update")) {
                o->existing = ExistingContacts::Update;
            } else if (v == QLatin1String("add")) {
                o->existing = ExistingContacts::Add;
            } else if (v == QLatin1String("skip")) {
                o->existing = ExistingContacts::Skip;
            } else {
                *error = QStringLiteral("--on-existing takes update, add or skip");
                return false;
            }
        } else if (a == QLatin1String("--encoding")) {
            if (!next(&v))
                return false;
            o->encoding = v.toLatin1();
            if (!isKnownEncoding(o->encoding)) {
                *error = QStringLiteral("unknown encoding %1").arg(v);
                return false;
            }
        } else if (a == QLatin1String("--user")) {
            if (!next(&o->user))
                return false;
        } else if (a == QLatin1String("--allow-http")) {
            o->allowHttp = true;
        } else if (a == QLatin1String("--force-delete")) {
            o->forceDelete = true;
        } else if (a == QLatin1String("--upload-all")) {
            o->uploadAll = true;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else {
            o->positional.append(a);
        }
    }
    return true;
}

// The name the list shows for a contact, which the vCard's FN and the JSON's Name carry.
QString listName(const ContactValues &v)
{
    return displayName(v);
}

VCardVersion vcardVersionNamed(const QString &version)
{
    return version == QLatin1String("2.1")   ? VCardVersion::V21
           : version == QLatin1String("3.0") ? VCardVersion::V30
                                             : VCardVersion::V40;
}

// One contact for scripts: the stored fields under their own names (the photo as one
// line of base64), the age when the birthday gives one, and the rest of the card.
QJsonObject contactJson(qint64 bookId, qint64 contactNo, const ContactValues &v,
                        const QString &name, bool withPhoto)
{
    QJsonObject o;
    o.insert(QStringLiteral("BookId"), bookId);
    o.insert(QStringLiteral("ContactNo"), contactNo);
    o.insert(QStringLiteral("Name"), name);
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        QString value = v[t];
        if (t == InfoType::Photo) {
            if (!withPhoto)
                continue;
            value.remove(u'\r').remove(u'\n');
        }
        o.insert(infoTypeName(t), value);
    }
    BirthdayContext ctx{QDateTime::currentDateTime(), shortDateFormat()};
    if (const auto age = ageFor(v[InfoType::Birthday], ctx))
        o.insert(QStringLiteral("Age"), *age);
    o.insert(QStringLiteral("UID"), v[InfoType::Uid]);
    o.insert(QStringLiteral("REV"), v[InfoType::Revision]);
    QJsonArray properties;
    for (const ExtraProperty &p : propertiesBeyondFields(v[InfoType::Card])) {
        QJsonObject property;
        property.insert(QStringLiteral("group"), p.group);
        property.insert(QStringLiteral("name"), p.name);
        property.insert(QStringLiteral("parameters"), p.params);
        property.insert(QStringLiteral("value"), extraPropertyDisplayValue(p));
        properties.append(property);
    }
    o.insert(QStringLiteral("Properties"), properties);
    return o;
}

// A value in one cell of a tab-separated line.
QString oneCell(QString value)
{
    value.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return value.trimmed();
}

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

int Cli::openStore()
{
    m_dataFolder = m_o.dataDir.isEmpty() ? chooseDataFolder(executableDir())
                                         : QDir(m_o.dataDir).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(m_dataFolder))
        return fail(ExitFailure,
                    QStringLiteral("%1: cannot create the data folder").arg(m_dataFolder));
    const QString dbPath = m_dataFolder + QLatin1String("books.db");
    QString error;
    if (!ContactStore::createFromTemplate(
            dbPath, findShippedPath(executableDir(), QStringLiteral("empty.db")), &error))
        return fail(ExitFailure, error);
    m_store.setDatabasePath(dbPath);
    if (!m_store.checkSchema())
        return fail(ExitFailure, QStringLiteral("%1: %2").arg(dbPath, m_store.lastError()));
    m_separator = m_o.hasSeparator ? m_o.separator : systemListSeparator();
    // Sorted as the window sorts the same data folder: in the language it is shown in.
    Settings settings(m_dataFolder + QLatin1String("settings.ini"));
    settings.load();
    Translator language;
    language.loadLanguage(settings.value(QStringLiteral("LanguageFile")),
                          findShippedPath(executableDir(), QStringLiteral("Languages")),
                          uiLanguageId());
    setListLocale(languageLocale(language.languageName()));
    return ExitOk;
}

int Cli::resolveBook()
{
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("books"));
    if (m_o.bookId == 0) {
        m_bookId = books.first().id;
        return ExitOk;
    }
    for (const BookEntry &b : books) {
        if (b.id == m_o.bookId) {
            m_bookId = b.id;
            return ExitOk;
        }
    }
    return fail(ExitUsage, QStringLiteral("no book with ID %1").arg(m_o.bookId));
}

ContactList Cli::currentList(bool *ok)
{
    ListFilter filter;
    filter.letter = m_o.letter;
    filter.searchText = m_o.search;
    filter.sortOrder = m_o.sortOrder;
    const QString startsWith = applyLetterToggle(filter);
    return loadContactList(m_store, m_bookId, startsWith, filter.searchText, filter.sortOrder, ok);
}

int Cli::cmdBooks()
{
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("books"));
    for (const BookEntry &b : books)
        out() << b.id << '\t' << b.name << '\n';
    return ExitOk;
}

int Cli::cmdList()
{
    if (m_o.format == QLatin1String("vcard"))
        return fail(ExitUsage, QStringLiteral("list takes --format text or json"));
    // "--search ann o'b" unquoted: the words after the option are one search text.
    if (m_o.positional.size() > 1) {
        if (m_o.search.isEmpty())
            return fail(ExitUsage, QStringLiteral("list takes no arguments; --search TEXT looks "
                                                  "for a text"));
        m_o.search += u' ' + m_o.positional.mid(1).join(u' ');
    }
    const bool json = m_o.format == QLatin1String("json");
    QVector<QPair<qint64, ContactList>> lists; // for JSON, every book's list first
    if (m_o.allBooks) {
        if (m_o.bookId != 0)
            return fail(ExitUsage, QStringLiteral("--all-books and --book-id exclude each other"));
        QVector<BookEntry> books;
        if (!m_store.loadBooks(&books))
            return storeFailure(QStringLiteral("books"));
        for (const BookEntry &b : books) {
            m_bookId = b.id;
            bool ok = false;
            const ContactList list = currentList(&ok);
            if (!ok)
                return storeFailure(QStringLiteral("list"));
            if (json) {
                lists.append({b.id, list});
                continue;
            }
            for (const ContactListEntry &r : list)
                out() << b.id << '\t' << r.id << '\t' << entryCaption(r, m_o.sortOrder) << '\n';
        }
        return json ? listJson(lists) : ExitOk;
    }
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("list"));
    if (json)
        return listJson({{m_bookId, list}});
    for (const ContactListEntry &r : list)
        out() << r.id << '\t' << entryCaption(r, m_o.sortOrder) << '\n';
    return ExitOk;
}

int Cli::cmdShow()
{
    if (m_o.positional.size() != 2)
        return fail(ExitUsage, QStringLiteral("show takes one contact number"));
    bool ok = false;
    const qint64 no = m_o.positional.at(1).toLongLong(&ok);
    if (!ok || no <= 0)
        return fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(m_o.positional.at(1)));
    if (int rc = resolveBook())
        return rc;
    if (m_store.countContacts(m_bookId) < 0)
        return storeFailure(QStringLiteral("show"));
    const ContactValues v = m_store.contactValues(m_bookId, no);
    if (v == ContactValues())
        return notFound(no);
    if (m_o.format == QLatin1String("json")) {
        out() << QString::fromUtf8(
            QJsonDocument(contactJson(m_bookId, no, v, listName(v), true)).toJson());
        return ExitOk;
    }
    if (m_o.format == QLatin1String("vcard")) {
        out().flush();
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly) ||
            !writeVCard(&standardOutput, {v}, vcardVersionNamed(m_o.version)))
            return fail(ExitFailure, standardOutput.errorString());
        return ExitOk;
    }
    for (int i = 0; i < kInfoTypeCount; ++i) {
        const InfoType t = infoTypeAt(i);
        out() << infoTypeName(t) << ": ";
        if (t == InfoType::Photo) {
            if (!v[t].isEmpty()) {
                const QByteArray bytes = decodePhotoValue(v[t]);
                const QString format = detectImageFormat(bytes);
                out() << bytes.size() << " bytes "
                      << (format.isEmpty() ? QStringLiteral("unknown") : format);
            }
        } else {
            QString value = v[t];
            value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
            value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            value.replace(QLatin1Char('\r'), QLatin1String("\\n"));
            out() << value;
        }
        out() << '\n';
    }
    BirthdayContext ctx{QDateTime::currentDateTime(), shortDateFormat()};
    if (const auto age = ageFor(v[InfoType::Birthday], ctx))
        out() << "Age: " << *age << '\n';
    // The rest of the card as it would be written ("TEL;TYPE=fax: …"), values unescaped.
    for (const ExtraProperty &p : propertiesBeyondFields(v[InfoType::Card])) {
        QString head = p.group.isEmpty() ? p.name : p.group + u'.' + p.name;
        if (!p.params.isEmpty())
            head += u';' + p.params;
        QString value = extraPropertyDisplayValue(p);
        value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        out() << head << ": " << value << '\n';
    }
    if (!v[InfoType::Uid].isEmpty())
        out() << "UID: " << v[InfoType::Uid] << '\n';
    if (!v[InfoType::Revision].isEmpty())
        out() << "REV: " << v[InfoType::Revision] << '\n';
    return ExitOk;
}

int Cli::cmdImport(bool vcard)
{
    const QStringList files = m_o.positional.mid(1);
    if (files.isEmpty())
        return fail(ExitUsage, QStringLiteral("name at least one file to import"));
    if (int rc = resolveBook())
        return rc;
    qsizetype imported = 0;
    qsizetype updated = 0;
    qsizetype skipped = 0;
    QStringList unused; // CSV columns no field took, over all files
    // CSV files whose first row looks like a header of unknown names, read by position.
    QStringList byPosition;
    // "Imported N contacts", what became of the cards the book already had, and the
    // CSV columns that went to no field.
    auto report = [&] {
        out() << "Imported " << imported << " contacts";
        if (updated > 0)
            out() << ", updated " << updated;
        if (skipped > 0)
            out() << ", skipped " << skipped << " already in the book";
        if (!unused.isEmpty())
            out() << "; columns not used: " << unused.join(QLatin1String(", "));
        if (!byPosition.isEmpty())
            out() << "; first row read as a contact, not as a header of unknown columns "
                     "(--map names them): "
                  << byPosition.join(QLatin1String(", "));
        out() << '\n';
    };
    // A file that cannot be read does not stop the others, but the run is not a success.
    bool fileFailed = false;
    auto fileError = [&](const QString &file, const QString &reason) {
        std::fprintf(stderr, "pennacard-cli: %s: %s\n", qPrintable(file), qPrintable(reason));
        fileFailed = true;
    };
    // "-" reads standard input; a directory, FIFO or device is refused by the reader
    // with that reason, and so is a file that is no text.
    for (const QString &file : files) {
        QVector<ContactValues> contacts;
        if (QString reason; !checkInputFile(file, &reason)) {
            fileError(file, reason);
            continue;
        }
        if (vcard) {
            if (const QFileInfo info(file); info.isFile() && info.size() == 0)
                std::fprintf(stderr, "warning: %s: the file is empty\n", qPrintable(file));
            VCardReadResult result = readVCardFiles({file}, m_o.encoding);
            if (!result.warnings.isEmpty()) {
                fileError(file, result.warnings.join(u'\n'));
                continue;
            }
            for (const VCardRecodedLines &r : result.recoded) {
                QStringList numbers;
                for (const qsizetype line : r.lines)
                    numbers.append(QString::number(line));
                std::fprintf(stderr,
                             "warning: %s: lines %s are not valid UTF-8 and were read as %s\n",
                             qPrintable(file), qPrintable(numbers.join(QStringLiteral(", "))),
                             qPrintable(r.codePage));
            }
            contacts = std::move(result.contacts);
        } else {
            CsvReadOptions options;
            if (m_o.hasSeparator)
                options.separator = m_o.separator;
            options.fallbackSeparator = m_separator;
            options.chosenFields = m_o.csvFields;
            CsvReadResult result = readCsvFile(file, options);
            if (!result.warnings.isEmpty()) {
                fileError(file, result.warnings.join(u'\n'));
                continue;
            }
            if (!result.codePage.isEmpty())
                std::fprintf(stderr, "warning: %s: not Unicode; read as %s\n", qPrintable(file),
                             result.codePage.constData());
            for (const QString &column : std::as_const(result.unusedColumns))
                if (!unused.contains(column))
                    unused.append(column);
            if (result.unknownHeader)
                byPosition.append(file == QLatin1String("-") ? file : QFileInfo(file).fileName());
            contacts = std::move(result.contacts);
        }
        ContactBatchWriter writer(std::move(contacts), m_o.existing);
        writer.storeAll(m_store, m_bookId);
        imported += writer.stored();
        updated += writer.updated();
        skipped += writer.skipped();
        if (writer.failed() > 0) {
            report();
            return fail(ExitFailure, QStringLiteral("%1: %2 contacts not stored: %3")
                                         .arg(file)
                                         .arg(writer.failed())
                                         .arg(writer.lastError()));
        }
    }
    report();
    out().flush();
    return fileFailed ? ExitFailure : ExitOk;
}

int Cli::cmdExport(bool vcard)
{
    if (m_o.positional.size() != 2)
        return fail(ExitUsage, QStringLiteral("name one output file"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    // A list that could not be read must not become an empty file over the user's.
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("export"));
    const ExportFormat format = !vcard
                                    ? (m_o.layout == CsvLayout::Google    ? ExportFormat::CsvGoogle
                                       : m_o.layout == CsvLayout::Outlook ? ExportFormat::CsvOutlook
                                                                          : ExportFormat::Csv)
                                : m_o.version == QLatin1String("2.1") ? ExportFormat::VCard21
                                : m_o.version == QLatin1String("3.0") ? ExportFormat::VCard30
                                                                      : ExportFormat::VCard40;
    // "-" is standard output, and there the exported file is all that may appear.
    const QString target = m_o.positional.at(1);
    QString error;
    out().flush();
    if (!exportContactList(m_store, m_bookId, list, format, m_separator, target, &error))
        return fail(ExitFailure, error);
    if (!outputTargetFor(target).isStandardOutput)
        out() << "Exported " << list.size() << " contacts\n";
    return ExitOk;
}

int Cli::cmdDeleteDuplicates()
{
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("delete-duplicates deletes contacts: add --yes"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("delete-duplicates"));
    QVector<qint64> numbers;
    for (int pos : findDuplicatePositions(list))
        numbers.append(list.at(pos).id);
    if (!m_store.trashContacts(m_bookId, numbers))
        return storeFailure(QStringLiteral("delete-duplicates"));
    out() << "Deleted " << numbers.size() << " duplicate contacts\n";
    return ExitOk;
}

int Cli::cmdMergeDuplicates()
{
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("merge-duplicates changes contacts: add --yes"));
    if (int rc = resolveBook())
        return rc;
    bool ok = false;
    const ContactList list = currentList(&ok);
    if (!ok)
        return storeFailure(QStringLiteral("merge-duplicates"));
    QVector<QVector<qint64>> groups;
    duplicateNumberGroups(list, &groups);
    qsizetype merged = 0;
    for (const QVector<qint64> &group : std::as_const(groups))
        merged += group.size() - 1;
    if (!m_store.mergeContactGroups(m_bookId, groups))
        return storeFailure(QStringLiteral("merge-duplicates"));
    out() << "Merged " << merged << " contacts into " << groups.size() << '\n';
    return ExitOk;
}

// The contact numbers after the command word; false with *rc set when one is no number.
bool Cli::contactNumbers(QVector<qint64> *numbers, int *rc)
{
    const QString cmd = m_o.positional.first();
    if (m_o.positional.size() < 2) {
        *rc = fail(ExitUsage, QStringLiteral("%1 takes one or more contact numbers").arg(cmd));
        return false;
    }
    for (const QString &arg : m_o.positional.mid(1)) {
        bool ok = false;
        const qint64 no = arg.toLongLong(&ok);
        if (!ok || no <= 0) {
            *rc = fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(arg));
            return false;
        }
        if (!numbers->contains(no))
            numbers->append(no);
    }
    return true;
}

int Cli::cmdDelete()
{
    QVector<qint64> numbers;
    int rc = ExitOk;
    if (!contactNumbers(&numbers, &rc))
        return rc;
    if ((rc = resolveBook()))
        return rc;
    // Every number is checked first: a typing error deletes nothing.
    QVector<NameRow> rows;
    if (!m_store.listNames(m_bookId, &rows))
        return storeFailure(QStringLiteral("delete"));
    QSet<qint64> present;
    for (const NameRow &r : rows)
        present.insert(r.contactNo);
    for (qint64 no : numbers) {
        if (!present.contains(no))
            return notFound(no);
    }
    if (!m_store.trashContacts(m_bookId, numbers))
        return storeFailure(QStringLiteral("delete"));
    out() << "Moved " << numbers.size() << " contacts to the trash\n";
    return ExitOk;
}

// When something was deleted, in the person's own time zone, with its offset.
QString deletedAtText(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

int Cli::cmdTrash()
{
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("trash takes no arguments"));
    QVector<TrashEntry> entries;
    if (!m_store.listTrash(&entries, m_o.bookId))
        return storeFailure(QStringLiteral("trash"));
    for (const TrashEntry &e : entries) {
        if (e.contactNo == 0)
            out() << "book " << e.bookId << '\t' << e.bookName << " (" << e.contactCount
                  << " contacts)";
        else
            out() << e.contactNo << '\t'
                  << composeDisplayName(e.names.first, e.names.middle, e.names.last,
                                        e.names.organization);
        out() << '\t' << deletedAtText(e.deletedAt) << '\n';
    }
    return ExitOk;
}

int Cli::cmdRestore()
{
    QVector<TrashEntry> entries;
    if (!m_store.listTrash(&entries))
        return storeFailure(QStringLiteral("restore"));
    if (m_o.trashedBookId != 0) {
        if (m_o.positional.size() != 1)
            return fail(ExitUsage, QStringLiteral("restore --book takes no contact numbers"));
        const auto book = std::find_if(entries.cbegin(), entries.cend(), [&](const TrashEntry &e) {
            return e.contactNo == 0 && e.bookId == m_o.trashedBookId;
        });
        if (book == entries.cend())
            return fail(ExitUsage,
                        QStringLiteral("book %1 is not in the trash").arg(m_o.trashedBookId));
        if (!m_store.restoreBook(m_o.trashedBookId))
            return storeFailure(QStringLiteral("restore"));
        out() << "Restored book " << book->bookId << '\t' << book->bookName << " ("
              << book->contactCount << " contacts)\n";
        return ExitOk;
    }
    QVector<qint64> numbers;
    int rc = ExitOk;
    if (!contactNumbers(&numbers, &rc))
        return rc;
    for (qint64 no : numbers) {
        const bool listed = std::any_of(entries.cbegin(), entries.cend(),
                                        [no](const TrashEntry &e) { return e.contactNo == no; });
        if (!listed)
            return fail(ExitUsage, QStringLiteral("contact %1 is not in the trash").arg(no));
    }
    if (!m_store.restoreContacts(numbers))
        return storeFailure(QStringLiteral("restore"));
    out() << "Restored " << numbers.size() << " contacts\n";
    return ExitOk;
}

int Cli::cmdEmptyTrash()
{
    if (!m_o.yes)
        return fail(ExitUsage, QStringLiteral("empty-trash deletes for good: add --yes"));
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("empty-trash takes no arguments"));
    QVector<TrashEntry> entries;
    if (!m_store.listTrash(&entries))
        return storeFailure(QStringLiteral("empty-trash"));
    qint64 contacts = 0, books = 0;
    for (const TrashEntry &e : entries) {
        if (e.contactNo == 0) {
            ++books;
            contacts += e.contactCount;
        } else {
            ++contacts;
        }
    }
    if (!m_store.emptyTrash())
        return storeFailure(QStringLiteral("empty-trash"));
    out() << "Deleted " << contacts << " contacts and " << books << " books for good\n";
    return ExitOk;
}

// Contact numbers are never reused, so a number that is in no list is a typing error
// or a contact deleted meanwhile: one line that says so, as scripts expect it.
int Cli::notFound(qint64 contactNo)
{
    out().flush();
    std::fprintf(stderr, "pennacard-cli: contact %lld: not found\n",
                 static_cast<long long>(contactNo));
    return ExitUsage;
}

// The listed contacts with their fields, in list order, as one JSON array.
int Cli::listJson(const QVector<QPair<qint64, ContactList>> &lists)
{
    QJsonArray all;
    for (const auto &[bookId, list] : lists) {
        QVector<qint64> numbers;
        for (const ContactListEntry &r : list)
            numbers.append(r.id);
        std::sort(numbers.begin(), numbers.end());
        QHash<qint64, ContactValues> values;
        if (!m_store.readContacts(bookId, numbers, [&](qsizetype i, const ContactValues &v) {
                values.insert(numbers.at(i), v);
            }))
            return storeFailure(QStringLiteral("list"));
        for (const ContactListEntry &r : list)
            all.append(contactJson(bookId, r.id, values.value(r.id), entryCaption(r, m_o.sortOrder),
                                   false));
    }
    out() << QString::fromUtf8(QJsonDocument(all).toJson());
    return ExitOk;
}

int Cli::cmdQuery()
{
    // mutt quotes the query itself: "ann o'b" may come as one argument or as several.
    const QString text = m_o.positional.mid(1).join(u' ');
    if (text.trimmed().isEmpty())
        return fail(ExitUsage, QStringLiteral("query takes a text to search for"));
    QVector<BookEntry> books;
    if (!m_store.loadBooks(&books))
        return storeFailure(QStringLiteral("query"));
    QStringList lines;
    for (const BookEntry &b : books) {
        bool ok = false;
        const ContactList list =
            loadContactList(m_store, b.id, QString(), text, SortOrder::FullName, &ok);
        if (!ok)
            return storeFailure(QStringLiteral("query"));
        QVector<qint64> numbers;
        for (const ContactListEntry &r : list)
            numbers.append(r.id);
        std::sort(numbers.begin(), numbers.end());
        QHash<qint64, ContactValues> values;
        if (!m_store.readContacts(b.id, numbers, [&](qsizetype i, const ContactValues &v) {
                values.insert(numbers.at(i), v);
            }))
            return storeFailure(QStringLiteral("query"));
        for (const ContactListEntry &r : list) {
            const ContactValues v = values.value(r.id);
            const QString name = oneCell(entryCaption(r, SortOrder::FullName));
            for (InfoType t : {InfoType::Email1, InfoType::Email2, InfoType::Email3,
                               InfoType::Email4, InfoType::Email5}) {
                const QString email = oneCell(v[t]);
                if (!email.isEmpty())
                    lines.append(email + u'\t' + name + u'\t' + oneCell(b.name));
            }
        }
    }
    // The first line is for the mail program's status bar; the matches follow it.
    if (lines.isEmpty()) {
        out() << "No e-mail address found for \"" << text << "\"\n";
        return ExitUsage;
    }
    out() << "Found " << lines.size()
          << (lines.size() == 1 ? " e-mail address" : " e-mail addresses") << " for \"" << text
          << "\"\n";
    for (const QString &line : std::as_const(lines))
        out() << line << '\n';
    return ExitOk;
}

int Cli::cmdAdd()
{
    if (m_o.positional.size() != 1)
        return fail(ExitUsage, QStringLiteral("add reads the vCards from standard input"));
    if (int rc = resolveBook())
        return rc;
    VCardReadResult result = readVCardFiles({QStringLiteral("-")}, m_o.encoding);
    // Input that holds no vCard is bad input.
    if (!result.warnings.isEmpty())
        return fail(
            ExitUsage,
            QStringLiteral("standard input: %1").arg(result.warnings.join(QLatin1String("; "))));
    if (result.contacts.isEmpty())
        return fail(ExitUsage, QStringLiteral("no vCard on standard input"));
    // Every card becomes a contact of its own, even one the book has already; that one
    // gets a new UID so the two stay apart.
    ContactBatchWriter writer(std::move(result.contacts), ExistingContacts::Add);
    writer.storeAll(m_store, m_bookId);
    for (qint64 no : writer.storedNumbers())
        out() << no << '\n';
    if (writer.failed() > 0)
        return fail(ExitFailure, QStringLiteral("%1 contacts not stored: %2")
                                     .arg(writer.failed())
                                     .arg(writer.lastError()));
    return ExitOk;
}

int Cli::cmdEdit()
{
    if (m_o.positional.size() < 3)
        return fail(ExitUsage, QStringLiteral("edit takes a contact number and FIELD=VALUE"));
    bool ok = false;
    qint64 no = m_o.positional.at(1).toLongLong(&ok);
    if (!ok || no <= 0)
        return fail(ExitUsage, QStringLiteral("%1 is no contact number").arg(m_o.positional.at(1)));
    // Every assignment is checked before anything is written.
    QVector<QPair<InfoType, QString>> changes;
    for (const QString &arg : m_o.positional.mid(2)) {
        const qsizetype eq = arg.indexOf(u'=');
        const QString field = arg.left(eq);
        InfoType type = InfoType::Photo;
        bool known = false;
        for (int i = 0; i < kInfoTypeCount && eq > 0; ++i) {
            if (infoTypeName(infoTypeAt(i)).compare(field, Qt::CaseInsensitive) == 0) {
                type = infoTypeAt(i);
                known = true;
            }
        }
        if (eq <= 0)
            return fail(ExitUsage, QStringLiteral("%1 is no FIELD=VALUE").arg(arg));
        if (!known || type == InfoType::Photo)
            return fail(ExitUsage, QStringLiteral("edit cannot set %1").arg(field));
        changes.append({type, arg.mid(eq + 1)});
    }
    if (int rc = resolveBook())
        return rc;
    if (m_store.countContacts(m_bookId) < 0)
        return storeFailure(QStringLiteral("edit"));
    ContactValues v = m_store.contactValues(m_bookId, no);
    if (v == ContactValues())
        return notFound(no);
    for (const auto &[type, value] : std::as_const(changes))
        v[type] = value;
    if (!m_store.saveContact(m_bookId, &no, v))
        return storeFailure(QStringLiteral("edit"));
    out() << "Saved contact " << no << '\n';
    return ExitOk;
}

int Cli::run()
{
    if (m_o.positional.isEmpty())
        return fail(ExitUsage, QStringLiteral("no command given"));
    const QString cmd = m_o.positional.first();
    static const QStringList known = {QStringLiteral("books"),
                                      QStringLiteral("add-book"),
                                      QStringLiteral("rename-book"),
                                      QStringLiteral("delete-book"),
                                      QStringLiteral("list"),
                                      QStringLiteral("show"),
                                      QStringLiteral("import-vcard"),
                                      QStringLiteral("import-csv"),
                                      QStringLiteral("export-vcard"),
                                      QStringLiteral("export-csv"),
                                      QStringLiteral("delete-duplicates"),
                                      QStringLiteral("merge-duplicates"),
                                      QStringLiteral("delete"),
                                      QStringLiteral("trash"),
                                      QStringLiteral("restore"),
                                      QStringLiteral("empty-trash"),
                                      QStringLiteral("query"),
                                      QStringLiteral("add"),
                                      QStringLiteral("edit")};
    if (!known.contains(cmd) && !isSyncCommand(cmd))
        return fail(ExitUsage, QStringLiteral("unknown command %1").arg(cmd));
    if (m_o.format != QLatin1String("text") && cmd != QLatin1String("list") &&
        cmd != QLatin1String("show"))
        return fail(ExitUsage, QStringLiteral("%1 takes no --format").arg(cmd));
    if (int rc = openStore())
        return rc;
    const int args = int(m_o.positional.size()) - 1;
    if (cmd == QLatin1String("books"))
        return cmdBooks();
    if (isSyncCommand(cmd))
        return runSyncCommand(m_store, {m_o.positional, m_o.bookId, m_o.user, m_o.allowHttp,
                                        m_o.forceDelete, m_o.uploadAll});
    if (cmd == QLatin1String("add-book")) {
        if (args != 1)
            return fail(ExitUsage, QStringLiteral("add-book takes one name"));
        const qint64 id = m_store.addBook(m_o.positional.at(1));
        if (id == 0)
            return storeFailure(QStringLiteral("add-book"));
        out() << id << '\t' << m_o.positional.at(1) << '\n';
        return ExitOk;
    }
    if (cmd == QLatin1String("rename-book") || cmd == QLatin1String("delete-book")) {
        const bool rename = cmd == QLatin1String("rename-book");
        if (args != (rename ? 2 : 1))
            return fail(ExitUsage, rename ? QStringLiteral("rename-book takes an ID and a name")
                                          : QStringLiteral("delete-book takes an ID"));
        m_o.bookId = m_o.positional.at(1).toLongLong();
        if (m_o.bookId <= 0)
            return fail(ExitUsage, QStringLiteral("%1 is no book ID").arg(m_o.positional.at(1)));
        if (int rc = resolveBook())
            return rc;
        const bool ok = rename ? m_store.renameBook(m_o.bookId, m_o.positional.at(2))
                               : m_store.trashBook(m_o.bookId);
        if (!ok)
            return storeFailure(cmd);
        if (!rename) {
            QVector<BookEntry> books;
            if (!m_store.loadBooks(&books)) // deleting the last book brings the default back
                return storeFailure(cmd);
        }
        return ExitOk;
    }
    if (cmd == QLatin1String("list"))
        return cmdList();
    if (cmd == QLatin1String("show"))
        return cmdShow();
    if (cmd == QLatin1String("import-vcard") || cmd == QLatin1String("import-csv"))
        return cmdImport(cmd == QLatin1String("import-vcard"));
    if (cmd == QLatin1String("export-vcard") || cmd == QLatin1String("export-csv"))
        return cmdExport(cmd == QLatin1String("export-vcard"));
    if (cmd == QLatin1String("merge-duplicates"))
        return cmdMergeDuplicates();
    if (cmd == QLatin1String("delete"))
        return cmdDelete();
    if (cmd == QLatin1String("trash"))
        return cmdTrash();
    if (cmd == QLatin1String("restore"))
        return cmdRestore();
    if (cmd == QLatin1String("empty-trash"))
        return cmdEmptyTrash();
    if (cmd == QLatin1String("query"))
        return cmdQuery();
    if (cmd == QLatin1String("add"))
        return cmdAdd();
    if (cmd == QLatin1String("edit"))
        return cmdEdit();
    return cmdDeleteDuplicates();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(productName());
    QCoreApplication::setOrganizationName(companyName());
    Options options;
    QString error;
    if (!parseArgs(app.arguments().mid(1), &options, &error))
        return fail(ExitUsage, error);
    if (options.showVersion) {
        std::puts("pennacard-cli " PENNACARD_VERSION);
        return ExitOk;
    }
    if (options.help && !options.positional.isEmpty()) {
        const QString usage = commandUsage(options.positional.first());
        if (usage.isEmpty())
            return fail(ExitUsage,
                        QStringLiteral("unknown command %1").arg(options.positional.first()));
        std::fputs(usage.toLocal8Bit().constData(), stdout);
        return ExitOk;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    Cli cli(std::move(options));
    return cli.run();
}

/*
 * Turns pennacard-cli's arguments into an Options value, holds the usage summary and cuts one
 * command's part out of it, and gives every command its output stream and its way of reporting an
 * error. parseArgs reads the arguments from left to right: "--" ends the options, a leading
 * --version asks for the program's version, and each other name is looked up first among the
 * switches, then in the option table, whose lambdas check the value and store it in Options. The
 * first refused argument stops the parse with a message. Options and plain words may come in any
 * order, and the plain words, the command's name among them, collect in positional.
 */
#include "CliOptions.h"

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
#include <initializer_list>
#include <utility>

// commandUsage finds its way through this text by indentation alone. A command's own line starts
// with exactly two spaces, its explanation lines with three or more, and every other line with
// none or one. Indenting a command line differently would drop it from its command's --help.
extern const char kUsage[] =
    "usage: pennacard-cli [--data DIR] [--separator C] COMMAND ...\n"
    "       pennacard-cli --version | COMMAND --help\n"
    "  (\"--\" ends the options: names and files after it may begin with \"--\")\n"
    "commands:\n"
    "  books\n"
    "  add-book NAME | rename-book ID NAME | delete-book ID\n"
    "  list [--book-id N|--all-books] [--sort full|last] [--letter L] [--search TEXT...]\n"
    "       [--group NAME|--no-group] [--format text|json]\n"
    "      --search looks through every field; --group keeps the contacts of a group,\n"
    "      --no-group those in none; --all-books lists every book as\n"
    "      BOOKID<TAB>CONTACTNO<TAB>name\n"
    "  groups [--book-id N]\n"
    "      the groups of the book (the values of its contacts' CATEGORIES) as\n"
    "      NAME<TAB>COUNT\n"
    "  birthdays [--days N] [--from YYYY-MM-DD] [--book-id N|--all-books]\n"
    "            [--format text|json]\n"
    "      the birthdays and anniversaries of the N days (30 unless given) after\n"
    "      today (or --from), today included, by\n"
    "      date: DATE<TAB>DAYS<TAB>AGE<TAB>NAME<TAB>BOOK (AGE empty without a year,\n"
    "      DATE as YYYY-MM-DD; an anniversary's NAME ends in \" (anniversary)\")\n"
    "  show CONTACTNO [--book-id N] [--format text|json|vcard] [--version 2.1|3.0|4.0]\n"
    "      json: one object with the field names; vcard: the card in that version\n"
    "  query TEXT... | query --group NAME [TEXT...]\n"
    "      for mail programs (mutt's query_command): a status line, then\n"
    "      EMAIL<TAB>NAME<TAB>BOOK for every e-mail address of every contact of any\n"
    "      book that the search finds (--group: of the group's contacts, an alias\n"
    "      list); exit status 1 when there is none\n"
    "  add [--book-id N] [--encoding NAME]\n"
    "      stores every vCard read from standard input as a new contact and prints\n"
    "      the new contact numbers, one a line\n"
    "  edit CONTACTNO FIELD=VALUE... [--book-id N]\n"
    "      sets fields of a contact: FirstName MiddleName LastName Organization\n"
    "      Phone1 (cell) Phone2 (home) Phone3 (work) Email1-5 Website Birthday Notes\n"
    "      Address (seven parts joined by \";\"); an empty VALUE clears the field;\n"
    "      Groups=\"A,B\" puts the contact in exactly these groups\n"
    "  import-vcard FILE...|- [--book-id N] [--on-existing update|add|skip]\n"
    "              [--encoding NAME]\n"
    "      a card whose UID a contact of the book has updates that contact (update),\n"
    "      becomes a new contact (add) or is left out (skip); --encoding names the\n"
    "      charset of files without a byte-order mark instead of guessing it\n"
    "  import-csv FILE...|- [--book-id N] [--map \"Header=Field,...\"|\"1=Field,...\"]\n"
    "      a header row is recognised and its columns mapped by name (Google, Outlook,\n"
    "      Thunderbird, Apple-style and our own); values without a field (a fax, a\n"
    "      job title, a second address) are kept as card properties, shown by show\n"
    "      and written by export-vcard; --map names the field of other columns;\n"
    "      columns no map knows are kept in the notes as \"Header: value\" and named\n"
    "      in the report. A file without a header is read by position only when\n"
    "      it has Pennacard's own 17 columns; any other (or a first row naming no\n"
    "      known column) is imported only once --map names its columns, by number\n"
    "      for a file without a header (\"1=FirstName,2=LastName\").\n"
    "      Fields: FirstName MiddleName LastName\n"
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
    "  link-account URL --user USER [--allow-http]\n"
    "      links every address book of the account to a book of its own, named as on\n"
    "      the server; prints ID<TAB>NAME<TAB>URL for each, \"<TAB>new\" after those\n"
    "      linked now (run it again to link address books added on the server since)\n"
    "  unlink-book ID\n"
    "      forgets the server; the contacts stay\n"
    "  sync [--book-id N] [--force-delete|--upload-all]\n"
    "      syncs every linked book (or one) both ways and prints\n"
    "      \"Sent N, received M, deleted K, conflicts C\"\n"
    "      A side emptied since the last sync deletes nothing on the other unless\n"
    "      --force-delete; --upload-all forgets what was synced and brings both sides\n"
    "      together again\n"
    "      The password comes from PENNACARD_PASSWORD, else the keyring (where link-book,\n"
    "      link-account and the window keep it), else a prompt on the terminal or the\n"
    "      first line of standard input.\n"
    "(delete-book, delete, delete-duplicates and merge-duplicates move what they remove\n"
    " to the trash; empty-trash deletes it for good)\n";

// One command's part of the summary above: its line (only its own of several joined by
// " | ") and the lines indented under it, and what "[list filters]" stands for.
QString commandUsage(const QString &command)
{
    // Only the text in kUsage is read, so a command that is not written there gets an empty
    // string.
    const QStringList lines = QString::fromLatin1(kUsage).split(u'\n');
    QString usage;
    bool inBlock = false;
    for (const QString &line : lines) {
        // A head line is a command line. Its alternatives, such as "add-book NAME | rename-book ID
        // NAME | delete-book ID", are split apart on " | ".
        const bool head =
            line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1String("   "));
        if (head) {
            inBlock = false;
            for (const QString &part : line.trimmed().split(QLatin1String(" | "))) {
                // Compares the first word of each alternative. For "rename-book" only the middle
                // part matches, giving "usage: pennacard-cli rename-book ID NAME". For "query",
                // both alternatives of its line match.
                if (part.section(u' ', 0, 0) == command) {
                    // The first match opens with "usage:". Later matches are indented to line up
                    // under it.
                    usage += (usage.isEmpty() ? QStringLiteral("usage: pennacard-cli ")
                                              : QStringLiteral("       pennacard-cli ")) +
                             part + u'\n';
                    inBlock = true;
                }
            }
        } else if (inBlock && line.startsWith(QLatin1String("   "))) {
            usage += line + u'\n';
        } else {
            // Any other line, such as "commands:" or the closing note, ends the block.
            inBlock = false;
        }
    }
    // Export, delete-duplicates and merge-duplicates only say "[list filters]", so the filters are
    // spelled out once at the end.
    if (usage.contains(QLatin1String("list filters]")))
        usage += QStringLiteral("list filters: [--book-id N] [--sort full|last] [--letter L] "
                                "[--search TEXT] [--group NAME|--no-group]\n");
    return usage;
}

QTextStream &out()
{
    // Created on first use and shared by every later call, so the text that all commands write
    // goes through one buffer.
    static QTextStream s(stdout);
    return s;
}

int fail(Exit code, const QString &message)
{
    // Writes out what is buffered for standard output first, so that the error follows, rather
    // than precedes, what the command had already printed when both streams go to one terminal.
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

namespace
{

// An option: its name, whether a value follows it, and what it does with that value
// (false with *error for a value it refuses). Capture-free lambdas, one table.
struct KnownOption {
    const char *name;
    bool takesValue;
    // Receives an empty value for an option without one. Some of these functions store the value
    // before checking it, so *o may hold a refused value by the time parseArgs returns false.
    bool (*apply)(const QString &value, Options *o, QString *error);
};

// A value that is not a whole number, or does not fit in qint64, leaves ok false. "0" and "-3"
// parse but are refused, so only values from 1 up pass.
bool positiveNumber(const QString &value, qint64 *number, const char *option, QString *error)
{
    bool ok = false;
    *number = value.toLongLong(&ok);
    if (ok && *number > 0)
        return true;
    *error = QStringLiteral("%1 takes a positive number").arg(QLatin1String(option));
    return false;
}

// The match is exact and case-sensitive: "JSON" is refused where "json" is allowed.
bool oneOf(const QString &value, std::initializer_list<const char *> allowed, QString *error,
           const char *message)
{
    for (const char *a : allowed) {
        if (value == QLatin1String(a))
            return true;
    }
    *error = QLatin1String(message);
    return false;
}

// Searched from the start by exact name, so each name must appear in it only once. Giving an
// option twice lets the later value overwrite the earlier one.
const KnownOption kOptions[] = {
    {"--data", true,
     [](const QString &v, Options *o, QString *) {
         o->dataDir = v;
         return true;
     }},
    {"--separator", true,
     [](const QString &v, Options *o, QString *error) {
         // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane counts
         // as two and is refused.
         if (v.size() != 1) {
             *error = QStringLiteral("--separator takes one character");
             return false;
         }
         o->separator = v.at(0);
         o->hasSeparator = true;
         return true;
     }},
    {"--book-id", true,
     [](const QString &v, Options *o, QString *error) {
         return positiveNumber(v, &o->bookId, "--book-id", error);
     }},
    {"--book", true,
     [](const QString &v, Options *o, QString *error) {
         return positiveNumber(v, &o->trashedBookId, "--book", error);
     }},
    {"--sort", true,
     [](const QString &v, Options *o, QString *error) {
         // Only "last" selects LastName; the check above leaves "full" as the only other value.
         if (!oneOf(v, {"full", "last"}, error, "--sort takes full or last"))
             return false;
         o->sortOrder = v == QLatin1String("last") ? SortOrder::LastName : SortOrder::FullName;
         return true;
     }},
    {"--letter", true,
     [](const QString &v, Options *o, QString *error) {
         // The check is made on the value after toAsciiUpper, and that value is what gets stored.
         const QString upper = toAsciiUpper(v);
         if (upper.size() != 1 ||
             !(upper == QLatin1String("#") || (upper[0] >= u'A' && upper[0] <= u'Z'))) {
             *error = QStringLiteral("--letter takes one of A-Z or #");
             return false;
         }
         o->letter = upper;
         return true;
     }},
    {"--search", true,
     [](const QString &v, Options *o, QString *) {
         o->search = v;
         return true;
     }},
    {"--format", true,
     [](const QString &v, Options *o, QString *error) {
         // The table accepts "vcard" for every command; birthdays refuses it itself.
         o->format = v;
         return oneOf(v, {"text", "json", "vcard"}, error, "--format takes text, json or vcard");
     }},
    // After a command --version names the vCard version; before one it is a flag that
    // parseArgs takes itself.
    {"--version", true,
     [](const QString &v, Options *o, QString *error) {
         // A required value here: the --version that asks for the program's version is caught in
         // parseArgs before this table is searched.
         o->version = v;
         return oneOf(v, {"2.1", "3.0", "4.0"}, error, "--version takes 2.1, 3.0 or 4.0");
     }},
    {"--layout", true,
     [](const QString &v, Options *o, QString *error) {
         if (csvLayoutFromName(v, &o->layout))
             return true;
         *error = QStringLiteral("--layout takes pennacard, google or outlook");
         return false;
     }},
    {"--map", true,
     [](const QString &v, Options *o, QString *error) {
         QString reason;
         // The parser's own reason follows "--map:" in the message.
         if (parseCsvFieldMap(v, &o->csvFields, &reason))
             return true;
         *error = QStringLiteral("--map: %1").arg(reason);
         return false;
     }},
    {"--on-existing", true,
     [](const QString &v, Options *o, QString *error) {
         if (!oneOf(v, {"update", "add", "skip"}, error, "--on-existing takes update, add or skip"))
             return false;
         // Maps "add" and "skip" to their own cases and anything else to Update, which oneOf has
         // already limited to "update".
         o->existing = v == QLatin1String("add")    ? ExistingContacts::Add
                       : v == QLatin1String("skip") ? ExistingContacts::Skip
                                                    : ExistingContacts::Update;
         return true;
     }},
    {"--encoding", true,
     [](const QString &v, Options *o, QString *error) {
         // The name is kept as Latin-1 bytes and kept even when it is refused.
         o->encoding = v.toLatin1();
         if (isKnownEncoding(o->encoding))
             return true;
         *error = QStringLiteral("unknown encoding %1").arg(v);
         return false;
     }},
    {"--group", true,
     [](const QString &v, Options *o, QString *error) {
         // The name is stored trimmed. --group and --no-group both write o->group, so whichever
         // comes last wins.
         if (v.trimmed().isEmpty()) {
             *error = QStringLiteral("--group takes a group's name");
             return false;
         }
         o->group = GroupFilter::inGroup(v.trimmed());
         return true;
     }},
    {"--no-group", false,
     [](const QString &, Options *o, QString *) {
         o->group = GroupFilter::noGroup();
         return true;
     }},
    {"--days", true,
     [](const QString &v, Options *o, QString *error) {
         bool ok = false;
         // A non-number leaves ok false. 0 means today only, and any value above 366 is refused.
         o->days = v.toInt(&ok);
         if (ok && o->days >= 0 && o->days <= 366)
             return true;
         *error = QStringLiteral("--days takes a number from 0 to 366");
         return false;
     }},
    {"--from", true,
     [](const QString &v, Options *o, QString *error) {
         // Only the ISO form is read, so another order of the parts, or a day the month does not
         // have, gives an invalid date and is refused.
         o->from = QDate::fromString(v, Qt::ISODate);
         if (o->from.isValid())
             return true;
         *error = QStringLiteral("--from takes a date as YYYY-MM-DD");
         return false;
     }},
    {"--user", true,
     [](const QString &v, Options *o, QString *) {
         o->user = v;
         return true;
     }},
};

// The options that only switch something on.
const std::pair<const char *, bool Options::*> kSwitches[] = {
    {"--all-books", &Options::allBooks},
    {"--yes", &Options::yes},
    {"--allow-http", &Options::allowHttp},
    {"--force-delete", &Options::forceDelete},
    {"--upload-all", &Options::uploadAll},
    {"--help", &Options::help},
    {"-h", &Options::help},
};

// Returns a pointer to the bool member that the switch sets, or nullptr when the name is not a
// switch, so that parseArgs can set any of them with one line.
bool Options::*findSwitch(const QString &name)
{
    for (const auto &[switchName, member] : kSwitches) {
        if (name == QLatin1String(switchName))
            return member;
    }
    return nullptr;
}

// Returns a pointer into the static table, valid for the whole run, or nullptr.
const KnownOption *findOption(const QString &name)
{
    for (const KnownOption &option : kOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

// Appends to o->positional rather than clearing it, so o should start out empty. With "list
// --search --foo", the value of --search is "--foo", because a value is always the next argument,
// whatever it starts with.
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
        // Before a command it asks for the program's version.
        if (a == QLatin1String("--version") && o->positional.isEmpty()) {
            o->showVersion = true;
            continue;
        }
        // Switches are tried before the option table. "-h" sets help just as "--help" does.
        if (bool Options::*member = findSwitch(a)) {
            o->*member = true;
            continue;
        }
        const KnownOption *option = findOption(a);
        if (!option) {
            // Only names beginning with "--" are refused. "-", as in "import-vcard -", and any
            // other word, such as "-x", becomes a positional argument.
            if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
                *error = QStringLiteral("unknown option %1").arg(a);
                return false;
            }
            o->positional.append(a);
            continue;
        }
        QString value;
        if (option->takesValue) {
            // An option with a value as the last argument is refused instead of reading past the
            // end.
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            value = args.at(++i);
        }
        // The option's error, set by its lambda, becomes parseArgs's error.
        if (!option->apply(value, o, error))
            return false;
    }
    return true;
}

// The name the list shows for a contact, which the vCard's FN and the JSON's Name carry.

#include "SyncCommands.h"

#include "SyncPasswords.h"
#include "platform/PasswordStore.h"
#include "store/ContactStore.h"
#include "sync/BookLink.h"
#include "sync/BookSync.h"
#include "sync/CardDavConnection.h"

#include <QHash>

#include <cstdio>

namespace
{

// The same statuses as the other commands: 1 bad usage or input, 2 a failure.
constexpr int kUsage = 1;
constexpr int kFailure = 2;

int failWith(int code, const QString &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "pennacard-cli: %s\n", message.toLocal8Bit().constData());
    return code;
}

// The password of the account, or false after saying why not (exit status 2: an empty
// password is as wrong as a wrong one).
bool passwordFor(const QString &account, CliPassword *password, int *status)
{
    if (findPassword(account, password) && !password->text.isEmpty())
        return true;
    *status = failWith(kFailure, QStringLiteral("no password for %1: set PENNACARD_PASSWORD, "
                                                "type it, or keep it in the keyring")
                                     .arg(account));
    return false;
}

int problemStatus(SyncProblem problem)
{
    return problem == SyncProblem::InvalidUrl || problem == SyncProblem::InsecureHttp ||
                   problem == SyncProblem::NotLinked
               ? kUsage
               : kFailure;
}

bool parseBookId(const QString &text, qint64 *id)
{
    bool ok = false;
    *id = text.toLongLong(&ok);
    return ok && *id > 0;
}

// An account as link-book and link-account are given it: the server address (credentials
// written into it, "https://ann:secret@host/", are used and then dropped from it: the
// address is printed and stored, the password never), --user, and the password.
struct CliAccount {
    CardDavAccount login;
    QString keyringAccount;
    CliPassword password;
};

// Logs in and lists the address books; a non-zero status after saying why not.
int checkAccount(const QString &command, const QString &address, const SyncCommandArgs &args,
                 CliAccount *account, ConnectionCheck *check)
{
    QUrl url = serverUrlFromInput(address);
    const QString userInUrl = url.userName();
    account->password.text = url.password();
    account->password.from = CliPassword::From::Url;
    url.setUserInfo(QString());
    account->login.url = url;
    account->login.userName = args.userName.isEmpty() ? userInUrl : args.userName;
    account->login.allowInsecureHttp = args.allowInsecureHttp;
    if (account->login.userName.isEmpty())
        return failWith(kUsage, QStringLiteral("%1 needs --user USER").arg(command));
    const SyncError refused = checkServerUrl(url, args.allowInsecureHttp);
    if (refused.failed())
        return failWith(kUsage, syncErrorText(refused));
    account->keyringAccount = PasswordStore::accountKey(url, account->login.userName);
    int status = 0;
    if (account->password.text.isEmpty() &&
        !passwordFor(account->keyringAccount, &account->password, &status))
        return status;
    account->login.password = account->password.text;
    *check = checkConnection(account->login);
    if (check->error.failed())
        return failWith(problemStatus(check->error.problem), syncErrorText(check->error));
    return 0;
}

int linkCommand(ContactStore &store, const SyncCommandArgs &args)
{
    if (args.positional.size() != 3)
        return failWith(kUsage, QStringLiteral("link-book takes a book ID and a URL "
                                               "(see pennacard-cli --help)"));
    qint64 bookId = 0;
    if (!parseBookId(args.positional.at(1), &bookId))
        return failWith(kUsage, QStringLiteral("%1 is no book ID").arg(args.positional.at(1)));
    // A new data folder gets its first book here, as with every other command.
    QVector<BookEntry> books;
    if (!store.loadBooks(&books))
        return failWith(kFailure, QStringLiteral("link-book: %1").arg(store.lastError()));
    if (!store.bookExists(bookId))
        return failWith(kUsage, QStringLiteral("no book with ID %1").arg(bookId));
    CliAccount account;
    ConnectionCheck check;
    if (const int status = checkAccount(QStringLiteral("link-book"), args.positional.at(2), args,
                                        &account, &check))
        return status;
    if (check.addressBooks.size() > 1) {
        QStringList found;
        for (const RemoteAddressBook &book : check.addressBooks)
            found.append(book.displayName.isEmpty() ? book.url.toString()
                                                    : QStringLiteral("%1 (%2)").arg(
                                                          book.url.toString(), book.displayName));
        return failWith(kUsage, QStringLiteral("the server has several address books; link one "
                                               "of them, or all with link-account: %1")
                                    .arg(found.join(QLatin1String(", "))));
    }
    BookLink link;
    link.bookId = bookId;
    link.url = check.addressBooks.first().url;
    link.userName = account.login.userName;
    link.allowInsecureHttp = account.login.allowInsecureHttp;
    QString error;
    if (!linkBook(store, link, &error))
        return failWith(kFailure, QStringLiteral("link-book: %1").arg(error));
    std::printf("Linked book %lld to %s\n", static_cast<long long>(bookId),
                link.url.toString().toLocal8Bit().constData());
    keepPassword(account.keyringAccount, account.password);
    return 0;
}

// Every address book of the account, each a linked book of its own:
// "ID<TAB>NAME<TAB>URL", with "<TAB>new" after the books made now.
int linkAccountCommand(ContactStore &store, const SyncCommandArgs &args)
{
    if (args.positional.size() != 2)
        return failWith(kUsage, QStringLiteral("link-account takes a URL (see pennacard-cli "
                                               "--help)"));
    CliAccount account;
    ConnectionCheck check;
    if (const int status = checkAccount(QStringLiteral("link-account"), args.positional.at(1), args,
                                        &account, &check))
        return status;
    QVector<AccountBook> linked;
    QString error;
    const bool ok = linkAccountBooks(store, check.addressBooks, account.login.userName,
                                     account.login.allowInsecureHttp, &linked, &error);
    // What was linked before a failure stays linked, and is said.
    for (const AccountBook &book : std::as_const(linked)) {
        QString name = book.bookName;
        name.replace(u'\t', u' ');
        std::printf("%lld\t%s\t%s%s\n", static_cast<long long>(book.bookId),
                    name.toLocal8Bit().constData(), book.url.toString().toLocal8Bit().constData(),
                    book.added ? "\tnew" : "");
    }
    if (!ok)
        return failWith(kFailure, QStringLiteral("link-account: %1").arg(error));
    keepPassword(account.keyringAccount, account.password);
    return 0;
}

int unlinkCommand(ContactStore &store, const SyncCommandArgs &args)
{
    qint64 bookId = 0;
    if (args.positional.size() != 2 || !parseBookId(args.positional.at(1), &bookId))
        return failWith(kUsage, QStringLiteral("unlink-book takes a book ID"));
    BookLink link;
    QString error;
    if (!readBookLink(store, bookId, &link, &error)) {
        if (!error.isEmpty())
            return failWith(kFailure, QStringLiteral("unlink-book: %1").arg(error));
        return failWith(kUsage, QStringLiteral("book %1 is not linked to a server").arg(bookId));
    }
    if (!unlinkBook(store, bookId, &error))
        return failWith(kFailure, QStringLiteral("unlink-book: %1").arg(error));
    return 0;
}

int syncCommand(ContactStore &store, const SyncCommandArgs &args)
{
    if (args.positional.size() != 1)
        return failWith(kUsage, QStringLiteral("sync takes no arguments but --book-id N"));
    if (args.forceDelete && args.uploadAll)
        return failWith(kUsage,
                        QStringLiteral("--force-delete and --upload-all exclude each other"));
    SyncControl control;
    if (args.forceDelete)
        control.whenSideEmptied = SyncControl::WhenSideEmptied::DeleteOnOtherSide;
    if (args.uploadAll)
        control.whenSideEmptied = SyncControl::WhenSideEmptied::SendAgain;
    QVector<BookLink> links;
    QString error;
    if (!readBookLinks(store, &links, &error))
        return failWith(kFailure, QStringLiteral("sync: %1").arg(error));
    if (args.bookId != 0) {
        QVector<BookLink> one;
        for (const BookLink &link : std::as_const(links)) {
            if (link.bookId == args.bookId)
                one.append(link);
        }
        if (one.isEmpty())
            return failWith(kUsage,
                            QStringLiteral("book %1 is not linked to a server").arg(args.bookId));
        links = one;
    }
    if (links.isEmpty())
        return failWith(kUsage, QStringLiteral("no book is linked to a server (see link-book)"));
    // The sync opens its own connection; this one must not hold the file meanwhile.
    const QString path = store.databasePath();
    store.close();
    int status = 0;
    QHash<QString, QString> passwords; // by account: asked once for its books
    for (const BookLink &link : std::as_const(links)) {
        const QString account = PasswordStore::accountKey(link.url, link.userName);
        if (!passwords.contains(account)) {
            CliPassword password;
            if (!passwordFor(account, &password, &status))
                return status;
            passwords.insert(account, password.text);
        }
        const SyncOutcome outcome = syncBook(path, link.bookId, passwords.value(account), control);
        // A sync that failed before it changed anything (a wrong password, no server)
        // has no counts to report: its one line is the error.
        const SyncCounts &c = outcome.counts;
        const bool didSomething = c.sent + c.received + c.deleted + c.conflicts > 0;
        if (!outcome.error.failed() || didSomething) {
            if (links.size() > 1)
                std::printf("Book %lld: ", static_cast<long long>(link.bookId));
            std::printf("%s\n", syncCountsText(c).toLocal8Bit().constData());
        }
        if (outcome.error.failed()) {
            QString text = syncErrorText(outcome.error);
            if (outcome.error.problem == SyncProblem::SideEmptied)
                text += QStringLiteral(" Run \"pennacard-cli sync --book-id %1 --force-delete\" to "
                                       "delete on the other side too, or \"pennacard-cli sync "
                                       "--book-id %1 --upload-all\" to bring both sides together "
                                       "again.")
                            .arg(link.bookId);
            status = failWith(problemStatus(outcome.error.problem),
                              QStringLiteral("sync of book %1: %2").arg(link.bookId).arg(text));
        }
    }
    return status;
}

} // namespace

bool isSyncCommand(const QString &command)
{
    return command == QLatin1String("link-book") || command == QLatin1String("link-account") ||
           command == QLatin1String("unlink-book") || command == QLatin1String("sync");
}

int runSyncCommand(ContactStore &store, const SyncCommandArgs &args)
{
    const QString &command = args.positional.first();
    if (command == QLatin1String("link-book"))
        return linkCommand(store, args);
    if (command == QLatin1String("link-account"))
        return linkAccountCommand(store, args);
    if (command == QLatin1String("unlink-book"))
        return unlinkCommand(store, args);
    return syncCommand(store, args);
}

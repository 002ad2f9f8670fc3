#include "SyncCommands.h"

#include "store/ContactStore.h"
#include "sync/BookLink.h"
#include "sync/BookSync.h"
#include "sync/CardDavConnection.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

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

// PENNACARD_PASSWORD, else the first line of standard input (without echo on a terminal).
bool readPassword(QString *password)
{
    const QByteArray fromEnvironment = qgetenv("PENNACARD_PASSWORD");
    if (!fromEnvironment.isEmpty()) {
        *password = QString::fromLocal8Bit(fromEnvironment);
        return true;
    }
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    return read;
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

int linkCommand(ContactStore &store, const SyncCommandArgs &args)
{
    if (args.positional.size() != 3)
        return failWith(kUsage, QStringLiteral("link-book takes a book ID and a URL "
                                               "(see pennacard-cli --help)"));
    qint64 bookId = 0;
    if (!parseBookId(args.positional.at(1), &bookId))
        return failWith(kUsage, QStringLiteral("%1 is no book ID").arg(args.positional.at(1)));
    // Credentials written into the URL ("https://ann:secret@host/") are used for this
    // link and then dropped from it: the URL is printed and stored, the password never.
    QUrl url = QUrl::fromUserInput(args.positional.at(2));
    const QString userInUrl = url.userName();
    const QString passwordInUrl = url.password();
    url.setUserInfo(QString());
    const QString userName = args.userName.isEmpty() ? userInUrl : args.userName;
    if (userName.isEmpty())
        return failWith(kUsage, QStringLiteral("link-book needs --user USER"));
    // A new data folder gets its first book here, as with every other command.
    QVector<BookEntry> books;
    if (!store.loadBooks(&books))
        return failWith(kFailure, QStringLiteral("link-book: %1").arg(store.lastError()));
    if (!store.bookExists(bookId))
        return failWith(kUsage, QStringLiteral("no book with ID %1").arg(bookId));
    CardDavAccount account;
    account.url = url;
    account.userName = userName;
    account.allowInsecureHttp = args.allowInsecureHttp;
    const SyncError refused = checkServerUrl(account.url, account.allowInsecureHttp);
    if (refused.failed())
        return failWith(kUsage, syncErrorText(refused));
    account.password = passwordInUrl;
    if (account.password.isEmpty() && !readPassword(&account.password))
        return failWith(kUsage, QStringLiteral("no password: set PENNACARD_PASSWORD or give it "
                                               "on standard input"));
    const ConnectionCheck check = checkConnection(account);
    if (check.error.failed())
        return failWith(problemStatus(check.error.problem), syncErrorText(check.error));
    if (check.addressBooks.size() > 1) {
        QStringList found;
        for (const RemoteAddressBook &book : check.addressBooks)
            found.append(book.displayName.isEmpty() ? book.url.toString()
                                                    : QStringLiteral("%1 (%2)").arg(
                                                          book.url.toString(), book.displayName));
        return failWith(kUsage, QStringLiteral("the server has several address books; link one "
                                               "of them: %1")
                                    .arg(found.join(QLatin1String(", "))));
    }
    BookLink link;
    link.bookId = bookId;
    link.url = check.addressBooks.first().url;
    link.userName = account.userName;
    link.allowInsecureHttp = account.allowInsecureHttp;
    QString error;
    if (!linkBook(store, link, &error))
        return failWith(kFailure, QStringLiteral("link-book: %1").arg(error));
    std::printf("Linked book %lld to %s\n", static_cast<long long>(bookId),
                link.url.toString().toLocal8Bit().constData());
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
    QString password;
    if (!readPassword(&password))
        return failWith(kUsage, QStringLiteral("no password: set PENNACARD_PASSWORD or give it "
                                               "on standard input"));
    // The sync opens its own connection; this one must not hold the file meanwhile.
    const QString path = store.databasePath();
    store.close();
    int status = 0;
    for (const BookLink &link : std::as_const(links)) {
        const SyncOutcome outcome = syncBook(path, link.bookId, password, control);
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
    return command == QLatin1String("link-book") || command == QLatin1String("unlink-book") ||
           command == QLatin1String("sync");
}

int runSyncCommand(ContactStore &store, const SyncCommandArgs &args)
{
    const QString &command = args.positional.first();
    if (command == QLatin1String("link-book"))
        return linkCommand(store, args);
    if (command == QLatin1String("unlink-book"))
        return unlinkCommand(store, args);
    return syncCommand(store, args);
}

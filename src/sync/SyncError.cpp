/*
 * Turns sync outcomes into the sentences shown to the user: a text for each SyncProblem, that text
 * joined with an error's detail, and a summary of one run's counts.
 */
#include "sync/SyncError.h"

#include "sync/BookSync.h"

QString syncProblemText(SyncProblem problem)
{
    switch (problem) {
    // None has empty text, so an error with no problem and no detail also gives empty text.
    case SyncProblem::None:
        return QString();
    case SyncProblem::InvalidUrl:
        return QStringLiteral("The server address is not an http:// or https:// address.");
    case SyncProblem::InsecureHttp:
        return QStringLiteral("The password would travel unencrypted over http://; use "
                              "https:// or allow http:// explicitly.");
    case SyncProblem::HostNotFound:
        return QStringLiteral("The server was not found.");
    case SyncProblem::ConnectionRefused:
        return QStringLiteral("The server refused the connection.");
    case SyncProblem::Certificate:
        return QStringLiteral("The server's certificate is not trusted.");
    case SyncProblem::WrongCredentials:
        return QStringLiteral("The user name or password is wrong.");
    case SyncProblem::Forbidden:
        return QStringLiteral("The server does not allow this user to use the address book.");
    case SyncProblem::NotAnAddressBook:
        return QStringLiteral("No CardDAV address book was found at this address.");
    case SyncProblem::Timeout:
        return QStringLiteral("The server stopped answering.");
    case SyncProblem::ServerError:
        return QStringLiteral("The server gave an unexpected answer.");
    case SyncProblem::NetworkError:
        return QStringLiteral("The network failed.");
    case SyncProblem::NotLinked:
        return QStringLiteral("The address book is not connected to a server.");
    case SyncProblem::BookDeleted:
        return QStringLiteral("The address book was deleted.");
    case SyncProblem::StoreError:
        return QStringLiteral("The address book could not be read or written.");
    case SyncProblem::Cancelled:
        return QStringLiteral("The sync was stopped.");
    case SyncProblem::SideEmptied:
        return QStringLiteral("One side is empty since the last sync; nothing was deleted.");
    }
    // A value outside the listed cases falls through the switch and also gives empty text.
    return QString();
}

QString syncErrorText(const SyncError &error)
{
    const QString text = syncProblemText(error.problem);
    if (error.detail.isEmpty())
        return text;
    // Example: Timeout with the detail "no data for 30 s" gives "The server stopped answering. (no
    // data for 30 s)".
    return QStringLiteral("%1 (%2)").arg(text, error.detail);
}

QString syncCountsText(const SyncCounts &counts)
{
    // Example: counts of 3 sent, 1 received, 0 deleted and 2 conflicts give "Sent 3, received 1,
    // deleted 0, conflicts 2".
    return QStringLiteral("Sent %1, received %2, deleted %3, conflicts %4")
        .arg(counts.sent)
        .arg(counts.received)
        .arg(counts.deleted)
        .arg(counts.conflicts);
}

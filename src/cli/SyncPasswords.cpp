#include "SyncPasswords.h"

#include "platform/PasswordStore.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{

// The first line of standard input, without echo on a terminal.
bool readTypedPassword(const QString &account, QString *password)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password of %s: ", account.toLocal8Bit().constData());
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

KeyringPasswordStore &keyring()
{
    static KeyringPasswordStore store;
    return store;
}

} // namespace

bool findPassword(const QString &account, CliPassword *password)
{
    const QByteArray fromEnvironment = qgetenv("PENNACARD_PASSWORD");
    if (!fromEnvironment.isEmpty()) {
        password->text = QString::fromLocal8Bit(fromEnvironment);
        password->from = CliPassword::From::Environment;
        return true;
    }
    const PasswordStore::Result kept = keyring().readPasswordAndWait(account);
    if (kept.status == PasswordStore::Status::Ok && !kept.password.isEmpty()) {
        password->text = kept.password;
        password->from = CliPassword::From::Keyring;
        return true;
    }
    password->from = CliPassword::From::Typed;
    return readTypedPassword(account, &password->text);
}

void keepPassword(const QString &account, const CliPassword &password)
{
    if (password.from == CliPassword::From::Environment ||
        password.from == CliPassword::From::Keyring || password.text.isEmpty())
        return;
    const PasswordStore::Result kept = keyring().writePasswordAndWait(account, password.text);
    std::fflush(stdout);
    switch (kept.status) {
    case PasswordStore::Status::Ok:
    case PasswordStore::Status::NotFound:
        return;
    case PasswordStore::Status::NoKeyring:
        std::fprintf(stderr,
                     "pennacard-cli: No keyring is available on this desktop, so the password of "
                     "%s was not kept; set PENNACARD_PASSWORD for the next syncs.\n",
                     account.toLocal8Bit().constData());
        return;
    case PasswordStore::Status::Failed:
        std::fprintf(stderr,
                     "pennacard-cli: the password of %s could not be kept in the "
                     "keyring: %s\n",
                     account.toLocal8Bit().constData(), kept.reason.toLocal8Bit().constData());
        return;
    }
}

#pragma once
// Where the command line's sync commands find the password of a server account, and
// where they keep one: the keyring entry the window uses too.
#include <QString>

struct CliPassword {
    enum class From { Environment, Keyring, Url, Typed };
    QString text;
    From from = From::Typed;
};

// PENNACARD_PASSWORD when it is set (a script's own choice); else the keyring's entry
// of the account; else typed at a prompt without echo on a terminal, or the first line
// of standard input. False when none could be read.
bool findPassword(const QString &account, CliPassword *password);
// Keeps a password given in a URL or typed in the keyring, for the next commands and
// the window; one from the environment or the keyring stays where it is. Says on
// standard error when no keyring keeps it.
void keepPassword(const QString &account, const CliPassword &password);

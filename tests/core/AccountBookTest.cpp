// What a person types as a server address, and the names the books of an account get.
#include "sync/BookLink.h"
#include "sync/CardDavConnection.h"

#include <gtest/gtest.h>

TEST(AccountBookTest, AServerAddressWithoutSchemeMeansHttps)
{
    const struct {
        const char *typed;
        const char *url;
    } cases[] = {
        {"dav.example.org", "https://dav.example.org"},
        {"  dav.example.org/dav/ann/ ", "https://dav.example.org/dav/ann/"},
        {"dav.example.org:8443/dav/", "https://dav.example.org:8443/dav/"},
        {"ann:secret@dav.example.org/dav/", "https://ann:secret@dav.example.org/dav/"},
        {"http://127.0.0.1:5232/alice/", "http://127.0.0.1:5232/alice/"},
        {"HTTPS://Dav.Example.org/", "https://dav.example.org/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(serverUrlFromInput(QString::fromUtf8(c.typed)).toString().toStdString(), c.url);
    }
}

TEST(AccountBookTest, EachAddressBookGetsItsServerNameTellingApartTakenOnes)
{
    const auto book = [](const char *url, const char *name) {
        return RemoteAddressBook{QUrl(QString::fromUtf8(url)), QString::fromUtf8(name)};
    };
    const QStringList taken = {QStringLiteral("My Address Book"), QStringLiteral("Work"),
                               QStringLiteral("Work (2)")};
    const struct {
        const char *case_;
        RemoteAddressBook book;
        const char *name;
    } cases[] = {
        {"the server's name", book("https://h/dav/a/family/", "Family"), "Family"},
        {"a taken name", book("https://h/dav/a/office/", "Work"), "Work (3)"},
        {"no name: the last part of the address", book("https://h/dav/a/club%20a/", ""), "club a"},
        {"blanks around", book("https://h/dav/a/x/", "  Friends "), "Friends"},
        {"a tab inside", book("https://h/dav/a/x/", "Old\tFriends"), "Old Friends"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.case_);
        EXPECT_EQ(accountBookName(c.book, taken).toStdString(), c.name);
    }
}

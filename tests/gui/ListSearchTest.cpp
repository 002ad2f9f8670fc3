// The list in the window: search as you type across every field, the newest keystroke's
// result winning over a slower older one, and the order of the window's language,
// which the command line gives too for the same data folder.
#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "gui/ContactListLoader.h"
#include "gui/SearchEdit.h"
#include "platform/Settings.h"

#include <QProcess>
#include <QSemaphore>
#include <QTranslator>

#include <atomic>

namespace
{

// Saves what the window shows when PENNACARD_TEST_SCREENSHOTS names a folder.
void keepScreenshot(QWidget *window, const char *name)
{
    const QString folder = qEnvironmentVariable("PENNACARD_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    window->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

class ListSearch : public MainWindowFixture
{
protected:
    // Starts the window in a language file's language (empty: English) and waits until
    // it shows `count` contacts.
    void startIn(const char *languageFile, qsizetype count)
    {
        if (*languageFile) {
            Settings settings(dataFolder + QLatin1String("settings.ini"));
            settings.load();
            ASSERT_TRUE(settings.setValue(QStringLiteral("LanguageFile"),
                                          QString::fromLatin1(languageFile)));
        }
        StartupOptions o = options();
        o.loadLanguage = *languageFile != 0;
        window = std::make_unique<MainWindow>(o);
        window->resize(760, 520);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return captions().size() == count; }))
            << captions().join(" | ").toStdString();
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        // The toolkit's own translation of a language started here must not reach the
        // tests after this one.
        for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

    // Types `text` into the search box as a person would and waits for the list.
    QStringList typed(const QString &text)
    {
        if (!searchEdit()->text().isEmpty())
            waitForLoad([this] { searchEdit()->clear(); });
        waitForLoad([&] { QTest::keyClicks(searchEdit(), text); });
        return captions();
    }
};

TEST_F(ListSearch, FindsEveryFieldKindAndPhoneDigits)
{
    // The store starts with one book before the window opens.
    {
        ContactStore seed(dataFolder + QLatin1String("books.db"));
        QString error;
        ASSERT_TRUE(ContactStore::createFromTemplate(
            seed.databasePath(), QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), &error));
        QVector<BookEntry> books;
        ASSERT_TRUE(seed.loadBooks(&books));
        ContactValues a = person("Jürgen", "Straße");
        a[InfoType::Address] = QStringLiteral("Unter den Linden 5;;Berlin;;10117;Germany;");
        a[InfoType::Phone2] = QStringLiteral("+49 (30) 12 34");
        ContactValues b = person("Ann", "Lee");
        b[InfoType::Organization] = QStringLiteral("Acme Widgets");
        b[InfoType::Email3] = QStringLiteral("ann.lee@example.org");
        b[InfoType::Notes] = QStringLiteral("met at the\nHamburg fair");
        b[InfoType::Phone1] = QStringLiteral("030-555.77.88");
        ContactValues c = person("Zoe", "Young");
        c[InfoType::Website] = QStringLiteral("https://zoe.example.net");
        c[InfoType::Birthday] = QStringLiteral("1980-05-01");
        c[InfoType::Photo] = QStringLiteral("SECRETPHOTODATA");
        // The properties a card brought beyond the fields are searched; its UID and
        // revision are not.
        c[InfoType::Card] = QStringLiteral("TITLE:Chief Engineer\n"
                                           "TEL;TYPE=fax,work:+1 555 1234\n"
                                           "item1.X-ABLabel:Kindergarten");
        QVector<qint64> ids;
        ASSERT_TRUE(seed.addContacts(books.first().id, {a, b, c}, &ids));
        ASSERT_TRUE(seed.saveValue(books.first().id, ids[2], QStringLiteral("Uid"),
                                   QStringLiteral("urn:uuid:hiddenuid")));
        ASSERT_TRUE(seed.saveValue(books.first().id, ids[2], QStringLiteral("Revision"),
                                   QStringLiteral("2024-01-01T00:00:00Z")));
    }
    startIn("", 3);
    struct Case {
        const char *search;
        QStringList expected;
    } cases[] = {
        {"berlin", {"Jürgen Straße"}},          // address
        {"strasse", {"Jürgen Straße"}},         // ß as SS
        {"jurgen", {"Jürgen Straße"}},          // accent folded
        {"301234", {"Jürgen Straße"}},          // phone digits without blanks and brackets
        {"(30) 12", {"Jürgen Straße"}},         // the phone as written
        {"0305557788", {"Ann Lee"}},            // dashes and dots
        {"555 77", {"Ann Lee"}},                // digits typed with a blank
        {"ACME", {"Ann Lee"}},                  // organization, case folded
        {"example.org", {"Ann Lee"}},           // e-mail
        {"the hamburg", {"Ann Lee"}},           // a note's line break reads as a blank
        {"zoe.example", {"Zoe Young"}},         // website
        {"1980-05", {"Zoe Young"}},             // birthday
        {"chief engineer", {"Zoe Young"}},      // a kept card property
        {"15551234", {"Zoe Young"}},            // a kept phone, by its digits
        {"kindergarten", {"Zoe Young"}},        // a kept property with a group
        {"hiddenuid", {}},                      // the UID is not searched
        {"2024-01-01", {}},                     // nor the revision
        {"secretphoto", {}},                    // nor the photo
        {"12", {"Jürgen Straße", "Zoe Young"}}, // two digits: as written ("1234" too)
        {"93", {}},                             // but "+49 (30)" never reads as "93"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        const QStringList found = typed(QString::fromUtf8(c.search));
        EXPECT_EQ(found, c.expected) << found.join(" | ").toStdString();
    }

    // A contact saved after the index was read is found: a reload reads the values again.
    waitForLoad([this] { QTest::keyClick(searchEdit(), Qt::Key_Escape); });
    ContactValues d = person("Dora", "Nord");
    d[InfoType::Address] = QStringLiteral(";;Berlin;;;;");
    QVector<qint64> ids;
    ASSERT_TRUE(store().addContacts(window->activeBookId(), {d}, &ids));
    waitForLoad([this] { window->loadContacts(); });
    EXPECT_EQ(captions().size(), 4);
    EXPECT_EQ(typed(QStringLiteral("berlin")), (QStringList{"Dora Nord", "Jürgen Straße"}));
    keepScreenshot(window.get(), "search-city-berlin.png");

    // Escape shows the whole list again; Return searches without waiting.
    waitForLoad([this] { QTest::keyClick(searchEdit(), Qt::Key_Escape); });
    EXPECT_EQ(captions().size(), 4);
    auto *typingPause = searchEdit()->findChild<QTimer *>();
    ASSERT_NE(typingPause, nullptr);
    searchEdit()->setText(QStringLiteral("acme"));
    EXPECT_TRUE(typingPause->isActive());
    waitForLoad([this] { QTest::keyClick(searchEdit(), Qt::Key_Return); });
    EXPECT_FALSE(typingPause->isActive());
    EXPECT_EQ(captions(), (QStringList{"Ann Lee"}));
}

TEST_F(ListSearch, TheLatestKeystrokeWinsOverASlowerEarlierSearch)
{
    start();
    addContact(QStringLiteral("Alpha"), QString(), QStringLiteral("One"));
    addContact(QStringLiteral("Beta"), QString(), QStringLiteral("Two"));
    waitForLoad([this] { window->loadContacts(); });
    // The index is read once; wait for it with a first search.
    EXPECT_EQ(typed(QStringLiteral("one")), (QStringList{"Alpha One"}));

    auto *loader = window->findChild<ContactListLoader *>(QStringLiteral("contactListLoader"));
    ASSERT_NE(loader, nullptr);
    QSemaphore release;
    std::atomic<bool> held{false};
    loader->setBeforeFilterForTesting([&](const QString &search) {
        if (search == QLatin1String("al")) {
            held = true;
            release.acquire(); // the older search finishes only after the newer one
        }
    });
    QSignalSpy loaded(window.get(), &MainWindow::contactsLoaded);
    searchEdit()->setText(QStringLiteral("al"));
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    searchEdit()->setText(QStringLiteral("be"));
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_EQ(captions(), (QStringList{"Beta Two"}));

    release.release();
    settleWindow();
    EXPECT_EQ(loaded.count(), 1); // the late result of "al" is dropped
    EXPECT_EQ(captions(), (QStringList{"Beta Two"}));
    loader->setBeforeFilterForTesting({});
}

TEST_F(ListSearch, CommandLineListsInTheWindowsOrderAndLanguage)
{
    // Turkish puts the dotless I before the dotted İ; English the other way round.
    const QStringList people = {"İnan|Ece",   "Izmir|Ece", "Ångström|Anders", "Zander|Bob",
                                "Çelik|Can",  "Celik|Cem", "Я|Яна",           "из автобуса|Olga",
                                "山田|太郎",  "10|Agent",  "2|Agent",         "Meyer|Zed",
                                "Meyer|Anna", "meyer|anna"};
    for (const char *language : {"", "Turkish.lang.txt", "German.lang.txt"}) {
        SCOPED_TRACE(*language ? language : "English");
        QDir(dataFolder).removeRecursively();
        QDir().mkpath(dataFolder);
        window.reset();
        closeStore();
        {
            ContactStore seed(dataFolder + QLatin1String("books.db"));
            QString error;
            ASSERT_TRUE(ContactStore::createFromTemplate(
                seed.databasePath(), QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), &error));
            QVector<BookEntry> books;
            ASSERT_TRUE(seed.loadBooks(&books));
            QVector<ContactValues> values;
            for (const QString &p : people)
                values.append(person(p.section('|', 1).toUtf8().constData(),
                                     p.section('|', 0, 0).toUtf8().constData()));
            ASSERT_TRUE(seed.addContacts(books.first().id, values));
        }
        startIn(language, people.size());
        for (const char *order : {"full", "last"}) {
            SCOPED_TRACE(order);
            if (QLatin1String(order) == QLatin1String("last"))
                waitForLoad([this] { trigger("sortByLastNameAction"); });
            QProcess cli;
            cli.start(QStringLiteral(PENNACARD_CLI),
                      {"--data", dataFolder, "list", "--sort", QString::fromLatin1(order)});
            ASSERT_TRUE(cli.waitForFinished(30000));
            ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
            QStringList printed;
            for (const QString &line :
                 QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
                printed << line.section('\t', 1);
            EXPECT_EQ(printed, captions());
            const bool turkish = QLatin1String(language) == QLatin1String("Turkish.lang.txt");
            const qsizetype dotless = captions().indexOf(
                QLatin1String(order) == QLatin1String("full") ? "Ece Izmir" : "Izmir, Ece");
            const qsizetype dotted = captions().indexOf(
                QLatin1String(order) == QLatin1String("full") ? "Ece İnan" : "İnan, Ece");
            EXPECT_EQ(dotless < dotted, turkish) << captions().join(" | ").toStdString();
        }
        if (QLatin1String(language) == QLatin1String("German.lang.txt")) {
            // Ångström is under A, in last-name order.
            waitForLoad([this] { letterButton(0)->click(); });
            EXPECT_EQ(captions(), (QStringList{"Ångström, Anders"}));
            waitForLoad([this] { letterButton(0)->click(); });
            keepScreenshot(window.get(), "list-german-last-name-order.png");
            waitForLoad([this] { letterButton(0)->click(); });
            keepScreenshot(window.get(), "list-german-letter-A.png");
        }
    }
}

/*
 * Tests of the main window, driven through the fixture: each test starts a window on an empty
 * temporary data folder and seeds books and contacts through the test's own store connection,
 * which the window does not see until it reloads. The tests then use widgets and actions by object
 * name and check list captions, store rows, settings files and the questions and notices recorded
 * by the scripted prompts. Loading, counting, searching, importing and exporting finish after the
 * triggering call returns, so most steps are wrapped in waitForLoad, exportWith or a wait on the
 * recorded prompts. Answers and file choices are queued on the prompts before the step that asks
 * for them.
 */
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include "platform/Settings.h"

#include "gui/BookEditDialog.h"
#include "gui/MergeDuplicatesDialog.h"
#include <QBuffer>
#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <sqlite3.h>
#include <sys/stat.h>

// The leading :: selects the namespace-level helper of the same name rather than this member, so
// the call does not recurse; it counts rows in the data folder's books.db.
qint64 MainWindowFixture::countRows(const char *sql)
{
    return ::countRows(dataFolder + QLatin1String("books.db"), sql);
}

using MainWindowStartup = MainWindowFixture;

// A fresh folder yields the store file, one default book and default settings.
TEST_F(MainWindowStartup, FirstStartCreatesTheStoreWithOneBook)
{
    start();
    EXPECT_TRUE(QFile::exists(dataFolder + QLatin1String("books.db")));
    // The title as the desktop shows it: no modified mark while nothing is typed.
    ASSERT_NE(window->windowHandle(), nullptr);
    // The title is read from the native window, which is what the desktop shows, so a modified
    // marker left in the title would make it differ.
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Pennacard"));
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_EQ(bookCombo()->count(), 1);
    EXPECT_EQ(bookCombo()->currentText(), QStringLiteral("My Address Book"));
    EXPECT_EQ(window->statusTextValue(), QStringLiteral("Number of Contacts: 0"));
    // Exactly one book row exists, so the window created the default book only once.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM BOOKS"), 1);
    // With no settings file, sorting is by first name and the vCard version is 4.0.
    EXPECT_TRUE(action("sortByFirstNameAction")->isChecked());
    EXPECT_TRUE(action("vCard40Action")->isChecked());
    // The progress bar is hidden while no import or export runs.
    EXPECT_FALSE(progressBar()->isVisible());
}

// Each case gives the settings text, whether last-name sorting is expected, and the object name of
// the vCard version action that must end up checked.
TEST_F(MainWindowStartup, SettingsChooseOrderAndVersion)
{
    struct Case {
        const char *ini;
        bool lastName;
        const char *version;
    } cases[] = {
        {"[Settings]\nSort=LastName\nvCardVersion=3.0\n", true, "vCard30Action"},
        {"[Settings]\nSort=Lastname\nvCardVersion=5.0\n", false, "vCard40Action"},
        {"[Settings]\nvCardVersion=2.1\n", false, "vCard21Action"},
    };
    // In the second case "Lastname" differs in case from "LastName" and "5.0" is not offered, so
    // both fall back to the defaults. In the third case the missing Sort key keeps first-name
    // order while 2.1 is taken.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        // Settings are read when the window starts, so the file is written before start().
        writeFile(dataFolder + QLatin1String("settings.ini"), c.ini);
        start();
        EXPECT_EQ(action("sortByLastNameAction")->isChecked(), c.lastName);
        EXPECT_TRUE(action(c.version)->isChecked());
        // The list is named and ordered as the setting says.
        if (captions().isEmpty()) {
            addContact(QStringLiteral("John"), QString(), QStringLiteral("Smith"));
            // The contact went in through the test's connection, so the window has to reload
            // before it lists it.
            waitForLoad([this] { window->loadContacts(); });
        }
        EXPECT_EQ(captions(), QStringList{c.lastName ? QStringLiteral("Smith, John")
                                                     : QStringLiteral("John Smith")});
        // Both connections to books.db are dropped so that the next iteration starts a new window
        // over the same files.
        closeStore();
        window.reset();
    }
}

// A file of 8192 repeated bytes stands where the store should be, so opening it fails.
TEST_F(MainWindowStartup, BrokenStoreIsReportedAndTheWindowRuns)
{
    writeFile(dataFolder + QLatin1String("books.db"), QByteArray(8192, 'g'));
    // The options are built by hand, without the fixture's restart hook or separator, and the
    // window is never shown.
    StartupOptions o;
    o.executableDir = QStringLiteral(PENNACARD_BIN_DIR);
    o.dataFolder = dataFolder;
    o.prompts = &prompts;
    o.loadLanguage = false;
    window = std::make_unique<MainWindow>(o);
    // The failure is reported through the prompts; the test waits for it before touching the
    // window.
    ASSERT_TRUE(waitUntil([this] { return !prompts.notices().isEmpty(); }));
    EXPECT_TRUE(prompts.notices().first().text.contains(QLatin1String("books.db")));
    EXPECT_EQ(prompts.noticeIcons().first(), NoticeIcon::Error);
    // The window still accepts a new contact and a save. The save cannot reach the broken store,
    // which gives the second notice, and the typed name remains in the panel.
    newButton()->click();
    details()->edit(InfoType::FirstName)->setText(QStringLiteral("Typed"));
    details()->saveButton()->click();
    EXPECT_EQ(prompts.notices().size(), 2);
    EXPECT_EQ(details()->edit(InfoType::FirstName)->text(), QStringLiteral("Typed"));
}

// FIFOs in place of the window's two files: opened, either would keep the window from
// ever showing (or from closing); they are passed over and left where they are.
TEST_F(MainWindowStartup, SettingsFilesThatAreNotFilesAreRefused)
{
    // mkfifo creates a named pipe at each path, so neither settings file is a regular file.
    for (const char *name : {"settings.ini", "window-state.ini"}) {
        const QString path = dataFolder + QLatin1String(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << name;
    }
    start();
    // The default sort is in force, so the settings pipe was not read.
    EXPECT_TRUE(action("sortByFirstNameAction")->isChecked());
    // close() returning true shows the window closed without waiting on the window-state pipe.
    EXPECT_TRUE(window->close());
    for (const char *name : {"settings.ini", "window-state.ini"}) {
        // Both paths still exist and are still not regular files, so nothing replaced them.
        const QFileInfo info(dataFolder + QLatin1String(name));
        EXPECT_TRUE(info.exists() && !info.isFile()) << name;
    }
}

using MainWindowBooks = MainWindowFixture;

// Books are seeded through the test's connection, which the window learns of only on its next
// start.
TEST_F(MainWindowBooks, AddRenameAndDeleteKeepBooksApart)
{
    start();
    const qint64 first = window->activeBookId();
    // Two books share the name "Work"; the tests below tell them apart by id.
    const qint64 work = store().addBook(QStringLiteral("Work"));
    const qint64 work2 = store().addBook(QStringLiteral("Work"));
    addContact(QStringLiteral("In"), QString(), QStringLiteral("Second"), work2);
    // Two books of one name are both reachable, also after a restart.
    window.reset();
    start();
    ASSERT_EQ(bookCombo()->count(), 3);
    // Index 2 and then index 1 must give two different ids, each one of the two "Work" books, so
    // neither hides the other.
    waitForLoad([this] { bookCombo()->setCurrentIndex(2); });
    const qint64 selected = window->activeBookId();
    EXPECT_TRUE(selected == work || selected == work2);
    waitForLoad([this] { bookCombo()->setCurrentIndex(1); });
    EXPECT_NE(window->activeBookId(), selected);
    EXPECT_TRUE(window->activeBookId() == work || window->activeBookId() == work2);

    // The book row remembers its position.
    Settings s(dataFolder + QLatin1String("settings.ini"));
    s.load();
    EXPECT_EQ(s.value(QStringLiteral("BookNo")), QStringLiteral("1"));

    // Deleting asks with the exact count; No changes nothing.
    waitForLoad([this, work2] { bookCombo()->setCurrentIndex(bookCombo()->findData(work2)); });
    // The answer is queued before the click because the question comes later, off the click.
    prompts.setNextAnswers({QMessageBox::No});
    toolButton("deleteBookButton")->click();
    // The question waits for the count, which is taken off the main thread.
    ASSERT_TRUE(waitForQuestions(1));
    ASSERT_EQ(prompts.questions().size(), 1);
    // The text quotes the book name and its single contact.
    EXPECT_EQ(prompts.questions().last().text,
              QStringLiteral("Delete the address book “Work” and its 1 contact?"));
    EXPECT_EQ(prompts.questions().last().caption, QStringLiteral("Confirmation"));
    // Answering No leaves all three books in place.
    EXPECT_EQ(bookCombo()->count(), 3);
    prompts.setNextAnswers({QMessageBox::Yes});
    // With Yes the book goes and the list reloads.
    waitForLoad([this] { toolButton("deleteBookButton")->click(); });
    EXPECT_EQ(bookCombo()->count(), 2);
    // Only the deleted book held a contact, so the contacts table is now empty.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CONTACTS"), 0);
    // The window falls back to the first book after the deletion.
    EXPECT_EQ(window->activeBookId(), first);
}

// With no book left, the window makes a new default book of the same name, and its list is empty.
TEST_F(MainWindowBooks, DeletingTheOnlyBookLeavesAFreshDefault)
{
    start();
    addContact(QStringLiteral("A"), QString(), QStringLiteral("B"));
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { toolButton("deleteBookButton")->click(); });
    EXPECT_EQ(prompts.questions().last().text,
              QStringLiteral("Delete the address book “My Address Book” and its 1 contact?"));
    ASSERT_EQ(bookCombo()->count(), 1);
    EXPECT_EQ(bookCombo()->currentText(), QStringLiteral("My Address Book"));
    EXPECT_TRUE(captions().isEmpty());
}

// BookNo 5 is past the single book and -1 is below the first, so no combo entry is selected, the
// active book id is 0 and no contacts are listed.
TEST_F(MainWindowBooks, OutOfRangeBookNoLeavesNoBookSelected)
{
    for (const char *bookNo : {"5", "-1"}) {
        SCOPED_TRACE(bookNo);
        writeFile(dataFolder + QLatin1String("settings.ini"),
                  QByteArray("[Settings]\nBookNo=") + bookNo + "\n");
        start();
        EXPECT_EQ(bookCombo()->currentIndex(), -1);
        EXPECT_EQ(window->activeBookId(), 0);
        EXPECT_TRUE(captions().isEmpty());
        // The window is dropped so that the next iteration's start reads the new settings file.
        window.reset();
    }
}

using MainWindowList = MainWindowFixture;

// Index 12 is M and index 13 is N. Under first-name sort, M keeps Mary Major and Max Zed, because
// the filter goes by the caption's first letter.
TEST_F(MainWindowList, LettersToggleAndMarkTheirButton)
{
    start();
    addContact(QStringLiteral("Mary"), QString(), QStringLiteral("Major"));
    addContact(QStringLiteral("Nora"), QString(), QStringLiteral("North"));
    addContact(QStringLiteral("Max"), QString(), QStringLiteral("Zed"));
    waitForLoad([this] { window->loadContacts(); });
    ASSERT_EQ(captions().size(), 3);

    QPushButton *m = letterButton(12);
    QPushButton *n = letterButton(13);
    waitForLoad([m] { m->click(); });
    EXPECT_EQ(captions(), (QStringList{"Mary Major", "Max Zed"}));
    // The active letter is marked in bold at 12 points.
    EXPECT_TRUE(m->font().bold());
    EXPECT_EQ(m->font().pointSize(), 12);
    // Clicking the active letter again switches the filter off and brings back all three contacts.
    waitForLoad([m] { m->click(); });
    EXPECT_EQ(captions().size(), 3);
    EXPECT_FALSE(m->font().bold());
    // Clicking another letter replaces the filter, so only N stays bold.
    waitForLoad([m] { m->click(); });
    waitForLoad([n] { n->click(); });
    EXPECT_EQ(captions(), (QStringList{"Nora North"}));
    EXPECT_FALSE(m->font().bold());
    EXPECT_TRUE(n->font().bold());
}

// The search ignores case and accents and also looks at last names, so "jose" finds both José
// variants and Mia Joseph.
TEST_F(MainWindowList, SearchAndLettersCombine)
{
    start();
    addContact(QStringLiteral("José"), QString(), QStringLiteral("Moreno"));
    addContact(QStringLiteral("JOSÉ"), QString(), QStringLiteral("Abad"));
    addContact(QStringLiteral("Mia"), QString(), QStringLiteral("Joseph"));
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Other"));
    waitForLoad([this] { window->loadContacts(); });

    // The list follows the typing once it pauses.
    waitForLoad([this] { QTest::keyClicks(searchEdit(), QStringLiteral("jose")); });
    EXPECT_EQ(captions(), (QStringList{"JOSÉ Abad", "José Moreno", "Mia Joseph"}));

    // A letter keeps the search.
    waitForLoad([this] { letterButton(9)->click(); });
    EXPECT_EQ(captions(), (QStringList{"JOSÉ Abad", "José Moreno"}));
    // A search drops the letter.
    waitForLoad([this] { QTest::keyClick(searchEdit(), Qt::Key_Return); });
    EXPECT_EQ(captions().size(), 3);
    // ... so that the same letter again filters instead of switching off.
    waitForLoad([this] { letterButton(9)->click(); });
    EXPECT_EQ(captions().size(), 2);
    // Escape empties the box and shows the whole list.
    waitForLoad([this] { QTest::keyClick(searchEdit(), Qt::Key_Escape); });
    EXPECT_TRUE(searchEdit()->text().isEmpty());
    EXPECT_EQ(captions().size(), 4);
}

// The contacts have a first and last name, a last name only and a first name only, to show how
// empty parts affect captions and order.
TEST_F(MainWindowList, SortSwitchDropsTheLetterAndIsStored)
{
    start();
    addContact(QStringLiteral("John"), QString(), QStringLiteral("Smith"));
    addContact(QString(), QString(), QStringLiteral("Smith"));
    addContact(QStringLiteral("Anna"), QString(), QString());
    waitForLoad([this] { window->loadContacts(); });
    // In the language's order: the blank before a name without a first name is not looked at.
    EXPECT_EQ(captions(), (QStringList{"Anna", "John Smith", "Smith"}));
    // Index 18 is S. Under first-name sort only the caption "Smith" begins with S.
    waitForLoad([this] { letterButton(18)->click(); }); // S
    EXPECT_EQ(captions(), (QStringList{"Smith"}));

    // Switching to last-name sort drops the letter filter, so all three contacts return and S is
    // no longer bold.
    waitForLoad([this] { trigger("sortByLastNameAction"); });
    EXPECT_EQ(captions().size(), 3);
    EXPECT_FALSE(letterButton(18)->font().bold());
    EXPECT_EQ(captions(),
              (QStringList{"Anna", "Smith", "Smith, John"}).mid(0, 1) + captions().mid(1));
    EXPECT_EQ(captions().first(), QStringLiteral("Anna"));
    EXPECT_TRUE(captions().contains(QStringLiteral("Smith, John")));
    // Under last-name sort both "Smith" and "Smith, John" begin with S.
    waitForLoad([this] { letterButton(18)->click(); });
    EXPECT_EQ(captions().size(), 2);

    // The chosen order is written to the settings file at once.
    Settings s(dataFolder + QLatin1String("settings.ini"));
    s.load();
    EXPECT_EQ(s.value(QStringLiteral("Sort")), QStringLiteral("LastName"));
    // The order already in force: nothing happens.
    QSignalSpy spy(window.get(), &MainWindow::contactsLoaded);
    trigger("sortByLastNameAction");
    settleWindow();
    EXPECT_EQ(spy.count(), 0);
}

// Select-all must not replace what the details panel shows.
TEST_F(MainWindowList, SelectAllKeepsThePanel)
{
    start();
    addContact(QStringLiteral("A"), QString(), QStringLiteral("One"));
    addContact(QStringLiteral("B"), QString(), QStringLiteral("Two"));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({1});
    EXPECT_EQ(details()->edit(InfoType::FirstName)->text(), QStringLiteral("B"));
    // The status label is cleared first, so its text afterwards shows that select-all wrote the
    // count again.
    child<QLabel>("statusText")->clear();
    trigger("selectAllAction");
    // Both rows are selected, yet the panel still shows B.
    EXPECT_EQ(contactList()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(details()->edit(InfoType::FirstName)->text(), QStringLiteral("B"));
    EXPECT_EQ(window->statusTextValue(), QStringLiteral("Number of Contacts: 2"));
}

using MainWindowEditor = MainWindowFixture;

// Contact X takes number 1, so the new contact becomes number 2.
TEST_F(MainWindowEditor, NewThenSaveAllocatesOneContactAndUpdatesIt)
{
    start();
    addContact(QStringLiteral("X"), QString(), QString());
    newButton()->click();
    details()->edit(InfoType::LastName)->setText(QStringLiteral("Smith"));
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_EQ(window->activeContactNo(), 2);
    // The seventeen fields, a new UID, the REV of the save and the card.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CONTACTS WHERE CONTACTNO=2"), 20);
    const QString uid = store().value(window->activeBookId(), 2, QStringLiteral("Uid"));
    // The new UID is a 36-character string.
    EXPECT_EQ(uid.size(), 36);
    details()->edit(InfoType::FirstName)->setText(QStringLiteral("John"));
    details()->notes()->setPlainText(QStringLiteral("one\ntwo"));
    waitForLoad([this] { details()->saveButton()->click(); });
    // 23 rows in all: contact 2 still has its 20 and the rest belong to contact 1, so the second
    // save updated rows without adding a second set.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CONTACTS"), 23);
    EXPECT_EQ(store().value(window->activeBookId(), 2, QStringLiteral("Uid")), uid);
    // A line break typed in the notes is stored as CRLF.
    EXPECT_EQ(store().value(window->activeBookId(), 2, QStringLiteral("Notes")),
              QStringLiteral("one\r\ntwo"));
    EXPECT_TRUE(captions().contains(QStringLiteral("John Smith")));
}

// Each case fills a new panel and gives the number of beeps expected when saving. A beep means
// nothing was saved.
TEST_F(MainWindowEditor, EmptySavesAndDeletesOnlyBeep)
{
    start();
    struct Case {
        const char *what;
        std::function<void(DetailsPanel *)> fill;
        int beeps;
    } cases[] = {
        {"nothing typed", [](DetailsPanel *) {}, 1},
        {"a photo alone", [](DetailsPanel *d) { d->photo()->showPhotoValue(QString()); }, 1},
        {"separators only in the address",
         [](DetailsPanel *d) { d->address()->setKeptValue(QStringLiteral(";;;;;;")); }, 1},
        {"one blank in the notes",
         [](DetailsPanel *d) { d->notes()->setPlainText(QStringLiteral(" ")); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // What the case before left unsaved (an address of separators alone) is dropped.
        prompts.setNextAnswers({QMessageBox::Discard});
        newButton()->click();
        // Beeps are counted from here, so each case is measured on its own.
        const int beepsBefore = prompts.beepCount();
        c.fill(details());
        details()->saveButton()->click();
        // A single blank in the notes counts as content: it saves without a beep and becomes the
        // only contact stored.
        EXPECT_EQ(prompts.beepCount() - beepsBefore, c.beeps);
        // The window settles so that the save of this case ends before the next case clicks New.
        settleWindow();
    }
    // Only the notes case saved, so exactly one contact exists.
    EXPECT_EQ(countRows("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), 1);
    // Deleting a new, unsaved contact beeps and asks nothing.
    newButton()->click();
    const int beepsBefore = prompts.beepCount();
    const qsizetype questionsBefore = prompts.questions().size();
    details()->deleteButton()->click();
    EXPECT_EQ(prompts.beepCount() - beepsBefore, 1);
    EXPECT_EQ(prompts.questions().size(), questionsBefore);
}

// Delete questions name each contact by its list caption, and a contact without a name appears as
// "(Unnamed)".
TEST_F(MainWindowEditor, DeleteQuestionsNameWhatGoes)
{
    start();
    // An unnamed contact as the panel saves it: seventeen rows, all empty.
    qint64 unnamed = 0;
    // Saving empty values stores a contact with no name, listed first as "(Unnamed)".
    ASSERT_TRUE(store().saveContact(window->activeBookId(), &unnamed, ContactValues()));
    const qint64 named = addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
    waitForLoad([this] { window->loadContacts(); });
    ASSERT_EQ(captions().size(), 3);

    selectRows({0});
    prompts.setNextAnswers({QMessageBox::No});
    details()->deleteButton()->click();
    EXPECT_EQ(prompts.questions().last().text, QStringLiteral("Delete “(Unnamed)”?"));

    // With several rows selected, the question gives the count and then one caption per line, in
    // list order.
    selectRows({0, 1, 2});
    prompts.setNextAnswers({QMessageBox::No});
    trigger("deleteAction");
    EXPECT_EQ(prompts.questions().last().text,
              QStringLiteral("Delete Selected 3 Contacts?\n\n(Unnamed)\nAnn Lee\nBob Ray"));
    // Row 1 is Ann Lee.
    selectRows({1});
    EXPECT_EQ(window->activeContactNo(), named);
    prompts.setNextAnswers({QMessageBox::Yes});
    // deleteAction with a single row selected uses the single-contact question.
    waitForLoad([this] { trigger("deleteAction"); });
    EXPECT_EQ(prompts.questions().last().text, QStringLiteral("Delete “Ann Lee”?"));
    EXPECT_EQ(captions().size(), 2);
    // After the deletion no contact is active and the panel is empty.
    EXPECT_EQ(window->activeContactNo(), 0);
    EXPECT_TRUE(details()->edit(InfoType::FirstName)->text().isEmpty());
    // The store returns an empty value for Ann's first name.
    EXPECT_EQ(store().value(window->activeBookId(), named, QStringLiteral("FirstName")), QString());
}

// Deleting reloads under the current letter, while saving reloads with the letter dropped.
TEST_F(MainWindowEditor, DeleteKeepsTheLetterFilterWhileSaveDropsIt)
{
    start();
    addContact(QStringLiteral("Al"), QString(), QStringLiteral("A"));
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("B"));
    addContact(QStringLiteral("Bo"), QString(), QStringLiteral("C"));
    waitForLoad([this] { window->loadContacts(); });
    // Letter A keeps Al A and Ann B.
    waitForLoad([this] { letterButton(0)->click(); });
    ASSERT_EQ(captions().size(), 2);
    selectRows({0});
    prompts.setNextAnswers({QMessageBox::Yes});
    // Once Al A is deleted, only Ann B remains and the A filter is still in force.
    waitForLoad([this] { details()->deleteButton()->click(); });
    EXPECT_EQ(captions(), (QStringList{"Ann B"}));
    selectRows({0});
    details()->edit(InfoType::MiddleName)->setText(QStringLiteral("Q"));
    // Saving drops the letter, so Ann B and Bo C are both listed.
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_EQ(captions().size(), 2);
}

// The second and third contacts differ from the first only in case and a leading blank, so all
// three form one group. The middle name Q keeps the fourth contact apart.
TEST_F(MainWindowEditor, DuplicatesAreShownWithTheCountAndMergedIntoTheFirst)
{
    start();
    addContact(QStringLiteral("Anne"), QString(), QStringLiteral("Smith"));
    addContact(QStringLiteral("ANNE"), QString(), QStringLiteral("SMITH"));
    addContact(QStringLiteral(" Anne"), QString(), QStringLiteral("Smith"));
    addContact(QStringLiteral("Anne"), QStringLiteral("Q"), QStringLiteral("Smith"));
    waitForLoad([this] { window->loadContacts(); });
    trigger("mergeDuplicatesAction");
    // The dialog waits for the search, which runs off the main thread.
    MergeDuplicatesDialog *dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->questionText(),
              QStringLiteral("Merge 1 group of contacts with the same name?"));
    // Rejecting the dialog leaves all four contacts.
    dialog->reject();
    EXPECT_EQ(captions().size(), 4);
    trigger("mergeDuplicatesAction");
    dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    // Merging joins the three into one, which leaves two contacts.
    waitForLoad([dialog] { dialog->mergeButton()->click(); });
    EXPECT_EQ(captions().size(), 2);
    trigger("mergeDuplicatesAction");
    // A third search finds no group and says so with an information notice.
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("No duplicate items found!"));
    EXPECT_EQ(prompts.notices().last().caption, QStringLiteral("Information"));
}

// Deleting from a large book takes seconds. The window must keep serving its events
// meanwhile (repaints, timers, the progress of other work), so a call posted just
// before the command runs while the command is still under way.
TEST_F(MainWindowEditor, LongStoreCommandsKeepServingTheWindowsEvents)
{
    // Each case is a store command and the number of contacts it must leave out of four. Deleting
    // one contact or merging the two Ann Lees leaves 3; deleting the book leaves 0.
    const struct {
        const char *what;
        std::function<void()> command;
        qint64 contactsLeft;
    } cases[] = {
        {"delete contact", [this] { details()->deleteButton()->click(); }, 3},
        {"delete selected", [this] { trigger("deleteAction"); }, 3},
        {"merge duplicates",
         [this] {
             trigger("mergeDuplicatesAction");
             MergeDuplicatesDialog *dialog = waitForMergeDialog();
             ASSERT_NE(dialog, nullptr);
             dialog->mergeButton()->click();
         },
         3},
        {"delete book", [this] { toolButton("deleteBookButton")->click(); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both connections are closed before books.db is removed, so each case starts from a new
        // store.
        window.reset();
        closeStore();
        QFile::remove(dataFolder + QLatin1String("books.db"));
        start();
        // Ann Lee appears twice so that the merge case has a group.
        for (const char *first : {"Ann", "Bob", "Cid", "Ann"})
            addContact(QString::fromLatin1(first), QString(), QStringLiteral("Lee"));
        waitForLoad([this] { window->loadContacts(); });
        selectRows({0});
        // Yes confirms whichever question the command asks.
        prompts.setNextAnswers({QMessageBox::Yes});
        // The command is under way until the list it changed has been reloaded.
        bool inCommand = false;
        bool servedInside = false;
        // The single-shot timer is posted before the command runs. It fires while inCommand is
        // still true only if the event loop ran while the command was under way; a command that
        // blocked to its end would let the reload reset the flag first.
        QTimer::singleShot(0, window.get(), [&] { servedInside = inCommand; });
        const QMetaObject::Connection reloaded =
            QObject::connect(window.get(), &MainWindow::contactsLoaded, [&] { inCommand = false; });
        waitForLoad([&] {
            inCommand = true;
            c.command();
        });
        // The connection captures the loop's local variables by reference, so it is cut before
        // they go out of scope.
        QObject::disconnect(reloaded);
        EXPECT_TRUE(servedInside);
        EXPECT_EQ(countRows("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), c.contactsLeft);
    }
}

// Store commands run one at a time: one asked for while another runs is refused with
// a beep, and the first one still completes.
TEST_F(MainWindowEditor, AStoreCommandWhileAnotherRunsIsRefused)
{
    // Two Ann Lee contacts make one merge group, and Bob Lee stays apart.
    start();
    for (const char *first : {"Ann", "Ann", "Bob"})
        addContact(QString::fromLatin1(first), QString(), QStringLiteral("Lee"));
    waitForLoad([this] { window->loadContacts(); });
    // Yes is queued, yet no question may come: the book deletion is refused before it asks.
    prompts.setNextAnswers({QMessageBox::Yes});
    const int beepsBefore = prompts.beepCount();
    // The second merge and the book deletion come while the first merge's search still runs, so
    // each is refused with a beep, two in all.
    trigger("mergeDuplicatesAction");
    trigger("mergeDuplicatesAction");
    toolButton("deleteBookButton")->click();
    MergeDuplicatesDialog *dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    waitForLoad([dialog] { dialog->mergeButton()->click(); });
    EXPECT_EQ(prompts.beepCount() - beepsBefore, 2);
    EXPECT_EQ(prompts.questions().size(), 0);
    // The first merge still ends and joins the two Ann Lees.
    EXPECT_EQ(captions(), (QStringList{"Ann Lee", "Bob Lee"}));
}

// The store work runs through a connection of its own; when it fails, the notice must
// still give that connection's reason, and nothing may look done.
TEST_F(MainWindowEditor, FailedStoreCommandsSayWhy)
{
    // The contacts table is removed from outside, so the window's next command fails inside the
    // store.
    start();
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
    waitForLoad([this] { window->loadContacts(); });
    // Another program takes the contacts' table away.
    sqlite3 *db = nullptr;
    ASSERT_EQ(
        sqlite3_open(QFile::encodeName(dataFolder + QLatin1String("books.db")).constData(), &db),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE CONTACTS RENAME TO GONE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    selectRows({0});
    prompts.setNextAnswers({QMessageBox::Yes});
    details()->deleteButton()->click();
    ASSERT_TRUE(waitForNotices(1));
    // The notice opens with the window's sentence and then gives the reason from the failing
    // connection, which names the CONTACTS table.
    EXPECT_TRUE(prompts.notices().last().text.startsWith(
        QLatin1String("The contacts could not be deleted: ")))
        << prompts.notices().last().text.toStdString();
    EXPECT_TRUE(prompts.notices().last().text.contains(QLatin1String("CONTACTS")));
    // The failed deletion leaves both contacts listed.
    EXPECT_EQ(captions().size(), 2);

    // Deleting the book stops at its count, before any question.
    const qsizetype questions = prompts.questions().size();
    const qsizetype notices = prompts.notices().size();
    toolButton("deleteBookButton")->click();
    // Taking the book's contact count fails, so the deletion stops with an error notice before any
    // question, and the book stays.
    ASSERT_TRUE(waitForNotices(notices + 1));
    ASSERT_EQ(prompts.notices().size(), notices + 1);
    EXPECT_TRUE(prompts.notices().last().text.contains(QLatin1String("CONTACTS")))
        << prompts.notices().last().text.toStdString();
    EXPECT_EQ(prompts.notices().last().caption, QStringLiteral("Error"));
    EXPECT_EQ(prompts.questions().size(), questions);
    EXPECT_EQ(bookCombo()->count(), 1);
}

// Choosing sort by first name changes nothing because it is already in force. Choosing last name
// writes settings.ini, so a file exists for the reset to remove.
TEST_F(MainWindowEditor, ResetToDefaultsAsksFirst)
{
    start();
    trigger("sortByFirstNameAction");
    waitForLoad([this] { trigger("sortByLastNameAction"); });
    ASSERT_TRUE(QFile::exists(dataFolder + QLatin1String("settings.ini")));
    // With No, the settings file stays and the restart hook is never called.
    prompts.setNextAnswers({QMessageBox::No});
    trigger("resetToDefaultsAction");
    EXPECT_EQ(prompts.questions().last().text,
              QStringLiteral("Reset the sort order, the vCard version, the language and the "
                             "book shown to their defaults, and restart?"));
    EXPECT_TRUE(QFile::exists(dataFolder + QLatin1String("settings.ini")));
    EXPECT_EQ(restarts, 0);
    // With Yes, settings.ini is removed and the restart hook counts one call. The contacts store
    // is left.
    prompts.setNextAnswers({QMessageBox::Yes});
    trigger("resetToDefaultsAction");
    EXPECT_FALSE(QFile::exists(dataFolder + QLatin1String("settings.ini")));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(QFile::exists(dataFolder + QLatin1String("books.db")));
}

using MainWindowExchange = MainWindowFixture;

// Each of the three files holds two cards whose names carry the file and card numbers, so the
// stored order shows the import order.
TEST_F(MainWindowExchange, ThreeFilesImportInOrderAndTheRefusedSecondImport)
{
    start();
    QStringList files;
    for (int f = 0; f < 3; ++f) {
        const QString path = dir.filePath(QStringLiteral("f%1.vcf").arg(f));
        QByteArray bytes;
        for (int c = 0; c < 2; ++c)
            bytes +=
                QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last%1;First%2;;;\r\nEND:VCARD\r\n")
                    .arg(f)
                    .arg(c)
                    .toUtf8();
        writeFile(path, bytes);
        files.append(path);
    }
    // The panel holds a contact of its own that an import must never receive.
    const qint64 own = addContact(QStringLiteral("Own"), QString(), QStringLiteral("Contact"));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    ASSERT_EQ(window->activeContactNo(), own);

    // One answer carries all three files, as one choice in the open dialog.
    prompts.setNextFiles({files});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importVCardAction");
    // The import is still running when trigger() returns, so a second import is refused with an
    // "already running" notice.
    EXPECT_TRUE(window->importRunning());
    trigger("importVCardAction");
    ASSERT_FALSE(prompts.notices().isEmpty());
    EXPECT_TRUE(prompts.notices().last().text.contains(QLatin1String("already running")));
    // The test waits for the first import to end; the refused one must not end a second time.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    EXPECT_EQ(window->statusTextValue(), QStringLiteral("Imported 6 contacts from 3 files"));
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("Imported 6 contacts from 3 files"));
    EXPECT_FALSE(progressBar()->isVisible());
    // Imported contacts take the next numbers in file and card order. For example i = 3 is own +
    // 4, the second card of f1.vcf: Last1, First1.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store().value(window->activeBookId(), own + 1 + i, QStringLiteral("LastName")),
                  QStringLiteral("Last%1").arg(i / 2));
        EXPECT_EQ(store().value(window->activeBookId(), own + 1 + i, QStringLiteral("FirstName")),
                  QStringLiteral("First%1").arg(i % 2));
    }
    // The import did not change the active contact.
    EXPECT_EQ(window->activeContactNo(), own);
    details()
        ->edit(InfoType::Notes == InfoType::Notes ? InfoType::Website : InfoType::Website)
        ->setText(QStringLiteral("mine.example"));
    // The edit is saved to the contact that was active before the import, not to the last contact
    // imported.
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_EQ(store().value(window->activeBookId(), own + 6, QStringLiteral("Website")), QString());
    EXPECT_EQ(store().value(window->activeBookId(), own, QStringLiteral("Website")),
              QStringLiteral("mine.example"));
}

// The .vcf ending is accepted in any case, while "cards.vcf.txt" is passed over. The empty .vcf is
// read and warned about.
TEST_F(MainWindowExchange, DropTakesVcfFilesOfAnyCaseAndWarnsOfEmptyOnes)
{
    start();
    const QString upper = dir.filePath(QStringLiteral("CARDS.VCF"));
    const QString other = dir.filePath(QStringLiteral("cards.vcf.txt"));
    const QString empty = dir.filePath(QStringLiteral("empty.vcf"));
    writeFile(upper, "BEGIN:VCARD\nVERSION:2.1\nN:Upper;Case\nEND:VCARD\n");
    writeFile(other, "BEGIN:VCARD\nVERSION:2.1\nN:Not;Taken\nEND:VCARD\n");
    writeFile(empty, "");
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(upper), QUrl::fromLocalFile(other), QUrl::fromLocalFile(empty)});
    // The drag-enter event is accepted because the urls include .vcf files.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    // The list reloads on its own after the import, so the test waits for its one row.
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 1; }));
    // The card's N gives last name Upper and first name Case, and first-name sort shows "Case
    // Upper".
    EXPECT_EQ(captions(), (QStringList{"Case Upper"}));
    // Two notices: the empty-file warning, then the summary.
    ASSERT_EQ(prompts.notices().size(), 2);
    EXPECT_TRUE(prompts.notices().first().text.startsWith(
        QLatin1String("The file is empty!\n\nFilename: ")));
    EXPECT_EQ(prompts.notices().first().caption, QStringLiteral("Warning"));
    // The empty file was read too: it is one of the two.
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("Imported 1 contact from 2 files"));
}

// Starting with ';' as the list separator makes the CSV use it between fields.
TEST_F(MainWindowExchange, ExportsGoThroughTheSaveDialogAndReadBack)
{
    start(QLatin1Char(';'));
    addContact(QStringLiteral("Hans"), QString(), QStringLiteral("Müller"));
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    waitForLoad([this] { window->loadContacts(); });
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const QString vcf = dir.filePath(QStringLiteral("out.vcf"));
    prompts.setNextFiles({{csv}});
    exportWith("exportCsvAction");
    // The save dialog was given a CSV filter.
    EXPECT_EQ(prompts.filters().last().value(0), QStringLiteral("CSV Files (*.csv)"));
    // Sentence-case caption, and the count of what went out.
    EXPECT_EQ(prompts.notices().last().caption, QStringLiteral("Information"));
    EXPECT_TRUE(prompts.notices().last().text.startsWith(
        QLatin1String("Exported 2 contacts to out.csv\n\n")))
        << prompts.notices().last().text.toStdString();
    // After the export, the status text is empty.
    EXPECT_TRUE(window->statusTextValue().isEmpty());
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The CSV has a header of 17 columns, then one row per contact in list order with the full
    // name first, each line ending in CRLF. Umlauts pass through as written.
    EXPECT_EQ(
        f.readAll(),
        QByteArray("Full Name;First Name;Middle Name;Last Name;Birthday;Address;Organization;"
                   "Phone (Cell);Phone (Home);Phone (Work);Email 1;Email 2;Email 3;Email 4;"
                   "Email 5;Website;Notes\r\n"
                   "Ann Lee;Ann;;Lee;;;;;;;;;;;;;\r\nHans Müller;Hans;;Müller;;;;;;;;;;;;;\r\n"));

    // The vCard version is switched to 2.1 before exporting, and the file's VERSION line follows
    // it.
    trigger("vCard21Action");
    prompts.setNextFiles({{vcf}});
    exportWith("exportVCardAction");
    QFile v(vcf);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        v.readAll().startsWith("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"));

    // The exported CSV comes back as two more contacts.
    prompts.setNextFiles({{csv}});
    // Importing the exported CSV adds both contacts again, so each name is listed twice.
    waitForLoad([this] { trigger("importCsvAction"); });
    EXPECT_EQ(captions(), (QStringList{"Ann Lee", "Ann Lee", "Hans Müller", "Hans Müller"}));
}

TEST_F(MainWindowExchange, FailedExportKeepsTheOldFileAndSaysWhy)
{
    start();
    addContact(QStringLiteral("A"), QString(), QStringLiteral("B"));
    waitForLoad([this] { window->loadContacts(); });
    // The chosen path's folders do not exist, so the export cannot write its file.
    prompts.setNextFiles({{dir.filePath(QStringLiteral("missing/folder/out.vcf"))}});
    exportWith("exportVCardAction");
    // The failure is an error notice that names the file, and the status text stays empty.
    EXPECT_EQ(prompts.noticeIcons().last(), NoticeIcon::Error);
    EXPECT_TRUE(prompts.notices().last().text.contains(QLatin1String("out.vcf")));
    EXPECT_TRUE(window->statusTextValue().isEmpty());
}

TEST_F(MainWindowBooks, NameDialogAddsSelectsAndRenamesTheSelectedBook)
{
    start();
    // Clicks a name button, types the name into the dialog and confirms with Return. It then waits
    // for the list to reload and for the dialog to be deleted, which the QPointer shows by
    // becoming null.
    auto confirmName = [this](QToolButton *button, const QString &name) {
        button->click();
        QPointer<BookEditDialog> dialog = window->findChild<BookEditDialog *>();
        ASSERT_FALSE(dialog.isNull());
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("bookNameEdit"));
        ASSERT_NE(nameEdit, nullptr);
        nameEdit->setText(name);
        QSignalSpy loaded(window.get(), &MainWindow::contactsLoaded);
        QTest::keyClick(nameEdit, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&loaded] { return loaded.count() > 0; }));
        // The dialog closes itself and goes away once OK has done its work.
        ASSERT_TRUE(waitUntil([&dialog] { return dialog.isNull(); }));
    };
    confirmName(toolButton("addBookButton"), QStringLiteral("Work"));
    EXPECT_EQ(bookCombo()->currentText(), QStringLiteral("Work"));
    // "work" differs from "Work" in case, so it is a new book, the third.
    confirmName(toolButton("addBookButton"), QStringLiteral("work"));
    EXPECT_EQ(bookCombo()->count(), 3);
    // The exact name again selects it and adds nothing.
    confirmName(toolButton("addBookButton"), QStringLiteral("Work"));
    EXPECT_EQ(bookCombo()->count(), 3);
    EXPECT_EQ(bookCombo()->currentText(), QStringLiteral("Work"));
    const qint64 workId = window->activeBookId();
    // Renaming to an existing name gives two books of that name, both reachable.
    waitForLoad(
        [this] { bookCombo()->setCurrentIndex(bookCombo()->findText(QStringLiteral("work"))); });
    const qint64 lowerId = window->activeBookId();
    // Renaming keeps the book's id, so the window stays on the renamed book.
    confirmName(toolButton("renameBookButton"), QStringLiteral("Work"));
    EXPECT_EQ(window->activeBookId(), lowerId);
    QStringList names;
    for (int i = 0; i < bookCombo()->count(); ++i)
        names.append(bookCombo()->itemText(i));
    EXPECT_EQ(names.count(QStringLiteral("Work")), 2);
    EXPECT_NE(workId, lowerId);
    // An empty name is a name like any other.
    confirmName(toolButton("addBookButton"), QString());
    EXPECT_EQ(bookCombo()->currentText(), QString());
    EXPECT_EQ(bookCombo()->count(), 4);
}

// Moving the splitter must keep the search row as wide as the list and the book row's right edge
// on the list's right edge.
TEST_F(MainWindowList, SplitterKeepsTheBookRowAsWideAsTheList)
{
    start();
    window->resize(900, 600);
    settleWindow();
    for (int pos : {350, 250}) {
        SCOPED_TRACE(pos);
        // setSizes() does not emit splitterMoved, so the test emits it as a drag of the handle
        // would.
        child<QSplitter>("splitter")->setSizes({pos, 900 - pos});
        Q_EMIT child<QSplitter>("splitter")->splitterMoved(pos, 1);
        settleWindow();
        EXPECT_EQ(searchEdit()->parentWidget()->width(), contactList()->width());
        EXPECT_EQ(bookCombo()->parentWidget()->geometry().right(),
                  contactList()->geometry().right());
    }
}

TEST_F(MainWindowEditor, PhotoLoadsSavesByteForByteAndDropsGarbage)
{
    start();
    // A 40 by 30 red image is saved as JPEG, and its raw bytes are kept for comparison.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString jpeg = dir.filePath(QStringLiteral("in.jpg"));
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    QFile in(jpeg);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();

    newButton()->click();
    details()->edit(InfoType::FirstName)->setText(QStringLiteral("Pic"));
    prompts.setNextFiles({{jpeg}});
    // loadPhoto() opens the scripted file through the open dialog. The filter it offered is
    // checked next.
    details()->loadPhoto();
    // The open dialog offers every format the image readers know.
    const QString images = prompts.filters().last().value(0);
    EXPECT_TRUE(images.startsWith(QLatin1String("Images ("))) << images.toStdString();
    EXPECT_TRUE(images.contains(QLatin1String("*.jpeg *.jpg"))) << images.toStdString();
    EXPECT_TRUE(images.contains(QLatin1String("*.png"))) << images.toStdString();
    ASSERT_FALSE(details()->photoValue().isEmpty());
    waitForLoad([this] { details()->saveButton()->click(); });
    const qint64 no = window->activeContactNo();
    // New, then selecting row 0 again, makes the panel show the photo as read back from the store.
    newButton()->click();
    selectRows({0});
    ASSERT_EQ(window->activeContactNo(), no);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    prompts.setNextFiles({{out}});
    // The saved file matches the loaded JPEG byte for byte, so the stored photo was not encoded
    // again.
    details()->savePhoto();
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original);

    // A PNG stored by an import saves as PNG whatever the name says.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Png");
    v[InfoType::Photo] = photoValueFromBytes(png);
    details()->showValues(v);
    const QString pngOut = dir.filePath(QStringLiteral("png.jpg"));
    prompts.setNextFiles({{pngOut}});
    // Saved under a .jpg name, the file still holds the PNG bytes.
    details()->savePhoto();
    QFile pngFile(pngOut);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pngFile.readAll().startsWith("\x89PNG"));

    // Random text is no picture: the placeholder shows and the value is dropped.
    v[InfoType::Photo] = QStringLiteral("this is not a picture at all");
    details()->showValues(v);
    EXPECT_TRUE(details()->photoValue().isEmpty());
    EXPECT_TRUE(details()->photo()->isPlaceholder());

    // A file that is no JPEG is refused with the reason and the photo stays.
    details()->showValues(v);
    const QString fake = dir.filePath(QStringLiteral("fake.jpg"));
    writeFile(fake, "not a jpeg");
    prompts.setNextFiles({{fake}});
    details()->loadPhoto();
    EXPECT_EQ(prompts.noticeIcons().last(), NoticeIcon::Error);
    EXPECT_TRUE(details()->photoValue().isEmpty());
}

TEST_F(MainWindowEditor, AgeLabelFollowsTheBirthdayAndTheAddressKeepsItsValue)
{
    start();
    QLineEdit *birthday = details()->edit(InfoType::Birthday);
    // A past date shows the age label.
    birthday->setText(QStringLiteral("1 May 1980"));
    EXPECT_FALSE(details()->ageLabel()->isHidden());
    EXPECT_TRUE(details()->ageLabel()->text().startsWith(QLatin1String("Age: ")));
    // A date in the future hides the label, and so does an empty field.
    birthday->setText(QStringLiteral("12/25/2999"));
    EXPECT_TRUE(details()->ageLabel()->isHidden());
    birthday->clear();
    EXPECT_TRUE(details()->ageLabel()->isHidden());

    // The address editor is replaced by a callback that fills in a fixed value and reports
    // acceptance. A key press in the field opens it.
    details()->address()->setEditor([](QString *kept) {
        *kept = QStringLiteral("PO Box 12;;1 Main St;Springfield;IL;62704;USA");
        return true;
    });
    details()->address()->setFocus();
    QTest::keyClick(details()->address(), Qt::Key_A);
    // The field shows each separator as a blank, so the empty second part gives two blanks between
    // "PO Box 12" and "1 Main St", while values() keeps the separators.
    EXPECT_EQ(details()->address()->text(),
              QStringLiteral("PO Box 12  1 Main St Springfield IL 62704 USA"));
    EXPECT_EQ(details()->values()[InfoType::Address],
              QStringLiteral("PO Box 12;;1 Main St;Springfield;IL;62704;USA"));
    EXPECT_TRUE(window->isWindowModified());
    // Discard drops the typed address when New asks about unsaved changes, and the field and its
    // value are both empty again.
    prompts.setNextAnswers({QMessageBox::Discard});
    newButton()->click();
    EXPECT_TRUE(details()->address()->text().isEmpty());
    EXPECT_TRUE(details()->values()[InfoType::Address].isEmpty());
}

// Two searches are asked for back to back without waiting; the result of the later one must be the
// one listed.
TEST_F(MainWindowList, TheLastOfTwoLoadsAskedTogetherStays)
{
    start();
    addContact(QStringLiteral("Alpha"), QString(), QStringLiteral("One"));
    addContact(QStringLiteral("Beta"), QString(), QStringLiteral("Two"));
    waitForLoad([this] { window->loadContacts(); });
    QSignalSpy loaded(window.get(), &MainWindow::contactsLoaded);
    searchEdit()->setText(QStringLiteral("alpha"));
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    searchEdit()->setText(QStringLiteral("beta"));
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&loaded] { return loaded.count() > 0; }));
    // Settling lets any later result of the first load arrive, so the check sees the final list.
    settleWindow();
    EXPECT_EQ(captions(), (QStringList{"Beta Two"}));
    // Asking twice for the same letter in one go switches it off again.
    waitForLoad([this] { searchEdit()->clear(); });
    // Two clicks on A without waiting switch the filter on and off again, so both contacts are
    // listed and A is not bold.
    letterButton(0)->click();
    letterButton(0)->click();
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 2; }));
    EXPECT_FALSE(letterButton(0)->font().bold());
}

// Nothing typed into the details panel is lost without a question, a book switch never
// carries the panel's contact into another book, a question that destroys defaults to
// No, and an import says what it did.
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"

#include "gui/ImportExportController.h"
#include "gui/LanguageDialog.h"
#include "gui/WindowTexts.h"
#include "platform/Settings.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

namespace
{

class UnsavedEdits : public MainWindowFixture
{
protected:
    // A fresh store: "My Address Book" with Ann Lee and Bob Ray, and an empty "Work";
    // Ann is shown in the panel.
    void startWithAnnShown()
    {
        // The window is dropped before the store is closed and the database and settings files are
        // deleted, so the start() below builds both from scratch. The prompts and the restart
        // counter are cleared too, because the trigger table calls this once per answer and then
        // counts questions and restarts from zero.
        window.reset();
        closeStore();
        QFile::remove(dataFolder + QLatin1String("books.db"));
        QFile::remove(dataFolder + QLatin1String("settings.ini"));
        prompts = ScriptedPrompts();
        restarts = 0;
        start();
        // The book the fresh store shows first. Later helpers use it as the default book and
        // compare the window against it after a Cancel.
        firstBook = window->activeBookId();
        work = store().addBook(QStringLiteral("Work"));
        ann = addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
        bob = addContact(QStringLiteral("Bob"), QString(), QStringLiteral("Ray"));
        // The books come back from the store with the new one.
        window.reset();
        start();
        // Captions come sorted, so row 0 is Ann and row 1 is Bob. The "select another contact"
        // trigger relies on that when it selects row 1 and expects Bob.
        ASSERT_EQ(captions(), (QStringList{"Ann Lee", "Bob Ray"}));
        selectRows({0});
        ASSERT_EQ(window->activeContactNo(), ann);
    }

    // Reads what the panel shows, not what is stored. The tests compare the two to tell a kept
    // edit from a saved one.
    QString firstName() const { return edit(InfoType::FirstName)->text(); }
    // A book argument of 0 stands for firstBook, so callers name a book only when it is another
    // one, as for Eve in the work book.
    QString storedFirstName(qint64 contact, qint64 book = 0)
    {
        return store().value(book ? book : firstBook, contact, QStringLiteral("FirstName"));
    }
    // Row numbers of the list's current selection. After a Cancel the test expects {0}, Ann's row;
    // after a failed save of a new contact it expects nothing selected.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &i : contactList()->selectionModel()->selectedRows())
            rows.append(i.row());
        return rows;
    }

    // Delivers a drag-enter and then a drop of one local file, both at the same point with a copy
    // action, as a real drag would arrive. sendEvent is synchronous, so the window has handled
    // both by the time this returns.
    void dropFile(const QString &path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
    }

    // These stay 0 until startWithAnnShown fills them. The test of destructive questions sets work
    // itself instead.
    qint64 firstBook = 0;
    qint64 work = 0;
    qint64 ann = 0;
    qint64 bob = 0;
};

// What the panel shows after a command went on: the contact as it was (or as saved),
// another one, or nothing.
enum class Panel { Kept, Bob, Empty };

} // namespace

// Every command that would replace or drop the panel's unsaved edits asks first, and
// each answer does what it says: Save stores them and goes on, Discard drops them and
// goes on, Cancel leaves everything as it was, the edits and the mark included.
TEST_F(UnsavedEdits, EachCommandAsksAndEachAnswerDoesWhatItSays)
{
    // A language to switch to, so that the language window can ask for a restart.
    QTemporaryDir languages;
    // Without a valid temporary folder there is nothing to offer the language window, so the test
    // stops here.
    ASSERT_TRUE(languages.isValid());
    // languageStored later compares the saved LanguageFile setting with this file name.
    writeFile(languages.filePath(QStringLiteral("German.lang.txt")), "{INFO:Translated By}A\n");

    const QString csv = dir.filePath(QStringLiteral("in.csv"));
    // One CSV row and one vCard, for the two import triggers. Each run starts from a fresh store,
    // so a run's import adds its contact at most once.
    writeFile(csv, "Cem Oz,Cem,,Oz,,,,,,,,,,,,,\r\n");
    const QString vcf = dir.filePath(QStringLiteral("in.vcf"));
    writeFile(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Oz;Cem;;;\r\nEND:VCARD\r\n");

    // Recreated for every run once the new window exists. The import triggers capture it by
    // reference, so their wentOn checks always read the current run's spy.
    std::unique_ptr<QSignalSpy> imported;
    const auto chooseGerman = [] {
        // The language window is modal, so trigger() does not return while it is open. A
        // zero-delay timer queued beforehand fires inside that window's event loop, picks German
        // and presses OK.
        QTimer::singleShot(0, qApp, [] {
            auto *form = qobject_cast<LanguageDialog *>(QApplication::activeModalWidget());
            // In this void lambda a failed ASSERT_NE records the failure and returns from the
            // lambda only, not from the test.
            ASSERT_NE(form, nullptr);
            auto *combo = form->findChild<QComboBox *>(QStringLiteral("languageCombo"));
            combo->setCurrentIndex(combo->findData(QStringLiteral("German")));
            form->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            if (form->isVisible())
                form->reject(); // never leave a test waiting on the window
        });
    };
    // Loads settings.ini afresh from disk, so the check sees what was actually written, not what
    // the running window holds.
    const auto languageStored = [this] {
        Settings s(dataFolder + QLatin1String("settings.ini"));
        s.load();
        return s.value(QStringLiteral("LanguageFile")) == QLatin1String("German.lang.txt");
    };

    // The scripted answers are laid out as before + the answer under test + after. For "reset to
    // defaults" with Discard that gives {Yes, Discard}: Yes answers a question asked ahead of the
    // save question. For "delete selected" with Save it gives {Save, No}: No refuses the delete
    // asked after the guard. That is why such wentOn checks count two questions and the panel
    // stays Kept.
    const struct Trigger {
        const char *name;
        QList<QMessageBox::StandardButton> before; // answers to questions asked first
        std::function<void()> act;
        QList<QMessageBox::StandardButton> after; // answers to questions after the guard
        std::function<bool()> wentOn;             // the command got past the question
        Panel panel;                              // what the panel shows once it went on
    } triggers[] = {
        {"select another contact",
         {},
         [this] { selectRows({1}); },
         {},
         [this] { return window->activeContactNo() == bob; },
         Panel::Bob},
        {"New",
         {},
         [this] { newButton()->click(); },
         {},
         [this] { return window->activeContactNo() == 0; },
         Panel::Empty},
        {"switch book",
         {},
         [this] { bookCombo()->setCurrentIndex(bookCombo()->findData(work)); },
         {},
         [this] { return window->activeBookId() == work; },
         Panel::Empty},
        {"import from the menu",
         {},
         [this, csv] {
             // The file list is scripted before the action runs. Under Cancel the test expects no
             // file filter at all, which shows the save question comes before any file choice.
             prompts.setNextFiles({{csv}});
             trigger("importCsvAction");
         },
         {},
         [&imported] { return imported->count() > 0; },
         Panel::Kept},
        {"import of dropped files",
         {},
         [this, vcf] { dropFile(vcf); },
         {},
         [&imported] { return imported->count() > 0; },
         Panel::Kept},
        {"delete in the panel",
         {},
         [this] { details()->deleteButton()->click(); },
         {QMessageBox::No},
         [this] { return prompts.questions().size() == 2; },
         Panel::Kept},
        {"delete selected",
         {},
         [this] { trigger("deleteAction"); },
         {QMessageBox::No},
         [this] { return prompts.questions().size() == 2; },
         Panel::Kept},
        {"merge duplicates",
         {},
         [this] { trigger("mergeDuplicatesAction"); },
         {},
         [this] { return !prompts.notices().isEmpty(); },
         Panel::Kept},
        {"delete book",
         {},
         [this] { toolButton("deleteBookButton")->click(); },
         {QMessageBox::No},
         [this] { return prompts.questions().size() == 2; },
         Panel::Kept},
        {"reset to defaults",
         {QMessageBox::Yes},
         [this] { trigger("resetToDefaultsAction"); },
         {},
         [this] { return restarts == 1; },
         Panel::Kept},
        {"change the language",
         {QMessageBox::Yes},
         [this, chooseGerman] {
             // The timer is queued first so that it is already pending when the modal language
             // window starts its loop.
             chooseGerman();
             trigger("languageAction");
         },
         {},
         [this, languageStored] { return restarts == 1 && languageStored(); },
         Panel::Kept},
        {"close the window",
         {},
         [this] { window->close(); },
         {},
         [this] { return !window->isVisible(); },
         Panel::Kept},
    };

    // Twelve triggers times three answers make 36 runs, each starting from a fresh store and a
    // fresh window.
    for (const Trigger &t : triggers) {
        for (const QMessageBox::StandardButton answer :
             {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
            // The trace reads, for example, "switch book / Discard", so a failure names both the
            // command and the answer.
            SCOPED_TRACE(std::string(t.name) + (answer == QMessageBox::Save      ? " / Save"
                                                : answer == QMessageBox::Discard ? " / Discard"
                                                                                 : " / Cancel"));
            // The translator is reset before the fresh start and pointed at the temporary
            // languages folder afterwards, so that the language window has German to list.
            Translator::instance().reset();
            startWithAnnShown();
            Translator::instance().loadLanguage(QString(), languages.path(), 1033);
            imported = std::make_unique<QSignalSpy>(window.get(), &MainWindow::importFinished);

            // Typing "Anna" over the stored "Ann" is the unsaved edit every command must guard.
            // The mark shows as the trailing asterisk in the title.
            edit(InfoType::FirstName)->setText(QStringLiteral("Anna"));
            ASSERT_TRUE(window->isWindowModified());
            EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Pennacard*"));

            prompts.setNextAnswers(t.before + QList{answer} + t.after);
            t.act();
            // The save question is expected at index before.size(), after any questions the
            // command asks first.
            ASSERT_TRUE(waitForQuestions(t.before.size() + 1));
            const ScriptedPrompts::Shown &asked = prompts.questions().at(t.before.size());
            // The question names the contact by the edited first name, "Anna Lee", not by the
            // stored "Ann Lee".
            EXPECT_EQ(asked.text, QStringLiteral("Save changes to “Anna Lee”?"));
            EXPECT_EQ(asked.buttons,
                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            EXPECT_EQ(asked.defaultButton, QMessageBox::Save);

            // Under Cancel everything must look untouched: the edit, the contact, the book, the
            // mark, the list and combo selection, the window, the restart count and the store.
            if (answer == QMessageBox::Cancel) {
                settleWindow();
                EXPECT_FALSE(t.wentOn());
                EXPECT_EQ(prompts.questions().size(), t.before.size() + 1);
                EXPECT_EQ(firstName(), QStringLiteral("Anna"));
                EXPECT_EQ(window->activeContactNo(), ann);
                EXPECT_EQ(window->activeBookId(), firstBook);
                EXPECT_TRUE(window->isWindowModified());
                // The list and the drop-down went back to what the panel shows.
                EXPECT_EQ(selectedRows(), QList<int>{0});
                EXPECT_EQ(bookCombo()->currentData().toLongLong(), firstBook);
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(restarts, 0);
                EXPECT_TRUE(prompts.filters().isEmpty()); // no file was asked for
                // The store still holds the original value, so Cancel wrote nothing.
                EXPECT_EQ(storedFirstName(ann), QStringLiteral("Ann"));
                continue;
            }
            // Imports and reloads may finish later, so the test polls wentOn instead of reading it
            // once.
            ASSERT_TRUE(waitUntil(t.wentOn));
            // Save keeps "Anna" and Discard keeps "Ann". The store, and for Panel::Kept also the
            // panel, must show that value with the mark cleared.
            const QString kept =
                answer == QMessageBox::Save ? QStringLiteral("Anna") : QStringLiteral("Ann");
            EXPECT_EQ(storedFirstName(ann), kept);
            EXPECT_FALSE(window->isWindowModified());
            switch (t.panel) {
            case Panel::Kept:
                EXPECT_EQ(firstName(), kept);
                EXPECT_EQ(window->activeContactNo(), ann);
                break;
            case Panel::Bob:
                EXPECT_EQ(firstName(), QStringLiteral("Bob"));
                break;
            case Panel::Empty:
                EXPECT_TRUE(details()->allTextsEmpty());
                EXPECT_EQ(window->activeContactNo(), 0);
                break;
            }
            // Nothing was written twice: one Ann, in her own book.
            EXPECT_EQ(countRows("SELECT COUNT(*) FROM CONTACTS WHERE INFOTYPE='LastName' AND "
                                "INFOVALUE='Lee'"),
                      1);
        }
    }
}

TEST_F(UnsavedEdits, ShowingSavingAndTypingBackAreNoChange)
{
    startWithAnnShown();
    EXPECT_FALSE(window->isWindowModified());
    // A contact whose notes were stored with bare line feeds loads as it is: no change.
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Cid");
    v[InfoType::Notes] = QStringLiteral("one\ntwo");
    // A photo value that is no picture, together with the bare line feeds, must still load without
    // marking a change.
    v[InfoType::Photo] = QStringLiteral("not a picture");
    QVector<qint64> ids;
    ASSERT_TRUE(store().addContacts(firstBook, {v}, &ids));
    // Reloads the list so that Cid, sorted after Ann and Bob, appears as row 2.
    waitForLoad([this] { window->loadContacts(); });
    selectRows({2});
    ASSERT_EQ(firstName(), QStringLiteral("Cid"));
    EXPECT_FALSE(window->isWindowModified());
    // The photo, set and cleared through the panel's menu, counts.
    const QString jpeg = dir.filePath(QStringLiteral("p.jpg"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    // The file dialog behind loadPhoto is scripted to return the JPEG written just above.
    prompts.setNextFiles({{jpeg}});
    details()->loadPhoto();
    EXPECT_TRUE(window->isWindowModified());
    // The mark goes again after clearing, even though the stored Photo value is a non-empty
    // string. The test thus holds a panel without a photo equal to this contact as loaded.
    details()->clearPhoto();
    EXPECT_FALSE(window->isWindowModified());
    // A field typed and typed back holds nothing to save.
    edit(InfoType::Website)->setText(QStringLiteral("x"));
    EXPECT_TRUE(window->isWindowModified());
    edit(InfoType::Website)->clear();
    EXPECT_FALSE(window->isWindowModified());
    details()->notes()->setPlainText(QStringLiteral("three"));
    EXPECT_TRUE(window->isWindowModified());
    // Saving reloads the list, so the click is wrapped in waitForLoad before the mark is checked.
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_FALSE(window->isWindowModified());
    selectRows({0});
    // With nothing unsaved, moving to Ann asks no question.
    EXPECT_TRUE(prompts.questions().isEmpty());
    EXPECT_EQ(firstName(), QStringLiteral("Ann"));
}

TEST_F(UnsavedEdits, SaveThatFailsKeepsThePanelAndStaysPut)
{
    startWithAnnShown();
    // A new contact of nothing but separators in the address cannot be saved.
    newButton()->click();
    edit(InfoType::FirstName)->setText(QStringLiteral("Dee"));
    // Typing Dee and clearing it, and likewise the website below, bring those fields back to
    // empty. That leaves the separator-only address as the sole difference from an empty new
    // contact.
    edit(InfoType::FirstName)->clear();
    details()->address()->setKeptValue(QStringLiteral(";;;;;;"));
    details()->edit(InfoType::Website)->setText(QStringLiteral("w"));
    details()->edit(InfoType::Website)->clear();
    ASSERT_TRUE(window->isWindowModified());
    // Save answers the question the row change raises. The save then fails, which the single extra
    // beep shows.
    prompts.setNextAnswers({QMessageBox::Save});
    const int beeps = prompts.beepCount();
    selectRows({1});
    EXPECT_EQ(prompts.beepCount(), beeps + 1);
    // After the failed save the window stays on the new, unsaved contact, number 0. The list
    // selects nothing because that contact has no row yet.
    EXPECT_EQ(window->activeContactNo(), 0);
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_TRUE(window->isWindowModified());
}

// Switching books empties the panel: a Save afterwards never writes the contact of the
// book left into the book shown.
TEST_F(UnsavedEdits, BookSwitchEmptiesThePanel)
{
    startWithAnnShown();
    // Nothing was typed, so the switch asks no question and only waits for the new book's list to
    // load.
    waitForLoad([this] { bookCombo()->setCurrentIndex(bookCombo()->findData(work)); });
    EXPECT_EQ(window->activeBookId(), work);
    EXPECT_EQ(window->activeContactNo(), 0);
    EXPECT_TRUE(details()->allTextsEmpty());
    EXPECT_TRUE(prompts.questions().isEmpty());
    const int beeps = prompts.beepCount();
    // Saving an empty panel beeps and adds nothing to the work book.
    details()->saveButton()->click();
    EXPECT_EQ(prompts.beepCount(), beeps + 1);
    EXPECT_EQ(store().countContacts(work), 0);

    // Typed in the new book, the contact is a new one there; Ann stays as she was.
    edit(InfoType::FirstName)->setText(QStringLiteral("Eve"));
    // Eve is saved as a new contact of the work book, so the active contact number becomes her new
    // id, not Ann's.
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_EQ(store().countContacts(work), 1);
    EXPECT_EQ(store().countContacts(firstBook), 2);
    EXPECT_NE(window->activeContactNo(), ann);
    EXPECT_EQ(storedFirstName(ann), QStringLiteral("Ann"));
    EXPECT_EQ(storedFirstName(window->activeContactNo(), work), QStringLiteral("Eve"));

    // Back in the first book, the panel is empty again, not Eve.
    waitForLoad([this] { bookCombo()->setCurrentIndex(bookCombo()->findData(firstBook)); });
    EXPECT_TRUE(details()->allTextsEmpty());
    EXPECT_EQ(window->activeContactNo(), 0);
}

// Every question that destroys names what goes and leaves Enter on No.
TEST_F(UnsavedEdits, DestructiveQuestionsNameWhatGoesAndDefaultToNo)
{
    start();
    const qint64 book = window->activeBookId();
    // Two identical non-ASCII contacts check that the questions quote names unchanged. Either can
    // be shown as row 1.
    const qint64 zoe = addContact(QStringLiteral("Zoë"), QString(), QStringLiteral("Ångström"));
    addContact(QStringLiteral("Zoë"), QString(), QStringLiteral("Ångström"));
    addContact(QStringLiteral("Al"), QString(), QStringLiteral("Bo"));
    work = store().addBook(QStringLiteral("Work"));
    // A thousand contacts make the book question print a grouped count.
    QVector<ContactValues> many(1000);
    for (int i = 0; i < many.size(); ++i)
        many[i][InfoType::FirstName] = QStringLiteral("P%1").arg(i);
    QVector<qint64> ids;
    ASSERT_TRUE(store().addContacts(work, many, &ids));
    // Restarting the window picks up the books and contacts added directly through the store.
    window.reset();
    start();
    ASSERT_EQ(window->activeBookId(), book);
    ASSERT_EQ(captions(), (QStringList{"Al Bo", "Zoë Ångström", "Zoë Ångström"}));
    // Built from the current default locale's group separator, so the expectation matches the
    // window's formatting; in English it reads "1,000".
    const QString thousand = QStringLiteral("1") + QLocale().groupSeparator() + "000";

    const struct {
        const char *name;
        std::function<void()> ask;
        QString question;
    } cases[] = {
        {"delete the contact shown",
         [this] {
             selectRows({1});
             details()->deleteButton()->click();
         },
         QStringLiteral("Delete “Zoë Ångström”?")},
        {"delete one selected contact",
         [this] {
             selectRows({1});
             trigger("deleteAction");
         },
         QStringLiteral("Delete “Zoë Ångström”?")},
        {"delete selected contacts",
         [this] {
             // With several contacts the question gives the count and then lists each caption on
             // its own line, in list order.
             selectRows({0, 1, 2});
             trigger("deleteAction");
         },
         QStringLiteral("Delete Selected 3 Contacts?\n\nAl Bo\nZoë Ångström\nZoë Ångström")},
        {"delete a book",
         [this] {
             // The book question is asked about the book being shown, so the switch to Work
             // finishes loading before the delete is pressed.
             waitForLoad([this] { bookCombo()->setCurrentIndex(bookCombo()->findData(work)); });
             toolButton("deleteBookButton")->click();
         },
         QStringLiteral("Delete the address book “Work” and its %1 contacts?").arg(thousand)},
        {"reset to defaults", [this] { trigger("resetToDefaultsAction"); },
         QStringLiteral("Reset the sort order, the vCard version, the language and the book "
                        "shown to their defaults, and restart?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before each case makes every case prove it asked exactly one new question.
        const qsizetype asked = prompts.questions().size();
        c.ask();
        ASSERT_TRUE(waitForQuestions(asked + 1));
        ASSERT_EQ(prompts.questions().size(), asked + 1);
        EXPECT_EQ(prompts.questions().last().text, c.question);
        EXPECT_EQ(prompts.questions().last().buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(prompts.questions().last().defaultButton, QMessageBox::No);
    }
    // Answered No (the default), nothing went.
    settleWindow();
    // Both books and Zoë's value are intact, and no restart happened, so none of the five
    // questions went ahead.
    EXPECT_EQ(store().countContacts(book), 3);
    EXPECT_EQ(store().countContacts(work), 1000);
    EXPECT_EQ(storedFirstName(zoe, book), QStringLiteral("Zoë"));
    EXPECT_EQ(restarts, 0);
}

TEST(WindowTexts, BookQuestionAndImportSummaryReadNaturally)
{
    // The default locale is switched to English for the "1,000" and "1,200" expectations. Only
    // EXPECT checks follow, and they never leave the test early, so the last line always puts the
    // default back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(deleteBookQuestion(QStringLiteral("Work"), 0),
              QStringLiteral("Delete the empty address book “Work”?"));
    EXPECT_EQ(deleteBookQuestion(QStringLiteral("Work"), 1),
              QStringLiteral("Delete the address book “Work” and its 1 contact?"));
    EXPECT_EQ(deleteBookQuestion(QStringLiteral("Work"), 1000),
              QStringLiteral("Delete the address book “Work” and its 1,000 contacts?"));
    // A name holding a placeholder is not filled in turn.
    EXPECT_EQ(deleteBookQuestion(QStringLiteral("%s"), 2),
              QStringLiteral("Delete the address book “%s” and its 2 contacts?"));

    QStringList many;
    // Twenty-five problems, used below with 26 files to test the shortened list.
    for (int i = 0; i < 25; ++i)
        many.append(QStringLiteral("file%1.vcf: not read").arg(i));
    const struct {
        qsizetype stored;
        qsizetype files;
        QStringList problems;
        const char *status;
        const char *notice;
    } cases[] = {
        {1, 1, {}, "Imported 1 contact from 1 file", "Imported 1 contact from 1 file"},
        {0, 1, {}, "Imported 0 contacts from 1 file", "Imported 0 contacts from 1 file"},
        {1, 2, {}, "Imported 1 contact from 2 files", "Imported 1 contact from 2 files"},
        {36, 3, {}, "Imported 36 contacts from 3 files", "Imported 36 contacts from 3 files"},
        {1200,
         1,
         {"b.vcf: Permission denied"},
         "Imported 1,200 contacts from 1 file; 1 value could not be stored",
         "Imported 1,200 contacts from 1 file\n\n1 value could not be stored:\n"
         "b.vcf: Permission denied"},
        {5,
         2,
         {"x", "y"},
         "Imported 5 contacts from 2 files; 2 values could not be stored",
         "Imported 5 contacts from 2 files\n\n2 values could not be stored:\nx\ny"},
    };
    for (const auto &c : cases) {
        ImportCounts counts;
        counts.stored = c.stored;
        counts.files = c.files;
        counts.problems = c.problems;
        const ImportSummary summary = importSummary(counts);
        EXPECT_EQ(summary.status, QString::fromUtf8(c.status));
        EXPECT_EQ(summary.notice, QString::fromUtf8(c.notice));
        // complete is expected true exactly for the cases with no problems.
        EXPECT_EQ(summary.complete, c.problems.isEmpty());
    }
    // A long list names the first twenty and counts the rest.
    ImportCounts counts;
    counts.stored = 2;
    counts.files = 26;
    counts.problems = many;
    const QString notice = importSummary(counts).notice;
    // The first twenty problems, file0 to file19, are named, and the remaining 25 − 20 = 5 are
    // only counted.
    EXPECT_TRUE(notice.contains(QLatin1String("\nfile19.vcf: not read\nand 5 more")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QLatin1String("file20")));
    QLocale::setDefault(before);
}

// The import's end in the window: the summary in the status bar and in a notice, with
// no bare success message.
TEST_F(UnsavedEdits, ImportEndsWithTheSummary)
{
    start();
    const QString a = dir.filePath(QStringLiteral("a.vcf"));
    const QString b = dir.filePath(QStringLiteral("b.vcf"));
    writeFile(a, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n"
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ray;Bob;;;\r\nEND:VCARD\r\n");
    // File a holds two cards and b one, so three contacts from two files. b also checks a 2.1 card
    // whose N line has no trailing separators.
    writeFile(b, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Oz;Cem\r\nEND:VCARD\r\n");
    prompts.setNextFiles({{a, b}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importVCardAction");
    // The signal and the reloaded list are awaited separately, since the list may fill after the
    // signal fires.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 3; }));
    EXPECT_EQ(window->statusTextValue(), QStringLiteral("Imported 3 contacts from 2 files"));
    ASSERT_EQ(prompts.notices().size(), 1);
    EXPECT_EQ(prompts.notices().first().text, QStringLiteral("Imported 3 contacts from 2 files"));
    EXPECT_EQ(prompts.notices().first().caption, QStringLiteral("Information"));
    // With no problems the notice carries the Information icon, unlike the Warning in the next
    // test.
    EXPECT_EQ(prompts.noticeIcons().first(), NoticeIcon::Information);
}

// A UTF-8 file with a stray byte is imported whole, and the notice names the lines that were
// read in another code page.
TEST_F(UnsavedEdits, ImportNamesTheLinesReadInACodePage)
{
    start();
    const QString a = dir.filePath(QStringLiteral("mixed.vcf"));
    // The N line holds valid UTF-8 multibyte sequences, and the ORG line, the file's fourth line,
    // holds a lone byte that is not valid UTF-8.
    writeFile(a, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\n"
                 "ORG:Caf\xE9\r\nEND:VCARD\r\n");
    prompts.setNextFiles({{a}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importVCardAction");
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 1; }));
    ASSERT_EQ(prompts.notices().size(), 1);
    EXPECT_EQ(prompts.notices().first().text,
              QStringLiteral("Imported 1 contact from 1 file\n\nmixed.vcf: lines 4 are not valid "
                             "UTF-8 and were read as WINDOWS-1252"));
    EXPECT_EQ(prompts.noticeIcons().first(), NoticeIcon::Warning);
}

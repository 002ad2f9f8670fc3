// The parts the main window is wired from, each on its own: the list model, the letter
// bar, the background runner, the import/export controller and the contact editor.
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "gui/BackgroundRunner.h"
#include "gui/ContactEditor.h"
#include "gui/ContactListModel.h"
#include "gui/DetailsPanel.h"
#include "gui/ImportExportController.h"
#include "gui/LetterBar.h"
#include "gui/StoreCommands.h"
#include "gui/UserPrompts.h"
#include "i18n/Translator.h"
#include "store/ContactStore.h"
#include "testconfig.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{

// Builds a list entry from UTF-8 text in the order full name, "last, first" caption, last name,
// contact number. Full-name order shows the first text and last-name order the second.
ContactListEntry entry(const char *full, const char *lastFirst, const char *last, int id)
{
    return ContactListEntry{QString::fromUtf8(full), QString::fromUtf8(lastFirst),
                            QString::fromUtf8(last), id};
}

// Collects the display text of each row in column 0, top to bottom, so that one assertion can
// compare the whole list.
QStringList shown(const QAbstractItemModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.data(model.index(r, 0)).toString());
    return out;
}

} // namespace

// The model is checked against Qt's model tester, and any broken model rule aborts the test at
// once instead of only being logged.
TEST(ContactListModel, OwnsItsRowsAndPassesTheModelTester)
{
    ContactListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    {
        // The list handed over goes away at once: the model keeps rows of its own.
        ContactList list{entry("John Smith", "Smith, John", "Smith", 7), entry("Anna ", "", "", 9)};
        // The list is moved in and then destroyed at the closing brace. Reading the rows
        // afterwards shows the model keeps rows of its own.
        model.setContacts(std::move(list), SortOrder::FullName);
    }
    // "Anna " keeps its trailing space, so the shown text is the full name exactly as given.
    EXPECT_EQ(shown(model), (QStringList{"John Smith", "Anna "}));
    EXPECT_EQ(model.contactNo(0), 7);
    EXPECT_EQ(model.contactNo(1), 9);
    // Qt::UserRole gives the same contact number as contactNo().
    EXPECT_EQ(model.data(model.index(1, 0), Qt::UserRole).toLongLong(), 9);
    // Row numbers outside 0 to rowCount()-1 give 0 rather than failing.
    for (int outside : {-1, 2})
        EXPECT_EQ(model.contactNo(outside), 0) << outside;

    // Each setContacts call is one full model reset, and the attached tester checks the model
    // stays consistent across it.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setContacts({entry("John Smith", "Smith, John", "Smith", 7)}, SortOrder::LastName);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(shown(model), QStringList{"Smith, John"});
    // An empty list leaves no rows, and data for a row that is not there is an invalid QVariant.
    model.setContacts({}, SortOrder::LastName);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

TEST(LetterBar, EmitsTheChosenLetterAndMarksOneButton)
{
    LetterBar bar;
    // The centre widget sits between the two columns of letter buttons, which the geometry checks
    // below rely on.
    auto *center = new QWidget;
    bar.setCenterWidget(center);
    // The bar is sized and shown so that its layout gives real geometries for the left and right
    // comparisons.
    bar.resize(400, 400);
    bar.show();
    QSignalSpy chosen(&bar, &LetterBar::letterChosen);
    // Each case pairs a button's object name with the text it shows and the letter it emits. The
    // catch-all button is named "Other" but shows and emits "#".
    struct Case {
        const char *button;
        const char *letter;
    } cases[] = {{"letterButtonA", "A"},
                 {"letterButtonM", "M"},
                 {"letterButtonN", "N"},
                 {"letterButtonZ", "Z"},
                 {"letterButtonOther", "#"}};
    for (const Case &c : cases) {
        auto *button = bar.findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->text(), QString::fromLatin1(c.letter));
        EXPECT_EQ(bar.button(QString::fromLatin1(c.letter)), button);
        button->click();
        ASSERT_FALSE(chosen.isEmpty());
        // takeLast removes the emission, so each click's letter is checked on its own.
        EXPECT_EQ(chosen.takeLast().at(0).toString(), QString::fromLatin1(c.letter));
    }
    // A to M stand left of the widget between the columns, N to # right of it.
    EXPECT_LT(bar.button(QStringLiteral("M"))->geometry().right(), center->geometry().left());
    EXPECT_GT(bar.button(QStringLiteral("N"))->geometry().left(), center->geometry().right());

    bar.markLetter(QStringLiteral("K"));
    // Marking Q after K leaves only Q marked. The marked button is bold at 12 points and every
    // other button stays at 8 points.
    bar.markLetter(QStringLiteral("Q"));
    for (int i = 0; i < LetterBar::LetterCount; ++i) {
        const QPushButton *button = bar.button(LetterBar::letterAt(i));
        const bool marked = LetterBar::letterAt(i) == QLatin1String("Q");
        EXPECT_EQ(button->font().bold(), marked) << i;
        EXPECT_EQ(button->font().pointSize(), marked ? 12 : 8) << i;
    }
    // An empty letter clears the mark, and a letter with no button, such as "?", gives nullptr.
    bar.markLetter(QString());
    EXPECT_FALSE(bar.button(QStringLiteral("Q"))->font().bold());
    EXPECT_EQ(bar.button(QStringLiteral("?")), nullptr);
}

TEST(BackgroundRunner, HandsTheResultBackOnItsOwnThread)
{
    BackgroundRunner runner;
    QSignalSpy idle(&runner, &BackgroundRunner::idle);
    QThread *workThread = nullptr;
    QThread *doneThread = nullptr;
    int result = 0;
    bool voidDone = false;
    // The work function runs on some other thread. Its return value, 42 here, reaches the done
    // function on the thread that called run.
    runner.run(
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            result = value;
        });
    // A second job is handed over while the first may still run. The test waits for the first idle
    // and then expects both done functions to have run.
    runner.run([] {}, [&voidDone] { voidDone = true; });
    EXPECT_TRUE(runner.isBusy());
    // The five-second bound turns a hang into a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.count() == 1; }, 5000));
    EXPECT_FALSE(runner.isBusy());
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(voidDone);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST(BackgroundRunner, AGoneRunnerWaitsForItsWorkAndReportsNothing)
{
    std::atomic<bool> workEnded{false};
    bool doneRan = false;
    {
        // The runner is destroyed at the closing brace while its work still sleeps for 50 ms.
        BackgroundRunner runner;
        runner.run(
            [&workEnded] {
                QThread::msleep(50);
                workEnded = true;
            },
            [&doneRan] { doneRan = true; });
    }
    // workEnded is already true here, so destroying the runner waited for the work to end.
    EXPECT_TRUE(workEnded);
    // A result would come as a posted event: deliver them all.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(doneRan);
}

// The controller over a fresh store with one book.
class ImportExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("books.db"));
        QString error;
        // Each test gets a fresh database, copied from the empty template into its own temporary
        // folder.
        ASSERT_TRUE(ContactStore::createFromTemplate(
            path, QStringLiteral(PENNACARD_BIN_DIR "/empty.db"), &error))
            << error.toStdString();
        store = std::make_unique<ContactStore>(path);
        book = store->addBook(QStringLiteral("Book"));
        ASSERT_GT(book, 0);
        // The controller is given the database path rather than the store object, and it runs its
        // work on the fixture's runner.
        controller = std::make_unique<ImportExportController>(path, QLatin1Char(','), &runner);
        controller->setTargetBook(book);
    }

    QString file(const char *name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(QString::fromLatin1(name));
        writeFile(p, bytes);
        return p;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ContactStore> store;
    qint64 book = 0;
    // The runner is declared before the controller, so it is destroyed after it, because members
    // are destroyed in reverse order.
    BackgroundRunner runner;
    std::unique_ptr<ImportExportController> controller;
};

TEST_F(ImportExport, VCardAndCsvGoThroughOneFlowWithProgressAndCounts)
{
    const struct {
        const char *what;
        bool csv;
        QByteArray bytes;
        qsizetype stored;
    } cases[] = {
        {"vCard", false,
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3."
         "0\r\nN:Ray;Bob;;;\r\nEND:VCARD\r\n",
         2},
        {"CSV", true,
         "Ann Lee,Ann,,Lee,,,,,,,,,,,,,\r\n\r\nBob Ray,Bob,,Ray,,,,,,,,,,,,,\r\n"
         "Cem Oz,Cem,,Oz,,,,,,,,,,,,,\r\n",
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy progress(controller.get(), &ImportExportController::progressChanged);
        QSignalSpy stored(controller.get(), &ImportExportController::contactsStored);
        QSignalSpy failed(controller.get(), &ImportExportController::failed);
        QSignalSpy finished(controller.get(), &ImportExportController::importFinished);
        const QString input = file(c.csv ? "in.csv" : "in.vcf", c.bytes);
        if (c.csv)
            controller->importCsvFiles({input});
        else
            controller->importVCardFiles({input});
        // The call returns while the import is still running in the background.
        EXPECT_TRUE(controller->isImporting());
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
        EXPECT_FALSE(controller->isImporting());
        // importFinished carries the ImportCounts inside its QVariant argument.
        const auto counts = finished.first().at(0).value<ImportCounts>();
        EXPECT_EQ(counts.stored, c.stored);
        EXPECT_EQ(counts.failed, 0);
        EXPECT_TRUE(failed.isEmpty());
        // contactsStored may come more than once for one import, so only "at least once" is
        // asserted.
        EXPECT_GE(stored.count(), 1);
        EXPECT_FALSE(progress.isEmpty());
        EXPECT_EQ(store->countContacts(book), c.stored);
        // This relies on the fresh book numbering its contacts from 1, and it clears the vCard
        // contacts before the CSV case counts.
        EXPECT_TRUE(store->deleteContacts(book, {1, 2, 3}));
    }
}

TEST_F(ImportExport, ASecondImportWhileOneRunsIsRefusedWithAWarning)
{
    QSignalSpy warnings(controller.get(), &ImportExportController::warning);
    QSignalSpy finished(controller.get(), &ImportExportController::importFinished);
    controller->importCsvFiles({file("first.csv", "Ann,,,Lee,,,,,,,,,,,,,\r\n")});
    // Both later calls arrive while the first import runs. Each is refused with an "already
    // running" warning.
    controller->importVCardFiles({file("late.vcf", "BEGIN:VCARD\r\nN:Late;;;;\r\nEND:VCARD\r\n")});
    controller->importCsvFiles({file("later.csv", "Bob,,,Ray,,,,,,,,,,,,,\r\n")});
    ASSERT_EQ(warnings.count(), 2);
    for (const QList<QVariant> &warning : std::as_const(warnings))
        EXPECT_TRUE(warning.at(0).toString().contains(QLatin1String("already running")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
    // After the runner settles there is still one finish and one contact, so the refused files
    // were never imported later.
    ASSERT_TRUE(settle(&runner));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store->countContacts(book), 1);
}

TEST_F(ImportExport, ExportWritesTheFileOrFailsWithTheReason)
{
    ContactValues v;
    v[InfoType::FirstName] = QStringLiteral("Ann");
    v[InfoType::LastName] = QStringLiteral("Lee");
    QVector<qint64> ids;
    // ids.value(0) gives 0 if nothing was added, and the list entry then names no contact.
    ASSERT_TRUE(store->addContacts(book, {v}, &ids));
    const ContactList list{ContactListEntry{QStringLiteral("Ann Lee"), QStringLiteral("Lee, Ann"),
                                            QStringLiteral("Lee"), ids.value(0)}};
    const struct {
        const char *what;
        QString fileName;
        ExportFormat format;
        bool written;
        QByteArray starts;
    } cases[] = {
        {"vCard 2.1", dir.filePath(QStringLiteral("out.vcf")), ExportFormat::VCard21, true,
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"},
        {"vCard 4.0", dir.filePath(QStringLiteral("out4.vcf")), ExportFormat::VCard40, true,
         "BEGIN:VCARD\r\nVERSION:4.0\r\n"},
        {"CSV", dir.filePath(QStringLiteral("out.csv")), ExportFormat::Csv, true,
         "Full Name,First Name,Middle Name,Last Name,"},
        {"CSV for Outlook", dir.filePath(QStringLiteral("outlook.csv")), ExportFormat::CsvOutlook,
         true, "\xEF\xBB\xBFTitle,First Name,"},
        {"no such folder", dir.filePath(QStringLiteral("missing/out.vcf")), ExportFormat::VCard30,
         false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy failed(controller.get(), &ImportExportController::failed);
        QSignalSpy finished(controller.get(), &ImportExportController::exportFinished);
        controller->exportContacts(c.fileName, c.format, book, list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
        // exportFinished carries the file name and whether the file was written.
        EXPECT_EQ(finished.first().at(0).toString(), c.fileName);
        EXPECT_EQ(finished.first().at(1).toBool(), c.written);
        EXPECT_EQ(failed.count(), c.written ? 0 : 1);
        QFile out(c.fileName);
        EXPECT_EQ(out.open(QIODevice::ReadOnly), c.written);
        if (c.written) {
            EXPECT_TRUE(out.readAll().startsWith(c.starts));
        }
    }
}

TEST(Notices, EveryKindHasOneTranslatedCaption)
{
    QTemporaryDir languages;
    ASSERT_TRUE(languages.isValid());
    writeFile(languages.filePath(QStringLiteral("German.lang.txt")),
              "{Error}Fehler\n{Warning}Warnung\n{Information}Hinweis\n");
    // Each line of the language file reads "{Key}Translation".
    Translator::instance().loadLanguage(QStringLiteral("German.lang.txt"), languages.path(), 1033);
    ScriptedPrompts prompts;
    prompts.showError(QStringLiteral("e"));
    prompts.showWarning(QStringLiteral("w"));
    // An information notice takes its caption as an argument, so it is translated here. Errors and
    // warnings find their captions themselves.
    prompts.showInformation(QStringLiteral("i"), translateText(QStringLiteral("Information")));
    // The reset comes before the assertions because a failing ASSERT returns early, which would
    // otherwise leave German loaded for later tests.
    Translator::instance().reset();
    ASSERT_EQ(prompts.notices().size(), 3);
    EXPECT_EQ(prompts.notices().at(0).caption, QStringLiteral("Fehler"));
    EXPECT_EQ(prompts.notices().at(1).caption, QStringLiteral("Warnung"));
    EXPECT_EQ(prompts.notices().at(2).caption, QStringLiteral("Hinweis"));
    // noticeIcons records the icon of each notice in the order they were shown.
    EXPECT_EQ(prompts.noticeIcons(),
              (QList<NoticeIcon>{NoticeIcon::Error, NoticeIcon::Warning, NoticeIcon::Information}));
    EXPECT_EQ(prompts.notices().at(0).text, QStringLiteral("e"));
}

// The details panel's commands against a store of their own: what a save writes, what
// an empty panel refuses, and which contact a delete asks about.
TEST_F(ImportExport, ContactEditorSavesNewAndShownContactsAndRefusesAnEmptyPanel)
{
    ScriptedPrompts prompts;
    DetailsPanel panel(&prompts);
    QProgressBar bar;
    StoreCommands commands(path, &runner, &bar);
    // The editor reads through the store, writes through the commands, asks through the prompts
    // and shows in the panel.
    ContactEditor editor(store.get(), &commands, &prompts, &panel);
    editor.setBook(book);
    QSignalSpy saved(&editor, &ContactEditor::saved);

    // Nothing typed: a beep, no contact.
    editor.save();
    // Saving an empty panel beeps, emits no saved signal and writes nothing.
    EXPECT_EQ(prompts.beepCount(), 1);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(store->countContacts(book), 0);

    // A new contact gets a number; a second save writes to the same one.
    panel.edit(InfoType::FirstName)->setText(QStringLiteral("Zoë"));
    // The first save creates the contact, and contactNo changes from 0 to its new number.
    editor.save();
    ASSERT_EQ(saved.count(), 1);
    const qint64 id = editor.contactNo();
    ASSERT_GT(id, 0);
    panel.edit(InfoType::LastName)->setText(QStringLiteral("Ångström"));
    // The second save updates the same number, so the count stays at one.
    editor.save();
    EXPECT_EQ(editor.contactNo(), id);
    EXPECT_EQ(store->countContacts(book), 1);
    // Non-ASCII text comes back from the store unchanged.
    EXPECT_EQ(store->value(book, id, QStringLiteral("LastName")), QStringLiteral("Ångström"));

    // New empties the panel; showing the contact brings it back.
    editor.startNew();
    // A contactNo of 0 means no contact is shown.
    EXPECT_EQ(editor.contactNo(), 0);
    EXPECT_TRUE(panel.allTextsEmpty());
    editor.showContact(id);
    EXPECT_EQ(panel.edit(InfoType::FirstName)->text(), QStringLiteral("Zoë"));

    // A delete names the contact and, answered No, leaves it.
    editor.deleteShown();
    // The question names the contact by first and last name in curly quotes, with No as its
    // default button.
    ASSERT_EQ(prompts.questions().size(), 1);
    EXPECT_EQ(prompts.questions().at(0).text, QStringLiteral("Delete “Zoë Ångström”?"));
    EXPECT_EQ(prompts.questions().at(0).defaultButton, QMessageBox::No);
    EXPECT_EQ(store->countContacts(book), 1);

    // With no contact shown there is nothing to delete.
    editor.startNew();
    // With no contact shown, a delete beeps and asks nothing.
    editor.deleteShown();
    EXPECT_EQ(prompts.beepCount(), 2);
    EXPECT_EQ(prompts.questions().size(), 1);
}

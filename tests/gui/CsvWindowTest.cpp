// CSV files of other programs through the window: the column dialog for names no map
// knows, the choice remembered for the next file with that header, a first row of
// unknown names that may be a contact, the report of the columns not used, values
// without a field under More, and the export's three layouts.
#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "gui/CsvColumnsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

namespace
{

// Saves what a window shows when PENNACARD_TEST_SCREENSHOTS names a folder.
void keepScreenshot(QWidget *widget, const char *name)
{
    const QString folder = qEnvironmentVariable("PENNACARD_TEST_SCREENSHOTS");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

class MainWindowCsv : public MainWindowFixture
{
protected:
    CsvColumnsDialog *waitForColumnsDialog()
    {
        CsvColumnsDialog *dialog = nullptr;
        waitUntil([&] {
            dialog = window->findChild<CsvColumnsDialog *>(QStringLiteral("csvColumnsDialog"));
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    QString fieldOf(CsvColumnsDialog *dialog, int column)
    {
        QComboBox *box = dialog->findChild<QComboBox *>(QStringLiteral("csvField%1").arg(column));
        EXPECT_NE(box, nullptr) << column;
        return box ? box->currentData().toString() : QString();
    }
    void choose(CsvColumnsDialog *dialog, int column, const QString &choice)
    {
        QComboBox *box = dialog->findChild<QComboBox *>(QStringLiteral("csvField%1").arg(column));
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->findData(choice));
    }
};

const char kUnknownHeader[] = "Given Name,Family Name,Handynummer,Lieblingsfarbe\r\n"
                              "Anna,Berg,0151 222,blau\r\n"
                              "Ben,Ruf,0160 333,\"grün\r\nund gelb\"\r\n";

TEST_F(MainWindowCsv, UnknownColumnsAreAskedForAndTheChoiceIsRemembered)
{
    start();
    const QString file = dir.filePath(QStringLiteral("friends.csv"));
    writeFile(file, kUnknownHeader);
    prompts.setNextFiles({{file}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importCsvAction");

    CsvColumnsDialog *dialog = waitForColumnsDialog();
    ASSERT_NE(dialog, nullptr);
    // Only the two unknown columns are asked about, each with its first values and a
    // field guessed from its name.
    EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("csvField0")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("csvHeader2"))->text(),
              QStringLiteral("Handynummer"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("csvValues2"))->text(),
              QStringLiteral("0151 222 · 0160 333"));
    EXPECT_EQ(fieldOf(dialog, 2), QStringLiteral("Phone1"));
    EXPECT_EQ(fieldOf(dialog, 3), QStringLiteral("Unused"));
    // Known names make the first row a header for sure: no way to say it is a contact.
    EXPECT_EQ(dialog->findChild<QCheckBox *>(QStringLiteral("csvFirstRowIsContact")), nullptr);
    choose(dialog, 3, QStringLiteral("Ignore"));
    EXPECT_EQ(finished.count(), 0); // nothing is stored before the answer
    dialog->findChild<QPushButton *>(QStringLiteral("csvColumnsOk"))->click();

    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 2; }));
    // The header row is no contact.
    EXPECT_EQ(captions(), (QStringList{"Anna Berg", "Ben Ruf"}));
    EXPECT_EQ(prompts.notices().last().text,
              QStringLiteral("Imported 2 contacts from 1 file; columns not used: Lieblingsfarbe"));
    EXPECT_TRUE(QFile::exists(dataFolder + QLatin1String("csv-columns.json")));

    // The next file with the same header starts from the choices made.
    const QString again = dir.filePath(QStringLiteral("again.csv"));
    writeFile(again, kUnknownHeader);
    prompts.setNextFiles({{again}});
    trigger("importCsvAction");
    dialog = waitForColumnsDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fieldOf(dialog, 2), QStringLiteral("Phone1"));
    EXPECT_EQ(fieldOf(dialog, 3), QStringLiteral("Ignore"));
    // Cancel passes the file over: nothing more is stored.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 2; }));
    EXPECT_EQ(captions().size(), 2);
}

TEST_F(MainWindowCsv, StoredValuesOfAMappedFile)
{
    start();
    const QString file = dir.filePath(QStringLiteral("friends.csv"));
    writeFile(file, kUnknownHeader);
    prompts.setNextFiles({{file}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importCsvAction");
    CsvColumnsDialog *dialog = waitForColumnsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->accept(); // the guesses as they stand: a phone, and a column for the notes
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    // A fresh store numbers the two contacts 1 and 2, in file order.
    EXPECT_EQ(storedValue(1, "FirstName"), QStringLiteral("Anna"));
    EXPECT_EQ(storedValue(1, "Phone1"), QStringLiteral("0151 222"));
    EXPECT_EQ(storedValue(1, "Notes"), QStringLiteral("Lieblingsfarbe: blau"));
    EXPECT_EQ(storedValue(2, "Phone1"), QStringLiteral("0160 333"));
    // A line break inside a quoted value stays as the file wrote it.
    EXPECT_EQ(storedValue(2, "Notes"), QStringLiteral("Lieblingsfarbe: grün\r\nund gelb"));
    EXPECT_EQ(prompts.notices().last().text,
              QStringLiteral("Imported 2 contacts from 1 file; columns not used: Lieblingsfarbe"));
}

// A first row of names no map knows, above rows of phone numbers: the dialog asks, and
// the person either names the columns or says the row is a contact.
TEST_F(MainWindowCsv, FirstRowOfUnknownNamesIsAskedAbout)
{
    // Each case imports the same file again; a fresh store numbers contacts from 1.
    const struct {
        const char *name;
        bool firstRowIsContact;
        QStringList captions; // of the whole book after the case
        QVector<std::pair<const char *, const char *>> firstNameAndPhone; // by new contact
    } cases[] = {
        {"named columns", false, {"Anna Berg"}, {{"Anna", "0151 222"}}},
        {"the first row is a contact: by position",
         true,
         // The list writes the empty last name's place as it does for any contact.
         {"Anna Berg", "Berg 0151 222", "Zuname Handynummer"},
         {{"Zuname", ""}, {"Berg", ""}}},
    };
    start();
    qint64 next = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("people.csv"));
        writeFile(file, "Rufname;Zuname;Handynummer\r\nAnna;Berg;0151 222\r\n");
        prompts.setNextFiles({{file}});
        QSignalSpy finished(window.get(), &MainWindow::importFinished);
        trigger("importCsvAction");
        CsvColumnsDialog *dialog = waitForColumnsDialog();
        ASSERT_NE(dialog, nullptr);
        auto *contact = dialog->findChild<QCheckBox *>(QStringLiteral("csvFirstRowIsContact"));
        ASSERT_NE(contact, nullptr);
        EXPECT_FALSE(contact->isChecked());
        EXPECT_EQ(fieldOf(dialog, 2), QStringLiteral("Phone1"));
        choose(dialog, 0, QStringLiteral("FirstName"));
        choose(dialog, 1, QStringLiteral("LastName"));
        contact->setChecked(c.firstRowIsContact);
        keepScreenshot(dialog, c.firstRowIsContact ? "csv-first-row-contact.png"
                                                   : "csv-first-row-header.png");
        dialog->findChild<QPushButton *>(QStringLiteral("csvColumnsOk"))->click();
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return captions().size() == c.captions.size(); }));
        EXPECT_EQ(captions(), c.captions);
        for (const auto &[firstName, phone] : c.firstNameAndPhone) {
            EXPECT_EQ(storedValue(next, "FirstName"), QString::fromUtf8(firstName));
            EXPECT_EQ(storedValue(next, "Phone1"), QString::fromUtf8(phone));
            ++next;
        }
    }
}

// A file without a header is read by position only when it has our own columns; any
// other opens the column dialog with the columns by number and the first rows as their
// values, and nothing is stored until the person says what they hold.
TEST_F(MainWindowCsv, FilesWithoutAHeaderThatAreNoneOfOursAreAskedAbout)
{
    const struct {
        const char *name;
        const char *text;
        bool asked;
        const char *guessOfColumn3; // the field offered for the third column
        const char *caption;        // of the first contact stored
    } cases[] = {
        {"ours", "Ann Lee,Ann,,Lee,,,,0151 1,,,ann@x.org,,,,,,\r\n", false, "", "Ann Lee"},
        {"ours with an empty name", ",,,,,,Acme,,,,x@y.org,,,,,,\r\n", false, "", "Acme"},
        {"foreign, words only", "Hans,Meier,Koch\r\nEva,Roth,Maler\r\n", true, "Unused",
         "Hans Meier"},
        {"foreign, an e-mail in column 3", "Hans,Meier,hans@example.de,+49 30 1234\r\n", true,
         "Email1", "Hans Meier"},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("people.csv"));
        writeFile(file, c.text);
        prompts.setNextFiles({{file}});
        QSignalSpy finished(window.get(), &MainWindow::importFinished);
        const qsizetype before = captions().size();
        trigger("importCsvAction");
        if (c.asked) {
            CsvColumnsDialog *dialog = waitForColumnsDialog();
            ASSERT_NE(dialog, nullptr);
            // Nothing is stored while the person chooses.
            EXPECT_EQ(captions().size(), before);
            EXPECT_EQ(dialog->findChild<QCheckBox *>(QStringLiteral("csvFirstRowIsContact")),
                      nullptr);
            auto *first = dialog->findChild<QLabel *>(QStringLiteral("csvHeader0"));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->text(), QStringLiteral("Column 1"));
            auto *values = dialog->findChild<QLabel *>(QStringLiteral("csvValues0"));
            ASSERT_NE(values, nullptr);
            EXPECT_TRUE(values->text().startsWith(QLatin1String("Hans")))
                << values->text().toStdString();
            EXPECT_EQ(fieldOf(dialog, 2), QString::fromUtf8(c.guessOfColumn3));
            choose(dialog, 0, QStringLiteral("FirstName"));
            choose(dialog, 1, QStringLiteral("LastName"));
            keepScreenshot(dialog, "csv-no-header.png");
            dialog->findChild<QPushButton *>(QStringLiteral("csvColumnsOk"))->click();
        }
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return captions().size() > before; }));
        EXPECT_TRUE(captions().contains(QString::fromUtf8(c.caption)))
            << captions().join(u',').toStdString();
        EXPECT_EQ(window->findChild<CsvColumnsDialog *>(QStringLiteral("csvColumnsDialog")) &&
                      window->findChild<CsvColumnsDialog *>(QStringLiteral("csvColumnsDialog"))
                          ->isVisible(),
                  false);
    }
}

// What the seventeen fields have no place for is shown under More after the import.
TEST_F(MainWindowCsv, ValuesWithoutAFieldShowUnderMore)
{
    start();
    const QString file = dir.filePath(QStringLiteral("outlook.csv"));
    writeFile(file, "Title,First Name,Last Name,Job Title,Business Fax,Pager,Mobile Phone,"
                    "Business Street,Business City,Home Street\r\n"
                    "Dr.,Ann,Lee,Engineer,555 1,555 2,0151,Work St 1,Worktown,Home St 2\r\n");
    prompts.setNextFiles({{file}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importCsvAction");
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return captions().size() == 1; }));
    EXPECT_EQ(prompts.notices().last().text, QStringLiteral("Imported 1 contact from 1 file"));
    selectRows({0});
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("0151"));
    EXPECT_TRUE(details()->moreArea()->isVisible());
    keepScreenshot(window.get(), "csv-more.png");
    const auto *form = qobject_cast<QFormLayout *>(details()->moreArea()->widget()->layout());
    ASSERT_NE(form, nullptr);
    QStringList rows;
    for (int r = 0; r < form->rowCount(); ++r)
        rows.append(
            qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text() +
            QStringLiteral(": ") +
            qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::FieldRole)->widget())->text());
    for (const char *expected : {"Name prefix: Dr.", "Title: Engineer", "Phone (fax, work): 555 1",
                                 "Phone (pager): 555 2", "Address (work): Work St 1, Worktown"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(expected)))
            << expected << " not in " << rows.join(u'|').toStdString();
    EXPECT_TRUE(storedValue(1, "Notes").isEmpty()) << storedValue(1, "Notes").toStdString();
}

TEST_F(MainWindowCsv, ExportOffersTheThreeLayouts)
{
    start(QLatin1Char(';'));
    addContact(QStringLiteral("Ann"), QString(), QStringLiteral("Lee"));
    waitForLoad([this] { window->loadContacts(); });
    const struct {
        int type;
        QByteArray begins;
    } cases[] = {
        {0, "Full Name;First Name;Middle Name;Last Name;"},
        {1, "First Name,Middle Name,Last Name,Phonetic First Name,"},
        {2, "\xEF\xBB\xBFTitle,First Name,Middle Name,Last Name,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const QString out = dir.filePath(QStringLiteral("out%1.csv").arg(c.type));
        prompts.setNextFiles({{out}});
        prompts.setNextFileType(c.type);
        exportWith("exportCsvAction");
        EXPECT_EQ(prompts.filters().last(),
                  (QStringList{"CSV Files (*.csv)", "Google Contacts CSV (*.csv)",
                               "Outlook CSV (*.csv)"}));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(c.begins)) << bytes.left(80).toStdString();
        EXPECT_TRUE(bytes.contains("Ann")) << bytes.toStdString();
    }
}

} // namespace

// CSV files of other programs through the window: the column dialog for names no map
// knows, the choice remembered for the next file with that header, the report of the
// columns not used, and the export's three layouts.
#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "gui/CsvColumnsDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace
{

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
        {1, "Name,Given Name,Additional Name,Family Name,"},
        {2, "\xEF\xBB\xBFTitle,First Name,Middle Name,Last Name,"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const QString out = dir.filePath(QStringLiteral("out%1.csv").arg(c.type));
        prompts.setNextFiles({{out}});
        prompts.setNextFileType(c.type);
        exportWith("exportCsvAction");
        EXPECT_EQ(prompts.filters().last(),
                  QStringLiteral("CSV Files (*.csv)|*.csv|Google Contacts CSV (*.csv)|*.csv|"
                                 "Outlook CSV (*.csv)|*.csv"));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith(c.begins)) << bytes.left(80).toStdString();
        EXPECT_TRUE(bytes.contains("Ann")) << bytes.toStdString();
    }
}

} // namespace

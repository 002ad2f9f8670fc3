// Whole cards in the window: what a card holds beyond the seventeen fields is shown
// under "More", survives an edit, and a card imported again finds its contact.
#include "MainWindowFixture.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"

#include "contact/ExtraProperties.h"

#include <QDir>
#include <QDropEvent>
#include <QFormLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>

namespace
{

// A card with more than the fields hold: a title, a name prefix, a fourth phone, a fax,
// and a phone with Apple's own label.
const char kAnnCard[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nN:Lee;Ann;;Dr.;\r\n"
                        "FN:Ann Lee\r\nTITLE:Engineer\r\nTEL;TYPE=CELL:111\r\n"
                        "TEL;TYPE=HOME:222\r\nTEL;TYPE=WORK:333\r\nTEL;TYPE=WORK:444\r\n"
                        "TEL;TYPE=FAX,WORK:555\r\nitem1.TEL:666\r\n"
                        "item1.X-ABLabel:_$!<Other>!$_\r\nEND:VCARD\r\n";

// The values by their stored names, one text, so that a failure shows what differs.
// REV is left out: the store stamps a contact that had none when it writes it back.
std::string named(const ContactValues &values)
{
    QStringList out;
    for (int i = 0; i < kStoredInfoTypeCount; ++i) {
        if (infoTypeAt(i) != InfoType::Revision)
            out.append(infoTypeName(infoTypeAt(i)) + QLatin1Char('=') + values.values[i]);
    }
    return out.join(u'\n').toStdString();
}

QByteArray card(const char *uid, const char *first, const char *last)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%3;%2;;;\r\nFN:%2 %3\r\n"
                          "END:VCARD\r\n")
        .arg(QLatin1String(uid), QLatin1String(first), QLatin1String(last))
        .toUtf8();
}

} // namespace

class WholeCards : public MainWindowFixture
{
protected:
    // Imports through the menu and waits until the list shows the result.
    void importFile(const QString &path)
    {
        prompts.setNextFiles({{path}});
        QSignalSpy finished(window.get(), &MainWindow::importFinished);
        trigger("importVCardAction");
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
        waitForLoad([] {});
    }

    // The rows of "More" as the panel shows them: "caption: value".
    QStringList moreRows() const
    {
        const QScrollArea *area = details()->moreArea();
        const auto *form = qobject_cast<QFormLayout *>(area->widget()->layout());
        QStringList rows;
        for (int r = 0; form && r < form->rowCount(); ++r) {
            const auto *caption =
                qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            const auto *value =
                qobject_cast<QLabel *>(form->itemAt(r, QFormLayout::FieldRole)->widget());
            rows.append(caption->text() + QStringLiteral(": ") + value->text());
        }
        return rows;
    }

    QStringList sortedCaptions()
    {
        QStringList c = captions();
        c.sort();
        return c;
    }

    qint64 contactNamed(const QString &first)
    {
        QVector<NameRow> rows;
        EXPECT_TRUE(store().listNames(window->activeBookId(), &rows));
        for (const NameRow &row : rows) {
            if (store().contactValues(window->activeBookId(), row.contactNo)[InfoType::FirstName] ==
                first)
                return row.contactNo;
        }
        return 0;
    }
};

TEST_F(WholeCards, MoreShowsTheKeptPropertiesAndAnEditKeepsThem)
{
    start();
    const qint64 work = store().addBook(QStringLiteral("Work"));
    window.reset();
    start();
    ASSERT_NE(window->activeBookId(), work);
    const QString file = dir.filePath(QStringLiteral("ann.vcf"));
    writeFile(file, kAnnCard);
    importFile(file);
    ASSERT_EQ(captions().size(), 1);
    selectRows({0});
    const qint64 ann = window->activeContactNo();

    EXPECT_TRUE(details()->moreArea()->isVisible());
    const QStringList rows = moreRows();
    for (const char *expected : {"Title: Engineer", "Name prefix: Dr.", "Phone (work): 444",
                                 "Phone (fax, work): 555", "Phone (Other): 666"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(expected)))
            << expected << " not in " << rows.join(u'|').toStdString();
    // The values are there to be selected and copied, not edited.
    for (const QLabel *value :
         details()->moreArea()->findChildren<QLabel *>(QStringLiteral("moreValue"))) {
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(value->textInteractionFlags() & Qt::TextEditable);
    }

    const QString uid = storedValue(ann, "Uid");
    const QString extra = storedValue(ann, "Card");
    EXPECT_EQ(uid, QStringLiteral("ann-1"));
    ASSERT_TRUE(extra.contains(QLatin1String("TITLE:Engineer"))) << extra.toStdString();
    ASSERT_TRUE(extra.contains(QLatin1String("444"))) << extra.toStdString();

    // An edit in the panel writes the fields and gives back the rest of the card whole.
    edit(InfoType::FirstName)->setText(QStringLiteral("Anna"));
    waitForLoad([this] { details()->saveButton()->click(); });
    EXPECT_EQ(storedValue(ann, "FirstName"), QStringLiteral("Anna"));
    EXPECT_EQ(storedValue(ann, "Uid"), uid);
    // Only the name changed in the card: N and the FN composed from it.
    EXPECT_EQ(QString(storedValue(ann, "Card"))
                  .replace(QStringLiteral("N:Lee;Anna;;Dr.;"), QStringLiteral("N:Lee;Ann;;Dr.;"))
                  .replace(QStringLiteral("FN:Anna Lee"), QStringLiteral("FN:Ann Lee"))
                  .section(QStringLiteral("\nRevision\t"), 0, 0),
              QString(extra).section(QStringLiteral("\nRevision\t"), 0, 0));
    EXPECT_FALSE(storedValue(ann, "Revision").isEmpty());
    EXPECT_EQ(window->activeContactNo(), ann);
    EXPECT_EQ(moreRows(), rows);

    // New empties "More"; the new contact gets a UID of its own.
    newButton()->click();
    EXPECT_FALSE(details()->moreArea()->isVisibleTo(details()));
    EXPECT_TRUE(moreRows().isEmpty());
    edit(InfoType::FirstName)->setText(QStringLiteral("Zed"));
    waitForLoad([this] { details()->saveButton()->click(); });
    const qint64 zed = contactNamed(QStringLiteral("Zed"));
    ASSERT_NE(zed, 0);
    const QString zedUid = storedValue(zed, "Uid");
    EXPECT_FALSE(zedUid.isEmpty());
    EXPECT_NE(zedUid, uid);
    EXPECT_TRUE(storedValue(zed, "Extra").isEmpty());
    EXPECT_FALSE(details()->moreArea()->isVisibleTo(details()));

    // Another book shows nothing of Ann's card.
    selectRows({0});
    ASSERT_EQ(window->activeContactNo(), ann);
    ASSERT_TRUE(details()->moreArea()->isVisibleTo(details()));
    waitForLoad([this, work] { bookCombo()->setCurrentIndex(bookCombo()->findData(work)); });
    ASSERT_EQ(window->activeBookId(), work);
    EXPECT_FALSE(details()->moreArea()->isVisibleTo(details()));
    EXPECT_TRUE(moreRows().isEmpty());
}

TEST_F(WholeCards, MoreSpeaksThePanelsLanguage)
{
    start();
    const QString file = dir.filePath(QStringLiteral("ann.vcf"));
    writeFile(file, kAnnCard);
    importFile(file);
    selectRows({0});
    Translator::instance().loadLanguage(QStringLiteral("German.lang.txt"),
                                        QStringLiteral(PENNACARD_SOURCE_DIR "/data/Languages"), 0);
    details()->retranslate();
    // The rows made anew in the other language count at once for the area's height.
    EXPECT_GE(details()->moreArea()->sizeHint().height(),
              5 * details()->fontMetrics().lineSpacing());
    EXPECT_EQ(details()->findChild<QLabel *>(QStringLiteral("moreLabel"))->text(),
              QStringLiteral("Weitere Angaben"));
    const QStringList rows = moreRows();
    for (const char *expected : {"Position: Engineer", "Anrede: Dr.", "Telefon (Arbeit): 444",
                                 "Telefon (Fax, Arbeit): 555"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(expected)))
            << expected << " not in " << rows.join(u'|').toStdString();
}

TEST_F(WholeCards, ManyKeptPropertiesScrollInsteadOfGrowingTheWindow)
{
    start();
    const QSize least = window->minimumSizeHint();
    QByteArray bytes =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:many\r\nFN:Many Props\r\nN:Props;Many;;;\r\n";
    for (int i = 0; i < 60; ++i)
        bytes += QStringLiteral("NICKNAME:Nick %1\r\n").arg(i).toUtf8();
    bytes += "END:VCARD\r\n";
    const QString file = dir.filePath(QStringLiteral("many.vcf"));
    writeFile(file, bytes);
    importFile(file);
    selectRows({0});
    ASSERT_EQ(moreRows().size(), 60);
    const int line = details()->fontMetrics().lineSpacing();
    EXPECT_LE(window->minimumSizeHint().height(), least.height() + 5 * line);
}

// Importing a file again asks once what to do with the cards whose contacts the book
// has; each answer does what it says, and the summary tells it.
TEST_F(WholeCards, ReimportAsksOnceAndDoesWhatTheAnswerSays)
{
    const struct {
        const char *name;
        QMessageBox::StandardButton answer;
        bool drop; // dropped on the window instead of chosen through the menu
        QStringList captions;
        const char *summary; // the notice, or empty when none comes
    } cases[] = {
        {"update",
         QMessageBox::Yes,
         false,
         {QStringLiteral("Ann Renamed"), QStringLiteral("Bob Ray"), QStringLiteral("Cem Oz")},
         "Imported 1 contact from 1 file\nUpdated 2 contacts already in this book"},
        {"add as new",
         QMessageBox::No,
         true,
         {QStringLiteral("Ann Lee"), QStringLiteral("Ann Renamed"), QStringLiteral("Bob Ray"),
          QStringLiteral("Bob Ray"), QStringLiteral("Cem Oz")},
         "Imported 3 contacts from 1 file"},
        {"skip",
         QMessageBox::Discard,
         false,
         {QStringLiteral("Ann Lee"), QStringLiteral("Bob Ray"), QStringLiteral("Cem Oz")},
         "Imported 1 contact from 1 file\nSkipped 2 contacts already in this book"},
        {"cancel",
         QMessageBox::Cancel,
         false,
         {QStringLiteral("Ann Lee"), QStringLiteral("Bob Ray")},
         ""},
    };
    const QString first = dir.filePath(QStringLiteral("first.vcf"));
    writeFile(first, card("u-ann", "Ann", "Lee") + card("u-bob", "Bob", "Ray"));
    const QString again = dir.filePath(QStringLiteral("again.vcf"));
    writeFile(again, card("u-ann", "Ann", "Renamed") + card("u-bob", "Bob", "Ray") +
                         card("u-cem", "Cem", "Oz"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        closeStore();
        QFile::remove(dataFolder + QLatin1String("books.db"));
        prompts = ScriptedPrompts();
        start();
        importFile(first);
        ASSERT_EQ(prompts.questions().size(), 0); // nothing to ask about in an empty book
        const qsizetype noticesBefore = prompts.notices().size();

        prompts.setNextAnswers({c.answer});
        QSignalSpy finished(window.get(), &MainWindow::importFinished);
        if (c.drop) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(again)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &drop);
        } else {
            prompts.setNextFiles({{again}});
            trigger("importVCardAction");
        }
        ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
        waitForLoad([this] { window->loadContacts(); });

        ASSERT_EQ(prompts.questions().size(), 1);
        const ScriptedPrompts::Shown &asked = prompts.questions().first();
        EXPECT_EQ(asked.text,
                  QStringLiteral("Replace 2 contacts with the cards from the file? Values that "
                                 "the file does not hold are removed."));
        EXPECT_EQ(asked.buttons,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(asked.defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(sortedCaptions(), c.captions);
        const QString summary = QString::fromUtf8(c.summary);
        if (summary.isEmpty()) {
            EXPECT_EQ(prompts.notices().size(), noticesBefore);
        } else {
            ASSERT_EQ(prompts.notices().size(), noticesBefore + 1);
            EXPECT_EQ(prompts.notices().last().text, summary);
        }
        // Every contact has a UID of its own, whatever the answer.
        EXPECT_EQ(countRows("SELECT COUNT(DISTINCT INFOVALUE) FROM CONTACTS WHERE INFOTYPE='Uid'"),
                  c.captions.size());
    }
}

TEST_F(WholeCards, UndoOfAReimportPutsTheUpdatedContactsBack)
{
    start();
    const QString first = dir.filePath(QStringLiteral("first.vcf"));
    writeFile(first, QByteArray(kAnnCard) + card("u-bob", "Bob", "Ray"));
    importFile(first);
    selectRows({0});
    const qint64 ann = window->activeContactNo();
    const ContactValues annBefore = store().contactValues(window->activeBookId(), ann);

    // The same Ann without her title, Bob unchanged, and one new contact.
    const QString again = dir.filePath(QStringLiteral("again.vcf"));
    writeFile(again, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nN:Lee;Anna;;;\r\nEND:VCARD\r\n" +
                         card("u-bob", "Bob", "Ray") + card("u-cem", "Cem", "Oz"));
    prompts.setNextAnswers({QMessageBox::Yes});
    importFile(again);
    const ContactValues annAfter = store().contactValues(window->activeBookId(), ann);
    ASSERT_EQ(annAfter[InfoType::FirstName], QStringLiteral("Anna"));
    // The panel shows what Ann holds now, so that a Save keeps the card's values.
    ASSERT_EQ(window->activeContactNo(), ann);
    EXPECT_EQ(edit(InfoType::FirstName)->text(), QStringLiteral("Anna"));
    EXPECT_FALSE(details()->moreArea()->isVisibleTo(details()));
    ASSERT_TRUE(keptText(annAfter).isEmpty()) << keptText(annAfter).toStdString();
    ASSERT_EQ(captions().size(), 3);
    EXPECT_EQ(action("undoAction")->text(), QStringLiteral("Undo Import 3 Contacts"));

    waitForLoad([this] { trigger("undoAction"); });
    EXPECT_EQ(named(store().contactValues(window->activeBookId(), ann)), named(annBefore));
    EXPECT_EQ(sortedCaptions(),
              (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bob Ray")}));

    waitForLoad([this] { trigger("redoAction"); });
    EXPECT_EQ(named(store().contactValues(window->activeBookId(), ann)), named(annAfter));
    EXPECT_EQ(captions().size(), 3);

    waitForLoad([this] { trigger("undoAction"); });
    EXPECT_EQ(named(store().contactValues(window->activeBookId(), ann)), named(annBefore));
}

// Cards as three other programs write them: each shows its own extras under "More", and
// the same file imported again into the same book changes no count.
TEST_F(WholeCards, CardsOfOtherProgramsShowTheirExtrasAndComeBackOnce)
{
    const QString corpus = QStringLiteral(PENNACARD_CORPUS_DIR "/vcard");
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "corpus folder not found: " << corpus.toStdString();
    const struct {
        const char *file;
        std::vector<const char *> rows;
    } cases[] = {
        {"mangstadt__ez-vcard/John_Doe_IPHONE.vcf",
         {"Name prefix: Mr.", "Nickname: Johny", "Title: Money Counter",
          "Phone (home, fax): 905-888-1234", "Phone (pager): 905-111-1234",
          "Phone (Assistant Phone): 905-222-1234"}},
        {"CyanogenMod__android_frameworks_opt_vcard/v21_complicated.vcf",
         {"Role: Fish Cake Keeper!", "Title: Shrimp Man", "Location: 35.6563854,139.6994233",
          "Phone (video): 0322222222"}},
        {"mangstadt__ez-vcard/John_Doe_MS_OUTLOOK.vcf",
         {"Name suffix: Sr.", "Title: Money Counter", "Role: Counting Money"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        window.reset();
        closeStore();
        QFile::remove(dataFolder + QLatin1String("books.db"));
        prompts = ScriptedPrompts();
        start();
        const QString file = corpus + QLatin1Char('/') + QString::fromLatin1(c.file);
        importFile(file);
        ASSERT_EQ(captions().size(), 1);
        selectRows({0});
        const QStringList rows = moreRows();
        for (const char *expected : c.rows)
            EXPECT_TRUE(rows.contains(QString::fromUtf8(expected)))
                << expected << " not in " << rows.join(u'|').toStdString();

        prompts.setNextAnswers({QMessageBox::Yes});
        importFile(file);
        EXPECT_EQ(prompts.questions().size(), 1);
        EXPECT_EQ(captions().size(), 1);
        EXPECT_EQ(countRows("SELECT COUNT(DISTINCT CONTACTNO) FROM CONTACTS"), 1);
    }
}

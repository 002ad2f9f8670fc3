// Undo and redo of the window's commands, the trash, and merging: driven through the
// window as a person would, checked against what the store holds.
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include "gui/MergeDuplicatesDialog.h"
#include "gui/TrashDialog.h"

#include <QTreeWidget>

namespace
{

} // namespace

// Polls until a visible MergeDuplicatesDialog is among the window's children and returns it. If
// several are visible, the last one found wins. If waitUntil gives up, the last pass found none,
// so the result is nullptr and the callers' ASSERT_NE stops the test.
MergeDuplicatesDialog *MainWindowFixture::waitForMergeDialog()
{
    MergeDuplicatesDialog *dialog = nullptr;
    waitUntil([&] {
        // Reset on each pass, so a dialog that was seen once and has since been hidden is not
        // returned.
        dialog = nullptr;
        for (MergeDuplicatesDialog *d : window->findChildren<MergeDuplicatesDialog *>()) {
            // Hidden dialogs left over from an earlier command stay among the children and are
            // skipped.
            if (d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    });
    return dialog;
}

// Helpers shared by the undo, trash and merge tests: a text snapshot of the store, direct adds,
// opening the trash, and Undo and Redo as menu commands.
class UndoFixture : public MainWindowFixture
{
protected:
    // Everything a person could see: each listed book with each listed contact's values.
    // REV is left out: it tells when a contact was last written, and undo writes too.
    QString dumpStore()
    {
        // Books come in the order loadBooks gives them, and each book's contacts in listNames
        // order. Any change in a book, a contact number or a value therefore changes the returned
        // string.
        QVector<BookEntry> books;
        EXPECT_TRUE(store().loadBooks(&books));
        QStringList out;
        for (const BookEntry &book : books) {
            out.append(QStringLiteral("book ") + book.name);
            QVector<NameRow> rows;
            EXPECT_TRUE(store().listNames(book.id, &rows));
            for (const NameRow &row : rows) {
                // REV moves on with every save, an undo's too: everything else must return.
                ContactValues v = store().contactValues(book.id, row.contactNo);
                // The revision slot is cleared here and also skipped below, so it plays no part in
                // the comparison.
                v[InfoType::Revision].clear();
                // The stored card text carries its own REV line as well. It is parsed, the
                // revision property is dropped and the card is joined again, so that line cannot
                // differ either.
                CardProperties card = parseCard(v[InfoType::Card]);
                card.removeIf([](const CardProperty &p) { return p.role == CardRole::Revision; });
                v[InfoType::Card] = joinCard(card);
                QStringList values;
                // Only the first kStoredInfoTypeCount types are stored values, and the revision
                // type is left out of the joined line.
                for (int i = 0; i < kStoredInfoTypeCount; ++i) {
                    if (infoTypeAt(i) != InfoType::Revision)
                        values.append(v.values[i]);
                }
                // The contact number leads each line. A redo that brought a contact back under a
                // new number would make the snapshot differ.
                out.append(QString::number(row.contactNo) + QLatin1Char(':') +
                           values.join(QLatin1Char('|')));
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    // A book of 0 means the window's active book. The first new id is returned, or 0 through
    // value(0) if addContacts produced none.
    qint64 add(const ContactValues &v, qint64 book = 0)
    {
        QVector<qint64> ids;
        EXPECT_TRUE(store().addContacts(book ? book : window->activeBookId(), {v}, &ids));
        return ids.value(0);
    }

    // Returns the trash dialog only after it has emitted listed, so its rows are filled before the
    // caller reads them.
    TrashDialog *openTrash()
    {
        trigger("trashAction");
        TrashDialog *dialog = window->findChild<TrashDialog *>();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            QSignalSpy listed(dialog, &TrashDialog::listed);
            EXPECT_TRUE(waitUntil([&] { return listed.count() > 0; }));
        }
        return dialog;
    }

    // Undo and Redo run inside waitForLoad, like every other command here, so the checks that
    // follow see the window after the step.
    void undo()
    {
        waitForLoad([this] { trigger("undoAction"); });
    }
    void redo()
    {
        waitForLoad([this] { trigger("redoAction"); });
    }
};

// Each command once: what it changed goes with Undo and comes again with Redo, and
// the Undo item names the step.
TEST_F(UndoFixture, EveryCommandIsUndoneAndRedone)
{
    // Two new cards whose import is one step, named "Import 2 Contacts".
    const QString vcf = dir.filePath(QStringLiteral("two.vcf"));
    writeFile(vcf, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Imported;Ida;;;\r\nFN:Ida Imported\r\n"
                   "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Imported;Ivo;;;\r\n"
                   "FN:Ivo Imported\r\nEND:VCARD\r\n");
    // Ann's card once more, changed, beside a new one.
    const QString again = dir.filePath(QStringLiteral("again.vcf"));
    // The first card has Ann's UID, so the import matches it to her and asks before replacing. The
    // second card matches nobody in the fresh store and is added.
    writeFile(again, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-uid\r\nN:Lee;Annie;;;\r\n"
                     "TITLE:Chief\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                     "N:Imported;Ida;;;\r\nEND:VCARD\r\n");
    // Each case gives the name for SCOPED_TRACE, the command as a person would give it, and the
    // text the Undo item must show afterwards.
    const struct {
        const char *name;
        std::function<void()> command;
        QString undoText;
    } cases[] = {
        {"save an edit",
         [this] {
             // Row 0 is an Ann Lee, as the expected Undo text shows.
             selectRows({0});
             edit(InfoType::Phone1)->setText(QStringLiteral("999"));
             waitForLoad([this] { details()->saveButton()->click(); });
         },
         QStringLiteral("Undo Save “Ann Lee”")},
        {"save a new contact",
         [this] {
             newButton()->click();
             edit(InfoType::FirstName)->setText(QStringLiteral("Zed"));
             waitForLoad([this] { details()->saveButton()->click(); });
         },
         QStringLiteral("Undo Save “Zed”")},
        {"delete",
         [this] {
             selectRows({2});
             // Yes answers the delete confirmation before the action asks it.
             prompts.setNextAnswers({QMessageBox::Yes});
             waitForLoad([this] { trigger("deleteAction"); });
         },
         QStringLiteral("Undo Delete “Bob Ray”")},
        {"merge selected",
         [this] {
             // Rows 1 and 2 are the second Ann Lee and Bob Ray. They merge into the first
             // selected, named "Ann Lee" in the Undo text.
             selectRows({1, 2});
             trigger("listMergeSelectedAction");
             MergeDuplicatesDialog *dialog = waitForMergeDialog();
             ASSERT_NE(dialog, nullptr);
             waitForLoad([dialog] { dialog->mergeButton()->click(); });
         },
         QStringLiteral("Undo Merge into “Ann Lee”")},
        {"merge duplicates",
         [this] {
             // In the active book only the two Ann Lee contacts share a name, so the dialog offers
             // one group.
             trigger("mergeDuplicatesAction");
             MergeDuplicatesDialog *dialog = waitForMergeDialog();
             ASSERT_NE(dialog, nullptr);
             waitForLoad([dialog] { dialog->mergeButton()->click(); });
         },
         QStringLiteral("Undo Merge Duplicates")},
        {"delete the book",
         [this] {
             // Deletes the active book, "My Address Book". The Work book must stay, and dumpStore
             // shows that it does.
             prompts.setNextAnswers({QMessageBox::Yes});
             waitForLoad([this] { toolButton("deleteBookButton")->click(); });
         },
         QStringLiteral("Undo Delete Address Book “My Address Book”")},
        {"import",
         [this, vcf] {
             // The next file prompt returns the two-card file.
             prompts.setNextFiles({{vcf}});
             // The spy is made before the trigger so an early importFinished is not missed. The
             // empty waitForLoad then lets the reload after the import finish.
             QSignalSpy finished(window.get(), &MainWindow::importFinished);
             trigger("importVCardAction");
             ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
             waitForLoad([] {});
         },
         QStringLiteral("Undo Import 2 Contacts")},
        {"import again, updating",
         [this, again] {
             prompts.setNextFiles({{again}});
             // Yes answers the question whether to replace Ann with the card from the file.
             prompts.setNextAnswers({QMessageBox::Yes});
             QSignalSpy finished(window.get(), &MainWindow::importFinished);
             trigger("importVCardAction");
             ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
             waitForLoad([] {});
             ASSERT_FALSE(prompts.questions().isEmpty());
             EXPECT_EQ(
                 prompts.questions().last().text,
                 QStringLiteral("Replace 1 contact with the card from the file? Values that the "
                                "file does not hold are removed."));
         },
         QStringLiteral("Undo Import 2 Contacts")},
    };
    // Each case starts from nothing. The window goes first, then the store is closed and its
    // database file removed, and start builds both anew.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        closeStore();
        QFile::remove(dataFolder + QLatin1String("books.db"));
        start();
        // A second book with its own contact lets every snapshot show that a command on the active
        // book leaves other books alone.
        const qint64 work = store().addBook(QStringLiteral("Work"));
        ContactValues ann = person(QStringLiteral("Ann"), QStringLiteral("Lee"),
                                   QStringLiteral("111"), QStringLiteral("ann@a.example"));
        // The UID lets the card in again.vcf find this contact.
        ann[InfoType::Uid] = QStringLiteral("ann-uid");
        add(ann);
        // A second Ann Lee with another phone and a note makes the duplicate group for both merge
        // cases.
        add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("222"), {},
                   QStringLiteral("met at work")));
        add(person(QStringLiteral("Bob"), QStringLiteral("Ray")));
        add(person(QStringLiteral("Wes"), QStringLiteral("Work")), work);
        // Contacts added straight to the store appear in the list only after loadContacts.
        waitForLoad([this] { window->loadContacts(); });
        // Adds made through the store are not steps, so every case starts with nothing to undo.
        EXPECT_FALSE(action("undoAction")->isEnabled());

        const QString before = dumpStore();
        c.command();
        const QString after = dumpStore();
        // If a command changed nothing, the before and after checks below would prove nothing.
        ASSERT_NE(after, before);
        EXPECT_EQ(action("undoAction")->text(), c.undoText);

        undo();
        EXPECT_EQ(dumpStore(), before);
        EXPECT_FALSE(action("undoAction")->isEnabled());
        // For "Undo Save “Ann Lee”", mid(4) keeps " Save “Ann Lee”", so the Redo item must read
        // "Redo Save “Ann Lee”".
        EXPECT_EQ(action("redoAction")->text(),
                  QStringLiteral("Redo") + c.undoText.mid(QStringLiteral("Undo").size()));
        redo();
        EXPECT_EQ(dumpStore(), after);
        // And once more, as a person going back and forth would.
        undo();
        EXPECT_EQ(dumpStore(), before);
    }
}

// Taking an import back is not a delete: the trash stays as it was, Redo brings the
// contacts back under their numbers, and once no redo can come they are gone for good.
TEST_F(UndoFixture, UndoOfAnImportLeavesTheTrashAlone)
{
    // Thirty cards make one import step whose contacts are many.
    start();
    QByteArray cards;
    for (int i = 0; i < 30; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Imported;Card" + QByteArray::number(i) +
                 ";;;\r\nEND:VCARD\r\n";
    const QString vcf = dir.filePath(QStringLiteral("thirty.vcf"));
    writeFile(vcf, cards);
    add(person(QStringLiteral("Kept"), QStringLiteral("Here")));
    // A contact trashed before the import gives the trash one entry that undoing the import must
    // not touch.
    const qint64 deleted = add(person(QStringLiteral("Del"), QStringLiteral("Eted")));
    ASSERT_TRUE(store().trashContacts(window->activeBookId(), {deleted}));
    const auto trashCount = [this] {
        QVector<TrashEntry> entries;
        EXPECT_TRUE(store().listTrash(&entries));
        return entries.size();
    };
    // Counts TRASH_CONTACTS rows whose WITHBOOK is 2, read straight from the database file. The
    // test expects such rows while a redo of the import is possible.
    const auto heldRows = [this] {
        return dump(dataFolder + QLatin1String("books.db"),
                    "SELECT COUNT(*) FROM TRASH_CONTACTS WHERE WITHBOOK=2")
            .value(0)
            .toInt();
    };

    prompts.setNextFiles({{vcf}});
    QSignalSpy finished(window.get(), &MainWindow::importFinished);
    trigger("importVCardAction");
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() > 0; }));
    waitForLoad([] {});
    const QString imported = dumpStore();

    undo();
    // The undone import adds nothing to the listed trash, yet its contacts are held in the file.
    EXPECT_EQ(trashCount(), 1) << "only the contact deleted before";
    EXPECT_GT(heldRows(), 0);
    // Emptying the trash meanwhile keeps what the redo needs.
    ASSERT_TRUE(store().emptyTrash());
    EXPECT_EQ(trashCount(), 0);
    redo();
    // The snapshot includes contact numbers, so equality shows the contacts came back under the
    // same numbers.
    EXPECT_EQ(dumpStore(), imported);
    EXPECT_EQ(trashCount(), 0);

    // Undone again, then a new step: the redo is gone and so are the held contacts.
    undo();
    ASSERT_GT(heldRows(), 0);
    // Deleting a contact is a new step. It drops the redo, and with it the held rows, perhaps
    // after the delete itself returns, hence the wait.
    selectRows({0});
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { trigger("deleteAction"); });
    EXPECT_TRUE(waitUntil([&] { return heldRows() == 0; }));
    EXPECT_FALSE(action("redoAction")->isEnabled());
    EXPECT_EQ(trashCount(), 1) << "the delete itself is listed";
}

// Undo and Redo of a save reload the details panel from the store, not only the list.
TEST_F(UndoFixture, UndoOfAnEditShowsTheOldValuesInThePanel)
{
    start();
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("111")));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    edit(InfoType::Phone1)->setText(QStringLiteral("999"));
    waitForLoad([this] { details()->saveButton()->click(); });
    undo();
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("111"));
    redo();
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("999"));
    // Ctrl+Z and Ctrl+Shift+Z are the keys.
    EXPECT_TRUE(action("undoAction")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
    EXPECT_TRUE(
        action("redoAction")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
}

// At least the last twenty steps go back, in order, and come again.
TEST_F(UndoFixture, TwentyStepsAndMoreGoBack)
{
    // Twenty-five saves, more than the twenty the test asks for, each a separate step.
    start();
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee")));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    const qint64 ann = window->activeContactNo();
    constexpr int kSteps = 25;
    for (int i = 1; i <= kSteps; ++i) {
        // After save i, the notes hold the number i, from 1 to 25.
        details()->notes()->setPlainText(QString::number(i));
        waitForLoad([this] { details()->saveButton()->click(); });
    }
    // The first undo leaves 24 and each further one one less. When i reaches 0, the notes are back
    // to the empty value Ann was added with.
    for (int i = kSteps - 1; i >= 0; --i) {
        undo();
        EXPECT_EQ(storedValue(ann, "Notes"), i ? QString::number(i) : QString());
    }
    // All twenty-five steps are undone. Ann's own add went through the store and is no step.
    EXPECT_FALSE(action("undoAction")->isEnabled());
    // Twenty-five redos must come back to the last save.
    for (int i = 1; i <= kSteps; ++i)
        redo();
    EXPECT_EQ(storedValue(ann, "Notes"), QString::number(kSteps));
}

TEST_F(UndoFixture, TrashListsRestoresAndEmpties)
{
    start();
    const qint64 work = store().addBook(QStringLiteral("Work"));
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee")));
    add(person(QStringLiteral("Bob"), QStringLiteral("Ray")));
    add(person(QStringLiteral("Wes"), QStringLiteral("Work")), work);
    // A window started now lists the book added behind its back.
    closeStore();
    window.reset();
    start();
    // Ann and Bob are deleted together, and the Work book goes next.
    selectRows({0, 1});
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { trigger("deleteAction"); });
    EXPECT_TRUE(captions().isEmpty());
    // Switching the combo to Work makes it the active book, so the delete button removes it.
    waitForLoad([&] { bookCombo()->setCurrentIndex(bookCombo()->findData(work)); });
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { toolButton("deleteBookButton")->click(); });

    TrashDialog *trash = openTrash();
    ASSERT_NE(trash, nullptr);
    auto *list = trash->findChild<QAbstractItemView *>(QStringLiteral("trashList"));
    const QAbstractItemModel *rows = list->model();
    // Three entries: the two contacts and the book with its one contact.
    ASSERT_EQ(rows->rowCount(), 3);
    QStringList shown;
    for (int i = 0; i < 3; ++i)
        shown.append(rows->index(i, 0).data().toString());
    shown.sort();
    // Sorted before comparing, so the dialog's order does not matter. The book's entry shows its
    // name and contact count.
    EXPECT_EQ(shown, (QStringList{"Address book “Work” (1 contacts)", "Ann Lee", "Bob Ray"}));
    // Every row fills its third column.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rows->index(i, 2).data().toString().isEmpty());

    // Restore brings back the selected entry, into its book.
    const QModelIndex ann = rows->match(rows->index(0, 0), Qt::DisplayRole,
                                        QStringLiteral("Ann Lee"), 1, Qt::MatchExactly)
                                .value(0);
    ASSERT_TRUE(ann.isValid());
    // The second column names the book the contact came from.
    EXPECT_EQ(ann.siblingAtColumn(1).data().toString(), QStringLiteral("My Address Book"));
    list->selectionModel()->select(ann,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        // The spy exists before the click, so the list's reload after the restore is seen.
        QSignalSpy listed(trash, &TrashDialog::listed);
        waitForLoad(
            [trash] { trash->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click(); });
        ASSERT_TRUE(waitUntil([&] { return listed.count() > 0; }));
    }
    // Ann is back in the list of the book she came from, and only she left the trash.
    EXPECT_EQ(captions(), QStringList{"Ann Lee"});
    EXPECT_EQ(rows->rowCount(), 2);

    // Empty Trash names what goes and defaults to No; No keeps everything.
    auto *empty = trash->findChild<QPushButton *>(QStringLiteral("emptyTrashButton"));
    // No answers the Empty Trash question, and nothing may be removed.
    prompts.setNextAnswers({QMessageBox::No});
    empty->click();
    ASSERT_FALSE(prompts.questions().isEmpty());
    // The question names the entries that would go: Bob and the Work book.
    EXPECT_TRUE(prompts.questions().last().text.contains(QLatin1String("Bob Ray")));
    EXPECT_TRUE(prompts.questions().last().text.contains(QLatin1String("Work")));
    EXPECT_EQ(prompts.questions().last().defaultButton, QMessageBox::No);
    EXPECT_EQ(rows->rowCount(), 2);
    prompts.setNextAnswers({QMessageBox::Yes});
    // Now Yes: the list reloads empty and the store's trash is empty too.
    QSignalSpy listed(trash, &TrashDialog::listed);
    empty->click();
    ASSERT_TRUE(waitUntil([&] { return listed.count() > 0; }));
    EXPECT_EQ(rows->rowCount(), 0);
    QVector<TrashEntry> entries;
    ASSERT_TRUE(store().listTrash(&entries));
    EXPECT_TRUE(entries.isEmpty());
    // Nothing that was emptied can come back by Undo.
    EXPECT_FALSE(action("undoAction")->isEnabled());
    trash->close();
}

// The trash is in the store: a window opened later finds it and restores from it.
TEST_F(UndoFixture, TrashSurvivesARestart)
{
    start();
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("111")));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    prompts.setNextAnswers({QMessageBox::Yes});
    waitForLoad([this] { trigger("deleteAction"); });
    // Store and window are both closed, as at the end of a session.
    closeStore();
    window.reset();

    start();
    EXPECT_TRUE(captions().isEmpty());
    // No step survives the restart: only the trash is kept.
    EXPECT_FALSE(action("undoAction")->isEnabled());
    TrashDialog *trash = openTrash();
    ASSERT_NE(trash, nullptr);
    auto *list = trash->findChild<QAbstractItemView *>(QStringLiteral("trashList"));
    // Ann's delete is the single entry.
    ASSERT_EQ(list->model()->rowCount(), 1);
    // The only entry is chosen already: Restore works at once.
    waitForLoad(
        [trash] { trash->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click(); });
    // Ann is restored with her phone value.
    EXPECT_EQ(captions(), QStringList{"Ann Lee"});
    selectRows({0});
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("111"));
    // The restore is a step of its own.
    EXPECT_EQ(action("undoAction")->text(), QStringLiteral("Undo Restore “Ann Lee”"));
    trash->close();
}

// The dialog shows every group and what is kept before anything happens; Enter
// cancels; Merge keeps every value of the group in its first contact.
TEST_F(UndoFixture, MergeDuplicatesShowsTheGroupsAndKeepsEveryValue)
{
    // Three Ann Lee contacts with different values, two Bob Ray, and one Cid Solo who has no
    // duplicate.
    start();
    ContactValues first =
        person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("111"),
               QStringLiteral("ann@a.example"), QStringLiteral("first note"));
    // The first and second contacts get different photo values, so the check at the end shows
    // whose photo stays.
    first[InfoType::Photo] = QStringLiteral("UEhPVE8x");
    // The names here are upper case, yet the group below counts three contacts, so names are
    // compared without case.
    ContactValues second =
        person(QStringLiteral("ANN"), QStringLiteral("LEE"), QStringLiteral("222"),
               QStringLiteral("ann@b.example"), QStringLiteral("second note"));
    second[InfoType::Photo] = QStringLiteral("UEhPVE8y");
    ContactValues third =
        person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("333"),
               QStringLiteral("ann@c.example"), QStringLiteral("third note"));
    // Only the third Ann has an organization, so the merge must carry it to the first.
    third[InfoType::Organization] = QStringLiteral("Acme");
    const qint64 kept = add(first);
    add(second);
    add(third);
    // The two Bob Ray contacts make the second group; Cid Solo makes none. That gives "2 groups".
    add(person(QStringLiteral("Bob"), QStringLiteral("Ray"), QStringLiteral("444")));
    add(person(QStringLiteral("Bob"), QStringLiteral("Ray"), {}, QStringLiteral("bob@x.example")));
    add(person(QStringLiteral("Cid"), QStringLiteral("Solo")));
    waitForLoad([this] { window->loadContacts(); });
    ASSERT_EQ(captions().size(), 6);

    trigger("mergeDuplicatesAction");
    MergeDuplicatesDialog *dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->questionText(),
              QStringLiteral("Merge 2 groups of contacts with the same name?"));
    auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    // Cancel is the default button and Merge is not, so Enter cannot merge by accident.
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_FALSE(dialog->mergeButton()->isDefault());
    EXPECT_EQ(dialog->mergeButton()->text(), QStringLiteral("Merge"));
    auto *groups = dialog->findChild<QTreeWidget *>(QStringLiteral("mergeGroupList"));
    ASSERT_EQ(groups->topLevelItemCount(), 2);
    QTreeWidgetItem *ann = groups->topLevelItem(0);
    EXPECT_EQ(ann->text(0), QStringLiteral("Ann Lee"));
    EXPECT_EQ(ann->text(1), QStringLiteral("3 contacts"));
    QStringList keptValues;
    for (int i = 0; i < ann->childCount(); ++i)
        keptValues.append(ann->child(i)->text(0) + QStringLiteral(": ") + ann->child(i)->text(1));
    // Each child row reads as "label: value". The first contact's number keeps its slot label
    // "Phone (Cell)". The others appear as "Phone (cell)" values beside the slot.
    for (const char *value :
         {"Phone (Cell): 111", "Phone (cell): 222", "Phone (cell): 333", "Email 1: ann@a.example",
          "Email 2: ann@b.example", "Email 3: ann@c.example", "Organization: Acme"})
        EXPECT_TRUE(keptValues.contains(QString::fromUtf8(value))) << value;
    // Nothing has changed yet; Enter presses Cancel.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->isVisible(); }));
    // Cancel leaves all six contacts in the store.
    EXPECT_EQ(store().countContacts(window->activeBookId()), 6);

    trigger("mergeDuplicatesAction");
    dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    // Now Merge: each group shrinks to its first contact.
    waitForLoad([dialog] { dialog->mergeButton()->click(); });
    EXPECT_EQ(captions(), (QStringList{"Ann Lee", "Bob Ray", "Cid Solo"}));
    EXPECT_EQ(storedValue(kept, "Phone1"), QStringLiteral("111"));
    // The other mobiles are mobiles beside the slots, not home and work numbers.
    EXPECT_EQ(storedValue(kept, "Phone2"), QString());
    EXPECT_EQ(storedValue(kept, "Phone3"), QString());
    // The second contact's number becomes an extra TEL line in the stored card, with no slot of
    // its own.
    EXPECT_TRUE(storedValue(kept, "Card").contains(QLatin1String("\nTEL;TYPE=CELL:222\n")));
    EXPECT_EQ(storedValue(kept, "Email1"), QStringLiteral("ann@a.example"));
    EXPECT_EQ(storedValue(kept, "Email2"), QStringLiteral("ann@b.example"));
    EXPECT_EQ(storedValue(kept, "Email3"), QStringLiteral("ann@c.example"));
    EXPECT_EQ(storedValue(kept, "Organization"), QStringLiteral("Acme"));
    // Only the first contact's photo stays; the others' photos are not kept.
    EXPECT_EQ(storedValue(kept, "Photo"), QStringLiteral("UEhPVE8x"));
    const QString notes = storedValue(kept, "Notes");
    // The notes of all three are joined into the kept contact.
    for (const char *note : {"first note", "second note", "third note"})
        EXPECT_TRUE(notes.contains(QLatin1String(note))) << notes.toStdString();
    // The others wait in the trash.
    QVector<TrashEntry> entries;
    ASSERT_TRUE(store().listTrash(&entries));
    // The merged-away contacts go to the trash: two Ann Lee and one Bob Ray.
    EXPECT_EQ(entries.size(), 3);
}

TEST_F(UndoFixture, MergeSelectedNeedsTwoAndTakesExactlyThose)
{
    start();
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("111")));
    add(person(QStringLiteral("Bea"), QStringLiteral("Lee"), QStringLiteral("222")));
    add(person(QStringLiteral("Cid"), QStringLiteral("Lee"), QStringLiteral("333")));
    waitForLoad([this] { window->loadContacts(); });
    // With only one row selected, the command beeps once and opens no dialog.
    selectRows({1});
    const int beeps = prompts.beepCount();
    trigger("listMergeSelectedAction");
    EXPECT_EQ(prompts.beepCount(), beeps + 1);

    // Rows 0 and 2 are Ann and Cid. Ann is the active contact and the one kept; Bea is not
    // touched.
    selectRows({0, 2});
    const qint64 ann = window->activeContactNo();
    trigger("listMergeSelectedAction");
    MergeDuplicatesDialog *dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->questionText(), QStringLiteral("Merge 2 contacts into the first of them?"));
    waitForLoad([dialog] { dialog->mergeButton()->click(); });
    EXPECT_EQ(captions(), (QStringList{"Ann Lee", "Bea Lee"}));
    EXPECT_EQ(storedValue(ann, "Phone1"), QStringLiteral("111"));
    // Cid's phone goes to Ann's card as an extra TEL line, and Ann keeps 111 in her slot.
    EXPECT_TRUE(storedValue(ann, "Card").contains(QLatin1String("\nTEL;TYPE=CELL:333\n")));
}

// The dialog shows the values read when it opened; the merge reads them again when it
// writes, so a change saved meanwhile by another program (here the test's own
// connection, as the command line would) is merged, not overwritten.
TEST_F(UndoFixture, MergeDuplicatesKeepsAChangeSavedWhileItsDialogWasOpen)
{
    start();
    const qint64 kept = add(person(QStringLiteral("Ann"), QStringLiteral("Lee"),
                                   QStringLiteral("111"), {}, QStringLiteral("old note")));
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("222")));
    waitForLoad([this] { window->loadContacts(); });
    trigger("mergeDuplicatesAction");
    MergeDuplicatesDialog *dialog = waitForMergeDialog();
    ASSERT_NE(dialog, nullptr);

    // saveContact takes the number in and may write it back, so it gets a copy of kept.
    qint64 id = kept;
    // This read and save go through the test's own store connection while the dialog is still
    // open.
    ContactValues changed = store().contactValues(window->activeBookId(), kept);
    changed[InfoType::Notes] = QStringLiteral("saved meanwhile");
    changed[InfoType::Email1] = QStringLiteral("ann@new.example");
    ASSERT_TRUE(store().saveContact(window->activeBookId(), &id, changed));

    waitForLoad([dialog] { dialog->mergeButton()->click(); });
    EXPECT_EQ(captions(), QStringList{"Ann Lee"});
    // The note and email saved meanwhile are in the result. The merge's write did not restore what
    // the dialog had read.
    EXPECT_EQ(storedValue(kept, "Notes"), QStringLiteral("saved meanwhile"));
    EXPECT_EQ(storedValue(kept, "Email1"), QStringLiteral("ann@new.example"));
    // The other's number is kept beside the one the contact had.
    EXPECT_EQ(storedValue(kept, "Phone1"), QStringLiteral("111"));
    // The other contact's number 222 is in the card, while Phone1 keeps 111.
    EXPECT_TRUE(storedValue(kept, "Card").contains(QLatin1String("222")));
}

// Undo reloads the panel: what was typed and not saved is asked about first, and
// Cancel keeps both the typing and the store as they were.
TEST_F(UndoFixture, UndoAsksAboutUnsavedEditsFirst)
{
    start();
    add(person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("111")));
    waitForLoad([this] { window->loadContacts(); });
    selectRows({0});
    const qint64 ann = window->activeContactNo();
    edit(InfoType::Phone1)->setText(QStringLiteral("222"));
    waitForLoad([this] { details()->saveButton()->click(); });
    // Typed into the panel after the save and not saved.
    edit(InfoType::Phone1)->setText(QStringLiteral("typed"));

    // The count before lets the check see that this undo asks exactly one new question.
    const qsizetype asked = prompts.questions().size();
    prompts.setNextAnswers({QMessageBox::Cancel});
    trigger("undoAction");
    ASSERT_TRUE(waitForQuestions(asked + 1));
    // settleWindow lets anything that would follow the Cancel happen before the counts and values
    // are checked.
    settleWindow();
    ASSERT_EQ(prompts.questions().size(), asked + 1);
    EXPECT_TRUE(prompts.questions().last().text.startsWith(QLatin1String("Save changes to")));
    // Cancel stops the undo: the store keeps the saved 222 and the panel keeps the typed text.
    EXPECT_EQ(storedValue(ann, "Phone1"), QStringLiteral("222"));
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("typed"));

    // Discard: the undo goes ahead and the panel shows the value before the save.
    prompts.setNextAnswers({QMessageBox::Discard});
    undo();
    EXPECT_EQ(storedValue(ann, "Phone1"), QStringLiteral("111"));
    EXPECT_EQ(edit(InfoType::Phone1)->text(), QStringLiteral("111"));
}

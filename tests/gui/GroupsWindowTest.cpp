// Groups in the window: the group filter with the letter and the search, the list's Add
// to Group and Remove from Group, Edit → Groups… with rename and delete, each undone and
// redone; and the upcoming birthdays in three languages.
#include "MainWindowFixture.h"
#include "browse/NameCollation.h"
#include "contact/ContactGroups.h"
#include "gui/BackgroundRunner.h"
#include "gui/BirthdaysDialog.h"
#include "gui/GroupsDialog.h"
#include "vcard/VCardReader.h"

#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

namespace
{

// Fixture for the group tests: each helper drives the window the way a person would and waits for
// the list reload or the background step it starts. Any ASSERT or FAIL inside a helper ends only
// that helper, not the test that called it.
class GroupsWindow : public MainWindowFixture
{
protected:
    // Parses the cards, adds every parsed contact to the active book through the store, then
    // reloads the window's list so that the filter and the list reflect them.
    void addCards(const QByteArray &vcards)
    {
        const VCardReadResult r = readVCard(vcards);
        ASSERT_TRUE(store().addContacts(window->activeBookId(), r.contacts));
        waitForLoad([this] { window->loadContacts(); });
    }
    QComboBox *groupCombo() const { return child<QComboBox>("groupFilterCombo"); }
    // Reads the filter's entries in the order the combo holds them. Each group carries its member
    // count, e.g. "Choir (2)", so comparing whole lists checks both the sorting and the counts.
    QStringList groupItems() const
    {
        QStringList items;
        for (int i = 0; i < groupCombo()->count(); ++i)
            items.append(groupCombo()->itemText(i));
        return items;
    }
    // setCurrentIndex alone does not raise activated, which Qt sends only on a user's choice;
    // emitting it here makes the window react as it would to a click. Both steps run inside
    // waitForLoad because the choice reloads the list.
    void chooseGroup(const QString &text)
    {
        const int index = groupCombo()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        waitForLoad([&] {
            groupCombo()->setCurrentIndex(index);
            Q_EMIT groupCombo()->activated(index);
        });
    }
    void selectRows(const QStringList &names)
    {
        // Clearing first keeps rows from an earlier call out of the new selection. Names that
        // match no row in column 0 are skipped without an error.
        contactList()->clearSelection();
        const QAbstractItemModel *model = contactList()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (names.contains(model->data(model->index(r, 0)).toString()))
                contactList()->selectionModel()->select(model->index(r, 0),
                                                        QItemSelectionModel::Select);
    }
    // Opens a submenu of the list's menu as the person would and picks an entry.
    void pickFromMenu(const char *menuName, const QString &entry)
    {
        auto *menu = window->findChild<QMenu *>(QString::fromLatin1(menuName));
        ASSERT_NE(menu, nullptr);
        // Raising aboutToShow lets the menu build its entries before they are searched, as a real
        // opening would.
        Q_EMIT menu->aboutToShow();
        for (QAction *a : menu->actions()) {
            // The entries carry the letters the menu gave them ("&Choir").
            if (QString(a->text()).remove(QLatin1Char('&')) == entry) {
                // Triggering starts a change that reloads the list, so the helper waits for that
                // load before returning.
                waitForLoad([a] { a->trigger(); });
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString() << " in " << menuName;
    }
    // Reads from the store rather than from the window, so the checks see what was saved.
    QStringList groupsOf(qint64 contactNo)
    {
        return contactGroups(store().contactValues(window->activeBookId(), contactNo));
    }
    // The step runs in the background: waits for the store to show it.
    void expectGroups(qint64 contactNo, const QStringList &expected)
    {
        // waitUntil's result is ignored; if the store never matches, the EXPECT below reports the
        // values that were actually there.
        waitUntil([&] { return groupsOf(contactNo) == expected; });
        EXPECT_EQ(groupsOf(contactNo), expected) << "contact " << contactNo;
    }
    void undoRedo(const char *actionName)
    {
        waitForLoad([this, actionName] { trigger(actionName); });
    }
};

// Four cards stored in this order, so their contact numbers are 1 to 4: Anna (Family, Choir), Arne
// (Choir), Bert (Family), Alma (no group). That gives Choir (2), Family (2) and Not in any group
// (1).
const QByteArray kCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Anna;;;\r\nFN:Anna Berg\r\n"
                          "CATEGORIES:Family,Choir\r\nNOTE:alto\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dahl;Arne;;;\r\nFN:Arne Dahl\r\n"
                          "CATEGORIES:Choir\r\nNOTE:tenor\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zorn;Bert;;;\r\nFN:Bert Zorn\r\n"
                          "CATEGORIES:Family\r\nNOTE:bass\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nohl;Alma;;;\r\nFN:Alma Nohl\r\n"
                          "NOTE:alto\r\nEND:VCARD\r\n";

} // namespace

TEST_F(GroupsWindow, TheFilterNarrowsTheListWithTheLetterAndTheSearch)
{
    start();
    addCards(kCards);
    EXPECT_EQ(groupItems(),
              QStringList({"All contacts", "Choir (2)", "Family (2)", "Not in any group (1)"}));
    EXPECT_FALSE(groupCombo()->accessibleName().isEmpty());

    // Choir holds Anna and Arne; both names begin with A, so the first letter button leaves the
    // list unchanged.
    chooseGroup("Choir (2)");
    EXPECT_EQ(captions(), QStringList({"Anna Berg", "Arne Dahl"}));
    waitForLoad([this] { QTest::mouseClick(letterButton(0), Qt::LeftButton); });
    EXPECT_EQ(captions(), QStringList({"Anna Berg", "Arne Dahl"}));
    // Switching the group keeps the letter: Bert Zorn is in Family but not under A, which leaves
    // only Anna.
    chooseGroup("Family (2)");
    EXPECT_EQ(captions(), QStringList({"Anna Berg"})) << "the letter stays";
    // Clicking the same letter again lifts it, since Bert shows up in the next search.
    waitForLoad([this] { QTest::mouseClick(letterButton(0), Qt::LeftButton); });
    waitForLoad([this] {
        searchEdit()->setText(QStringLiteral("bass"));
        QTest::keyClick(searchEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(captions(), QStringList({"Bert Zorn"}));
    // The search also survives a change of group: "bass" matches only Bert, who is in a group.
    chooseGroup("Not in any group (1)");
    EXPECT_EQ(captions(), QStringList()) << "no ungrouped contact sings bass";
    waitForLoad([this] {
        searchEdit()->setText(QStringLiteral("alto"));
        QTest::keyClick(searchEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(captions(), QStringList({"Alma Nohl"}));
    // With every contact allowed, "alto" matches Anna's note as well as Alma's.
    chooseGroup("All contacts");
    EXPECT_EQ(captions(), QStringList({"Alma Nohl", "Anna Berg"}));
}

TEST_F(GroupsWindow, AddAndRemoveAreOneUndoableStep)
{
    start();
    addCards(kCards);
    // Arne, Bert and Alma are numbers 2, 3 and 4; after the add, Alma leaves the ungrouped count,
    // which drops to 0.
    selectRows({"Arne Dahl", "Bert Zorn", "Alma Nohl"});

    // A new group for three contacts: the name asked without blocking the window.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("addToGroupMenu"));
    Q_EMIT menu->aboutToShow();
    QAction *fresh = menu->findChild<QAction *>(QStringLiteral("newGroupAction"));
    ASSERT_NE(fresh, nullptr);
    fresh->trigger();
    QInputDialog *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ask = window->findChild<QInputDialog *>(QStringLiteral("groupNameDialog"));
        return ask && ask->isVisible();
    }));
    // The outer blanks are trimmed and inner runs shrink to one, so the group is stored as "Book
    // Club".
    ask->setTextValue(QStringLiteral("  Book   Club "));
    waitForLoad([ask] { ask->accept(); });
    EXPECT_EQ(groupItems(), QStringList({"All contacts", "Book Club (3)", "Choir (2)", "Family (2)",
                                         "Not in any group (0)"}));
    // The new group is appended after the contact's existing ones.
    EXPECT_EQ(groupsOf(2), QStringList({"Choir", "Book Club"}));

    undoRedo("undoAction");
    EXPECT_EQ(groupItems(),
              QStringList({"All contacts", "Choir (2)", "Family (2)", "Not in any group (1)"}));
    EXPECT_EQ(groupsOf(2), QStringList({"Choir"}));
    undoRedo("redoAction");
    EXPECT_EQ(groupsOf(4), QStringList({"Book Club"}));

    selectRows({"Anna Berg", "Arne Dahl"});
    // Removing Choir from Anna and Arne is a single step, so one undo puts it back on both.
    pickFromMenu("removeFromGroupMenu", "Choir");
    EXPECT_EQ(groupsOf(1), QStringList({"Family"}));
    EXPECT_EQ(groupsOf(2), QStringList({"Book Club"}));
    undoRedo("undoAction");
    // Undo restores the group at its former place, and the stored card's CATEGORIES line matches
    // the imported one again.
    EXPECT_EQ(groupsOf(1), QStringList({"Family", "Choir"}));
    EXPECT_TRUE(store().contactValues(window->activeBookId(), 1)[InfoType::Card].contains(
        "CATEGORIES:Family,Choir"));
}

TEST_F(GroupsWindow, RenameAndDeleteAGroupKeepEveryContact)
{
    start();
    addCards(kCards);
    chooseGroup("Family (2)");
    trigger("groupsAction");
    auto *dialog = window->findChild<GroupsDialog *>(QStringLiteral("groupsDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("groupsList"));
    // The dialog lists the groups sorted, Choir then Family, so row 1 is Family.
    list->setCurrentRow(1);
    ASSERT_EQ(dialog->selectedGroup(), QStringLiteral("Family"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("renameGroupButton")),
                      Qt::LeftButton);
    QInputDialog *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ask = dialog->findChild<QInputDialog *>(QStringLiteral("groupNameDialog"));
        return ask && ask->isVisible();
    }));
    ask->setTextValue(QStringLiteral("Kin"));
    ask->accept();
    expectGroups(3, {"Kin"});
    waitUntil([this] { return captions().size() == 4; });
    // The filter was set to the old name; once it is renamed, the window falls back to all four
    // contacts.
    EXPECT_EQ(captions().size(), 4) << "the renamed group is gone: the list shows all";
    EXPECT_EQ(groupItems(),
              QStringList({"All contacts", "Choir (2)", "Kin (2)", "Not in any group (1)"}));
    EXPECT_EQ(list->count(), 2);

    // Delete asks, with No as the default, and removes only the label.
    prompts.setNextAnswer(QMessageBox::Yes);
    list->setCurrentRow(0);
    ASSERT_EQ(dialog->selectedGroup(), QStringLiteral("Choir"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("deleteGroupButton")),
                      Qt::LeftButton);
    ASSERT_FALSE(prompts.questions().isEmpty());
    EXPECT_EQ(prompts.questions().last().defaultButton, QMessageBox::No);
    // Deleting Choir drops only the label: Anna keeps Kin, Arne has no group left, and all four
    // contacts remain.
    expectGroups(1, {"Kin"});
    expectGroups(2, {});
    EXPECT_EQ(store().countContacts(window->activeBookId()), 4);
    // Undo is refused while a command runs: wait for the list that follows it.
    const QStringList afterDelete{"All contacts", "Kin (2)", "Not in any group (2)"};
    waitUntil([&] { return groupItems() == afterDelete; });
    EXPECT_EQ(groupItems(), afterDelete);

    // The first undo reverses the delete; the wait for four filter entries lets it finish before
    // the second undo reverses the rename.
    trigger("undoAction");
    expectGroups(2, {"Choir"});
    waitUntil([&] { return groupItems().size() == 4; });
    trigger("undoAction");
    expectGroups(1, {"Family", "Choir"});
    expectGroups(3, {"Family"});
}

TEST_F(GroupsWindow, TheDetailsPanelShowsAndSavesTheGroups)
{
    start();
    addCards(kCards);
    selectRows({"Anna Berg"});
    QLineEdit *groups = child<QLineEdit>("groupsEdit");
    // The field shows the contact's groups joined by a comma and a blank, in card order.
    ASSERT_TRUE(waitUntil([&] { return groups->text() == QStringLiteral("Family, Choir"); }));
    EXPECT_FALSE(window->isWindowModified());

    groups->setFocus();
    groups->selectAll();
    QTest::keyClicks(groups, QStringLiteral("Choir, Book Club"));
    // Typing into the field marks the window as modified before anything is saved.
    EXPECT_TRUE(window->isWindowModified());
    waitForLoad([this] { QTest::mouseClick(details()->saveButton(), Qt::LeftButton); });
    expectGroups(1, {"Choir", "Book Club"});
    const QString card = store().contactValues(window->activeBookId(), 1)[InfoType::Card];
    // Saving the groups rewrites the card but keeps its other properties, such as the note.
    EXPECT_TRUE(card.contains("NOTE:alto")) << card.toStdString();
    EXPECT_EQ(groupItems(), QStringList({"All contacts", "Book Club (1)", "Choir (2)", "Family (1)",
                                         "Not in any group (1)"}));
}

TEST_F(GroupsWindow, UpcomingBirthdaysInThreeLanguages)
{
    start();
    ContactValues v;
    const struct {
        const char *first, *birthday;
    } people[] = {
        {"Ada", "1990-12-18"}, {"Ben", "--12-19"}, {"Cleo", "2000-01-03"}, {"Dirk", "1970-12-17"}};
    for (const auto &p : people) {
        v[InfoType::FirstName] = QString::fromLatin1(p.first);
        v[InfoType::Birthday] = QString::fromLatin1(p.birthday);
        qint64 no = 0;
        ASSERT_TRUE(store().saveContact(window->activeBookId(), &no, v));
    }
    const struct {
        const char *file;
        const char *locale;
        QStringList firstRow, secondRow, third;
    } languages[] = {
        {"",
         "en_US",
         {"Friday, December 18", "Ada", "36", "today"},
         {"Saturday, December 19", "Ben", "", "tomorrow"},
         {"Sunday, January 3", "Cleo", "27", "in 16 days"}},
        {"German.lang.txt",
         "de_DE",
         {"Freitag, 18. Dezember", "Ada", "36", "heute"},
         {"Samstag, 19. Dezember", "Ben", "", "morgen"},
         {"Sonntag, 3. Januar", "Cleo", "27", "in 16 Tagen"}},
        {"French.lang.txt",
         "fr_FR",
         {"vendredi 18 décembre", "Ada", "36", "aujourd’hui"},
         {"samedi 19 décembre", "Ben", "", "demain"},
         {"dimanche 3 janvier", "Cleo", "27", "dans 16 jours"}},
    };
    // A single runner serves the dialog in all three languages.
    BackgroundRunner runner;
    for (const auto &l : languages) {
        SCOPED_TRACE(l.locale);
        // Reset first so the previous language does not leak into the next round; English loads no
        // file at all.
        Translator::instance().reset();
        if (*l.file)
            Translator::instance().loadLanguage(
                QString::fromLatin1(l.file), QStringLiteral(PENNACARD_BIN_DIR "/Languages"), 1033);
        // The list locale decides the weekday and month names and the day order in the first
        // column.
        setListLocale(QLocale(QString::fromLatin1(l.locale)));
        // The dialog opens the database file on its own and loads through the runner, so the test
        // waits for its loaded signal.
        BirthdaysDialog dialog(dataFolder + QStringLiteral("books.db"), &runner);
        QSignalSpy loaded(&dialog, &BirthdaysDialog::loaded);
        dialog.showBook(window->activeBookId(), QStringLiteral("Friends"), QDate(2026, 12, 18));
        ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
        // The first argument of loaded reports whether the load succeeded.
        EXPECT_TRUE(loaded.first().first().toBool());
        auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("birthdaysList"));
        ASSERT_EQ(list->topLevelItemCount(), 3) << "Dirk's birthday was yesterday";
        for (int row = 0; row < 3; ++row) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells.append(list->topLevelItem(row)->text(c));
            // The columns are date, name, age and how soon the birthday comes.
            EXPECT_EQ(cells, row == 0 ? l.firstRow : row == 1 ? l.secondRow : l.third);
        }
    }
    // Puts back the English list locale so the tests that follow see the default.
    setListLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

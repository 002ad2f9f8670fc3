/*
 * Builds the menu bar's File, Edit, Address Book, View, Settings and Help menus, plus a list
 * context menu owned by the window. Every action and menu starts with an empty caption and an
 * objectName, and retranslate later fills the captions by finding them under those names. The
 * names in the constructor and in retranslate's tables must therefore match. Two exclusive action
 * groups hold the sort order and the vCard version: a user's pick emits sortOrderChosen or
 * vCardVersionChosen, while setSortOrder and setVCardVersion only check an entry. Every other
 * command is connected by callers that fetch its action through action().
 */
#include "gui/MainMenu.h"

#include "i18n/Translator.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace
{

// Turns "2.1" into "vCard21Action". The dot is removed from a copy, because the argument is const.
QString versionActionName(const QString &version)
{
    return QStringLiteral("vCard%1Action").arg(QString(version).remove(QLatin1Char('.')));
}

} // namespace

MainMenu::MainMenu(QMenuBar *bar, QWidget *window, SortOrder sortOrder, const QString &vCardVersion)
    : QObject(window), m_bar(bar)
{
    setObjectName(QStringLiteral("mainMenu"));
    // Titles stay empty until retranslate sets them.
    QMenu *file = bar->addMenu(QString());
    file->setObjectName(QStringLiteral("fileMenu"));
    addAction(file, QStringLiteral("newContactAction"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction(file, QStringLiteral("saveContactAction"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    addAction(file, QStringLiteral("importCsvAction"));
    addAction(file, QStringLiteral("importVCardAction"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    file->addSeparator();
    addAction(file, QStringLiteral("exportCsvAction"));
    // Not Ctrl+E: on X11 every line edit takes it (end of line), so it would not export
    // from a field.
    addAction(file, QStringLiteral("exportVCardAction"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file->addSeparator();
    addAction(file, QStringLiteral("exitAction"), QStringLiteral("exit"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *edit = bar->addMenu(QString());
    edit->setObjectName(QStringLiteral("editMenu"));
    addAction(edit, QStringLiteral("undoAction"))->setShortcuts(QKeySequence::Undo);
    // Ctrl+Shift+Z is removed and then put first, so it is never listed twice and the menu shows
    // it as the redo key even where the platform's own binding comes first.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    redoKeys.removeAll(ctrlShiftZ);
    redoKeys.prepend(ctrlShiftZ);
    addAction(edit, QStringLiteral("redoAction"))->setShortcuts(redoKeys);
    edit->addSeparator();
    // Shown in the menu; the key itself belongs to the list, so that Delete in a field
    // still deletes a character.
    QAction *deleteAction = addAction(edit, QStringLiteral("deleteAction"));
    deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // With a widget context, the key fires only while the widget holding this action has focus.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(edit, QStringLiteral("mergeDuplicatesAction"));
    addAction(edit, QStringLiteral("trashAction"));
    addAction(edit, QStringLiteral("groupsAction"));
    edit->addSeparator();
    addAction(edit, QStringLiteral("selectAllAction"));
    addAction(edit, QStringLiteral("findAction"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    // The book's server: its copy of an address book on a CardDAV server.
    QMenu *book = bar->addMenu(QString());
    book->setObjectName(QStringLiteral("bookMenu"));
    addAction(book, QStringLiteral("connectServerAction"));
    addAction(book, QStringLiteral("disconnectServerAction"));
    book->addSeparator();
    QAction *sync = addAction(book, QStringLiteral("syncAction"), QStringLiteral("sync"));
    sync->setShortcut(QKeySequence(Qt::Key_F5));
    // Application context lets F5 sync from any window of the program, an open dialog included.
    sync->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *view = bar->addMenu(QString());
    view->setObjectName(QStringLiteral("viewMenu"));
    addAction(view, QStringLiteral("upcomingBirthdaysAction"));

    QMenu *settings = bar->addMenu(QString());
    settings->setObjectName(QStringLiteral("settingsMenu"));
    QMenu *sort = settings->addMenu(QString());
    sort->setObjectName(QStringLiteral("sortMenu"));
    m_sortGroup = new QActionGroup(this);
    // The first-name entry maps to SortOrder::FullName; there is no separate first-name order.
    const struct {
        const char *name;
        SortOrder order;
    } orders[] = {{"sortByFirstNameAction", SortOrder::FullName},
                  {"sortByLastNameAction", SortOrder::LastName}};
    for (const auto &entry : orders) {
        QAction *a = addAction(sort, QString::fromLatin1(entry.name));
        a->setCheckable(true);
        m_sortGroup->addAction(a);
        // Each lambda captures its own order by value, so the two actions keep distinct orders
        // after the loop ends.
        connect(a, &QAction::triggered, this,
                [this, order = entry.order] { Q_EMIT sortOrderChosen(order); });
    }
    // This runs only after both actions exist, because setSortOrder finds its action by name.
    setSortOrder(sortOrder);

    QMenu *version = settings->addMenu(QString());
    version->setObjectName(QStringLiteral("vCardVersionMenu"));
    m_versionGroup = new QActionGroup(this);
    // Creates vCard21Action, vCard30Action and vCard40Action, and each emits its version text as
    // shown, for example "3.0".
    for (const char *v : {"2.1", "3.0", "4.0"}) {
        const QString text = QString::fromLatin1(v);
        QAction *a = addAction(version, versionActionName(text));
        a->setText(QStringLiteral("vCard ") + text); // the versions are never translated
        a->setCheckable(true);
        m_versionGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, text] { Q_EMIT vCardVersionChosen(text); });
    }
    // An unknown stored version means the newest.
    const bool known = vCardVersion == QLatin1String("2.1") || vCardVersion == QLatin1String("3.0");
    // setVCardVersion checks nothing for a name it cannot find, so mapping, say, "5.0" or an empty
    // value to "4.0" keeps one entry checked from the start.
    setVCardVersion(known ? vCardVersion : QStringLiteral("4.0"));
    settings->addSeparator();
    addAction(settings, QStringLiteral("resetToDefaultsAction"));

    QMenu *help = bar->addMenu(QString());
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction *online = addAction(help, QStringLiteral("onlineHelpAction"), QStringLiteral("help"));
    online->setShortcut(QKeySequence(Qt::Key_F1));
    online->setShortcutContext(Qt::ApplicationShortcut);
    help->addSeparator();
    QAction *updates = addAction(help, QStringLiteral("updateNotificationsAction"));
    updates->setCheckable(true);
    updates->setChecked(true);
    updates->setEnabled(false);
    help->addSeparator();
    addAction(help, QStringLiteral("languageAction"), QStringLiteral("flag"));
    addAction(help, QStringLiteral("sendFeedbackAction"), QStringLiteral("feedback"))
        ->setEnabled(false);
    addAction(help, QStringLiteral("aboutAction"), QStringLiteral("about"));

    // This menu is a child of the window, not of the bar, which is why action() searches it after
    // the bar.
    m_contactListMenu = new QMenu(window);
    m_contactListMenu->setObjectName(QStringLiteral("contactListMenu"));
    addAction(m_contactListMenu, QStringLiteral("listDeleteAction"));
    addAction(m_contactListMenu, QStringLiteral("listMergeDuplicatesAction"));
    addAction(m_contactListMenu, QStringLiteral("listMergeSelectedAction"));
    m_contactListMenu->addSeparator();
    // The two group submenus stay empty here; callers reach them through addToGroupMenu and
    // removeFromGroupMenu.
    m_addToGroupMenu = m_contactListMenu->addMenu(QString());
    m_addToGroupMenu->setObjectName(QStringLiteral("addToGroupMenu"));
    m_removeFromGroupMenu = m_contactListMenu->addMenu(QString());
    m_removeFromGroupMenu->setObjectName(QStringLiteral("removeFromGroupMenu"));
    m_contactListMenu->addSeparator();
    addAction(m_contactListMenu, QStringLiteral("listSelectAllAction"));
}

// Creates the action with no text for retranslate to fill. A non-empty icon name such as "sync"
// loads ":/icons/sync.svg".
QAction *MainMenu::addAction(QMenu *menu, const QString &objectName, const QString &icon)
{
    QAction *a = menu->addAction(QString());
    a->setObjectName(objectName);
    if (!icon.isEmpty())
        a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon)));
    return a;
}

// The search goes through the bar's menus and submenus first, then the context menu, and returns
// null for an unknown name. The "list" prefix keeps context-menu names such as "listDeleteAction"
// apart from bar names such as "deleteAction".
QAction *MainMenu::action(const QString &objectName) const
{
    if (QAction *a = m_bar->findChild<QAction *>(objectName))
        return a;
    return m_contactListMenu->findChild<QAction *>(objectName);
}

void MainMenu::retranslate()
{
    // TEXT_NOOP only marks the texts; they are translated at run time by translateText. The loop
    // below uses action()'s result without a null check, so every name here must have been created
    // in the constructor.
    const struct {
        const char *name;
        const char *text;
    } actions[] = {
        {"newContactAction", TEXT_NOOP("New Contact")},
        {"saveContactAction", TEXT_NOOP("Save")},
        {"findAction", TEXT_NOOP("Search")},
        {"importCsvAction", TEXT_NOOP("Import from CSV...")},
        {"importVCardAction", TEXT_NOOP("Import from VCF vCard...")},
        {"exportCsvAction", TEXT_NOOP("Export to CSV...")},
        {"exportVCardAction", TEXT_NOOP("Export to VCF vCard...")},
        {"exitAction", TEXT_NOOP("Exit")},
        {"deleteAction", TEXT_NOOP("Delete")},
        {"undoAction", TEXT_NOOP("Undo")},
        {"redoAction", TEXT_NOOP("Redo")},
        {"mergeDuplicatesAction", TEXT_NOOP("Merge Duplicates...")},
        {"trashAction", TEXT_NOOP("Trash...")},
        {"groupsAction", TEXT_NOOP("Groups...")},
        {"upcomingBirthdaysAction", TEXT_NOOP("Upcoming Birthdays")},
        {"selectAllAction", TEXT_NOOP("Select All")},
        {"connectServerAction", TEXT_NOOP("Connect to Server…")},
        {"disconnectServerAction", TEXT_NOOP("Disconnect from Server")},
        {"syncAction", TEXT_NOOP("Sync")},
        {"sortByFirstNameAction", TEXT_NOOP("First Name")},
        {"sortByLastNameAction", TEXT_NOOP("Last Name")},
        {"resetToDefaultsAction", TEXT_NOOP("Reset to Defaults...")},
        {"onlineHelpAction", TEXT_NOOP("Online Help")},
        {"updateNotificationsAction", TEXT_NOOP("Update Notifications")},
        {"languageAction", TEXT_NOOP("Language...")},
        {"sendFeedbackAction", TEXT_NOOP("Send Feedback...")},
        {"aboutAction", TEXT_NOOP("About...")},
        {"listDeleteAction", TEXT_NOOP("Delete")},
        {"listMergeDuplicatesAction", TEXT_NOOP("Merge Duplicates...")},
        {"listMergeSelectedAction", TEXT_NOOP("Merge Selected")},
        {"listSelectAllAction", TEXT_NOOP("Select All")},
    };
    // UTF-8 decoding is needed because some captions hold non-ASCII characters, such as the
    // ellipsis in "Connect to Server…".
    for (const auto &a : actions)
        action(QString::fromLatin1(a.name))->setText(translateText(QString::fromUtf8(a.text)));
    const struct {
        const char *name;
        const char *text;
    } menus[] = {
        {"fileMenu", TEXT_NOOP("File")},         {"editMenu", TEXT_NOOP("Edit")},
        {"settingsMenu", TEXT_NOOP("Settings")}, {"helpMenu", TEXT_NOOP("Help")},
        {"viewMenu", TEXT_NOOP("View")},         {"bookMenu", TEXT_NOOP("Address Book")},
        {"sortMenu", TEXT_NOOP("Sort")},         {"vCardVersionMenu", TEXT_NOOP("VCF Version")}};
    for (const auto &m : menus) {
        // A mnemonic on each title lets Alt and the first letter open the menu.
        QString title = translateText(QString::fromLatin1(m.text));
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The Sort and VCF Version submenus sit under Settings; findChild searches recursively, so
        // they are still found from the bar.
        m_bar->findChild<QMenu *>(QString::fromLatin1(m.name))->setTitle(QLatin1Char('&') + title);
    }
    // The group submenus hang off the context menu, not the bar, so they are reached through their
    // stored pointers and get no mnemonic.
    m_addToGroupMenu->setTitle(translateText(QStringLiteral("Add to Group")));
    m_removeFromGroupMenu->setTitle(translateText(QStringLiteral("Remove from Group")));
}

void MainMenu::setSortOrder(SortOrder order)
{
    // Any order other than LastName checks the first-name entry.
    action(order == SortOrder::LastName ? QStringLiteral("sortByLastNameAction")
                                        : QStringLiteral("sortByFirstNameAction"))
        ->setChecked(true);
}

void MainMenu::setVCardVersion(const QString &version)
{
    if (QAction *a = action(versionActionName(version)))
        a->setChecked(true);
}

ExportFormat MainMenu::vCardFormat() const
{
    // With nothing checked, the name is empty and the result falls through to VCard40.
    // "vCard21Action" gives VCard21, and any other name gives VCard40.
    const QAction *checked = m_versionGroup->checkedAction();
    const QString name = checked ? checked->objectName() : QString();
    return name == QLatin1String("vCard30Action")   ? ExportFormat::VCard30
           : name == QLatin1String("vCard21Action") ? ExportFormat::VCard21
                                                    : ExportFormat::VCard40;
}

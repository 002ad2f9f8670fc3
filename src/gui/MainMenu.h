#pragma once
// The window's menus and the list's context menu: their actions, named by objectName
// ("importVCardAction", "sortByLastNameAction", ...), captions and checked choices.
// The window connects the commands; the menu reports the two choices it keeps.
#include "gui/ContactListModel.h"
#include "gui/ImportExportController.h"

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

class MainMenu : public QObject
{
    Q_OBJECT
public:
    // Fills `bar`; the context menu belongs to `window`.
    MainMenu(QMenuBar *bar, QWidget *window, SortOrder sortOrder, const QString &vCardVersion);

    void retranslate();
    QAction *action(const QString &objectName) const;
    QMenu *contactListMenu() const { return m_contactListMenu; }
    QMenu *addToGroupMenu() const { return m_addToGroupMenu; }
    QMenu *removeFromGroupMenu() const { return m_removeFromGroupMenu; }

    void setSortOrder(SortOrder order);
    void setVCardVersion(const QString &version);
    // The vCard version checked, as the export format.
    ExportFormat vCardFormat() const;

Q_SIGNALS:
    void sortOrderChosen(SortOrder order);
    void vCardVersionChosen(const QString &version);

private:
    QAction *addAction(QMenu *menu, const QString &objectName, const QString &icon = QString());

    QMenuBar *m_bar;
    QMenu *m_contactListMenu = nullptr;
    QMenu *m_addToGroupMenu = nullptr;
    QMenu *m_removeFromGroupMenu = nullptr;
    QActionGroup *m_sortGroup = nullptr;
    QActionGroup *m_versionGroup = nullptr;
};

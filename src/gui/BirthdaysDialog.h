#pragma once
// View → Upcoming Birthdays: the birthdays and anniversaries of the book shown that come
// round in the next 30 days, by date, each with its day in the window's language, the
// age turned where the year is known, and "today", "tomorrow" or "in N days".
#include "browse/UpcomingDates.h"

#include <QDialog>
#include <QPointer>

class BackgroundRunner;
class QLabel;
class QTreeWidget;

class BirthdaysDialog : public QDialog
{
    Q_OBJECT
public:
    BirthdaysDialog(const QString &databasePath, BackgroundRunner *runner,
                    QWidget *parent = nullptr);
    static constexpr int kDays = 30;

    // Reads the book's dates off the main thread; `today` is for tests (null: now).
    void showBook(qint64 bookId, const QString &bookName, const QDate &today = QDate());

Q_SIGNALS:
    // The dates reached the list (ok false: the store could not be read).
    void loaded(bool ok);
    // The person asked to see a contact (double-click or Enter on its row).
    void contactChosen(qint64 contactNo);

private:
    void fill(const QVector<UpcomingDate> &dates);

    QString m_databasePath;
    QPointer<BackgroundRunner> m_runner;
    QLabel *m_caption = nullptr;
    QTreeWidget *m_list = nullptr;
    quint64 m_generation = 0;
};

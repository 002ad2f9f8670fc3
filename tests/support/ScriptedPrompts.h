#pragma once
// The window's questions answered from a script, for the tests and the window's
// benchmark: nothing waits for a person, and everything shown is recorded.
#include "gui/UserPrompts.h"

#include <QList>
#include <QString>
#include <QStringList>

class ScriptedPrompts : public UserPrompts
{
public:
    struct Shown {
        QString text;
        QString caption;
        // Questions only: the buttons offered and the one Enter would press.
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    QMessageBox::StandardButton question(const QString &text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons,
                                         const QString &caption, const QStringList &buttonCaptions,
                                         QMessageBox::StandardButton defaultButton) override;
    void notice(const QString &text, const QString &caption, NoticeIcon icon) override;
    QStringList openFileNames(const QString &caption, const QStringList &filters) override;
    QString openFileName(const QString &caption, const QStringList &filters) override;
    QString saveFileName(const QString &caption, const QStringList &filters,
                         const QString &defaultSuffix, bool confirmOverwrite,
                         int *chosenType = nullptr) override;
    void beep() override { ++m_beeps; }
    // Recorded with the questions; answered from setNextPasswords, else empty.
    QString password(const QString &text, const QString &caption) override;

    // Answers used in order; when they run out, questions get No and choosers nothing.
    void setNextAnswers(const QList<QMessageBox::StandardButton> &answers)
    {
        m_nextAnswers = answers;
    }
    void setNextAnswer(QMessageBox::StandardButton answer) { m_nextAnswers = {answer}; }
    void setNextFiles(const QList<QStringList> &files) { m_nextFiles = files; }
    // The file type the next save chooser picks (by position; the first by default).
    void setNextFileType(int type) { m_nextFileType = type; }
    void setNextPasswords(const QStringList &passwords) { m_nextPasswords = passwords; }

    const QList<Shown> &questions() const { return m_questions; }
    const QList<Shown> &notices() const { return m_notices; }
    const QList<NoticeIcon> &noticeIcons() const { return m_noticeIcons; }
    const QList<QStringList> &filters() const { return m_filters; }
    int beepCount() const { return m_beeps; }

private:
    QStringList takeNextFiles();

    QList<QMessageBox::StandardButton> m_nextAnswers;
    QList<QStringList> m_nextFiles;
    QStringList m_nextPasswords;
    QList<Shown> m_questions;
    QList<Shown> m_notices;
    QList<NoticeIcon> m_noticeIcons;
    QList<QStringList> m_filters;
    int m_nextFileType = 0;
    int m_beeps = 0;
};

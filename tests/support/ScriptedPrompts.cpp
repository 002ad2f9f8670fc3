/*
 * Answers each prompt from queues filled beforehand, and records what was shown. Questions and
 * password requests both go into m_questions. Notices go into m_notices, with their icons kept in
 * m_noticeIcons at the same index.
 */
#include "ScriptedPrompts.h"

QMessageBox::StandardButton ScriptedPrompts::question(const QString &text, QMessageBox::Icon,
                                                      QMessageBox::StandardButtons buttons,
                                                      const QString &caption, const QStringList &,
                                                      QMessageBox::StandardButton defaultButton)
{
    m_questions.append({text, caption, buttons, defaultButton});
    // With no answer queued, a question gets No.
    return m_nextAnswers.isEmpty() ? QMessageBox::No : m_nextAnswers.takeFirst();
}

void ScriptedPrompts::notice(const QString &text, const QString &caption, NoticeIcon icon)
{
    // Notices offer no buttons, so these fields stay empty.
    m_notices.append({text, caption, {}, QMessageBox::NoButton});
    m_noticeIcons.append(icon);
}

QStringList ScriptedPrompts::takeNextFiles()
{
    return m_nextFiles.isEmpty() ? QStringList() : m_nextFiles.takeFirst();
}

QStringList ScriptedPrompts::openFileNames(const QString &, const QStringList &filters)
{
    m_filters.append(filters);
    return takeNextFiles();
}

QString ScriptedPrompts::openFileName(const QString &, const QStringList &filters)
{
    m_filters.append(filters);
    // value(0) gives an empty name when nothing is queued or the list is empty. From a list of
    // several files only the first is used.
    return takeNextFiles().value(0);
}

QString ScriptedPrompts::saveFileName(const QString &, const QStringList &filters, const QString &,
                                      bool, int *chosenType)
{
    m_filters.append(filters);
    if (chosenType)
        *chosenType = m_nextFileType;
    // Reset after each save chooser, so a type set by setNextFileType applies only once.
    m_nextFileType = 0;
    return takeNextFiles().value(0);
}

QString ScriptedPrompts::password(const QString &text, const QString &caption)
{
    // Recorded as an Ok/Cancel question with Ok as its default.
    m_questions.append({text, caption, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok});
    return m_nextPasswords.isEmpty() ? QString() : m_nextPasswords.takeFirst();
}

#pragma once
// The one seam through which the window asks, tells, picks files and beeps, so that
// tests answer with scripted replies instead of blocking on a modal window.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The kinds and result codes of the message dialog.
enum class DialogKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };
enum DialogButton {
    ButtonYes = 1 << 0, ButtonNo = 1 << 1, ButtonOk = 1 << 2, ButtonCancel = 1 << 3,
    ButtonAbort = 1 << 4, ButtonRetry = 1 << 5, ButtonIgnore = 1 << 6, ButtonAll = 1 << 7,
    ButtonNoToAll = 1 << 8, ButtonYesToAll = 1 << 9, ButtonHelp = 1 << 10, ButtonClose = 1 << 11,
};
enum DialogResult {
    ResultOk = 1, ResultCancel = 2, ResultAbort = 3, ResultRetry = 4, ResultIgnore = 5,
    ResultYes = 6, ResultNo = 7, ResultClose = 8, ResultHelp = 9, ResultAll = 12,
    ResultNoToAll = 13, ResultYesToAll = 14,
};
enum class NoticeIcon { Information, Warning, Error };

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    // The question dialog with translated caption and button captions; returns a DialogResult.
    virtual int ShowMessageDialog(const QString &text, DialogKind kind, int buttons,
                                  const QString &caption, const QStringList &buttonCaptions) = 0;
    // A notice with one OK button. A CR inside the text is a line break.
    virtual void notice(const QString &text, const QString &caption, NoticeIcon icon) = 0;
    // File choosers; empty result (or list) when cancelled.
    virtual QStringList openFileNames(const QString &caption, const QString &filter) = 0;
    virtual QString openFileName(const QString &caption, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &filter,
                                 const QString &defaultSuffix, bool confirmOverwrite) = 0;
    virtual void beep() = 0;

    // The usual question: Yes/No, "Confirmation", translated; true only for Yes.
    bool confirm(const QString &text);
};

// Real dialogs, parented to a window.
class QtPrompts : public UserPrompts
{
public:
    explicit QtPrompts(QWidget *parent) : m_parent(parent) {}
    int ShowMessageDialog(const QString &text, DialogKind kind, int buttons, const QString &caption,
                          const QStringList &buttonCaptions) override;
    void notice(const QString &text, const QString &caption, NoticeIcon icon) override;
    QStringList openFileNames(const QString &caption, const QString &filter) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix, bool confirmOverwrite) override;
    void beep() override;

private:
    QWidget *m_parent;
    QString m_lastSaveName;
};

// Scripted answers for tests; records everything that was shown.
class ScriptedPrompts : public UserPrompts
{
public:
    int ShowMessageDialog(const QString &text, DialogKind kind, int buttons, const QString &caption,
                          const QStringList &buttonCaptions) override;
    void notice(const QString &text, const QString &caption, NoticeIcon icon) override;
    QStringList openFileNames(const QString &caption, const QString &filter) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix, bool confirmOverwrite) override;
    void beep() override { ++beeps; }

    // Answers used in order; when they run out, questions get ResultNo and choosers nothing.
    QList<int> nextAnswers;
    QList<QStringList> nextFiles;

    struct Shown {
        QString text;
        QString caption;
    };
    QList<Shown> questions;
    QList<Shown> notices;
    QList<NoticeIcon> noticeIcons;
    QStringList filters;
    int beeps = 0;
};

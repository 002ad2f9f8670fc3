#pragma once
// The language window: pick the interface language, see its translators, restart to apply.
#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class UserPrompts;

// Draws a language entry of the drop-down: its flag, then its name.
class FlagItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int ItemHeight = 18;
    static constexpr int FlagSize = 16;

    // The flag picture's name for a list entry; "xx" for entries without a flag.
    static QString FlagImageName(const QString &entry);
    static QPixmap flagPixmap(const QString &entry);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TTranslateForm : public QDialog
{
    Q_OBJECT

public:
    // Stores the language file name and arranges the restart; false when the
    // restart could not be arranged (the caller has told the user why).
    using ApplyLanguage = std::function<bool(const QString &fileName)>;
    // The result of exec() after a confirmed change of language.
    static constexpr int RestartRequested = 2;

    TTranslateForm(UserPrompts *prompts, ApplyLanguage applyLanguage,
                   const QString &contributeAddress, QWidget *parent = nullptr);

    QString LanguageAtOpen;

    QLabel *Label1;
    QComboBox *ComboBox1;
    QLabel *Label2;
    QPlainTextEdit *RichEdit1;
    QMenu *PopupMenu1;
    QAction *Copy1;
    QAction *SelectAll1;
    QLabel *Label3;
    QPushButton *Button1;

    void ComboBox1Change();
    void Button1Click();
    void Label3Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserPrompts *m_prompts;
    ApplyLanguage m_applyLanguage;
    QString m_contributeAddress;
};

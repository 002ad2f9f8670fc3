#pragma once
// The language window: pick the interface language, see its translators, restart to apply.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class UserPrompts;

class LanguageDialog : public QDialog
{
    Q_OBJECT

public:
    // Stores the language file name and arranges the restart; false when the
    // restart could not be arranged (the caller has told the user why).
    using ApplyLanguage = std::function<bool(const QString &fileName)>;

    LanguageDialog(UserPrompts *prompts, ApplyLanguage applyLanguage,
                   const QString &contributeAddress, QWidget *parent = nullptr);

    // The language file's name (without ".lang.txt") of the entry selected; "English"
    // for the built-in texts.
    QString selectedLanguage() const;
    // The entry that was selected when the window opened.
    QString languageAtOpen() const { return m_languageAtOpen; }
    // True once a change of language was confirmed and the restart arranged.
    bool restartArranged() const { return m_restartArranged; }

private Q_SLOTS:
    // Fills the translator box from the selected entry's language file.
    void showTranslators();
    // OK: closes, or asks to restart into the newly chosen language.
    void confirmLanguage();
    void openContributePage();

private:
    // The drop-down's entries, each language by the name it calls itself.
    void fillLanguages();

    UserPrompts *m_prompts;
    ApplyLanguage m_applyLanguage;
    QString m_contributeAddress;
    QString m_languageAtOpen;
    bool m_restartArranged = false;

    QComboBox *m_languageCombo;
    QPlainTextEdit *m_translators;
    QLabel *m_contributeLink;
};

#pragma once
// The modal window that edits the seven parts of a postal address.
#include <QDialog>

#include <array>

class QLineEdit;

class AddressDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PartCount = 7;

    explicit AddressDialog(QWidget *parent = nullptr);

    // Opens the window filled from the kept value; on OK the kept value becomes
    // the seven fields joined by ";" and the result is true. Cancel, Escape and
    // the close box leave it alone. `typed` (a character typed in the address line)
    // is added to the end of the street field, where the cursor waits.
    static bool editAddress(QWidget *parent, QString *keptValue, const QString &typed = QString());

    // Fills the seven fields by the splitting rule: pieces beyond the seventh are not shown.
    void setAddressValue(const QString &value);
    // The seven fields, top down, joined by ";".
    QString addressValue() const;

private:
    std::array<QLineEdit *, PartCount> m_fields{}; // in stored order, top down
};

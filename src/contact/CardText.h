#pragma once
// The text rules of a card's values that the fields and the writers share: the clean-up
// of a field, a name composed of its parts, a birthday in the forms vCard takes.
#include <QString>

// The name made of the name fields: "First Middle Last" without blanks at either
// end or doubled; empty when all three are blank.
QString composeFullName(const QString &first, const QString &middle, const QString &last);

// The last clean-up of a field read from a card: trim characters of code 32 or
// less, drop leading "=", collapse runs of blanks to one.
QString cleanVCardValue(const QString &value);

// The stored birthday for a BDAY value: placeholder years (1604 or `omitYear`)
// and year-less forms become "--MM-DD"; a date-time keeps its date.
QString normalizeVCardBirthday(const QString &value, const QString &omitYear = QString());

// A birthday as a BDAY value every reader understands: an ISO date when the text
// is one the birthday field reads, whatever form it was typed in; "--MMDD" (4.0)
// or "--MM-DD" without a year. Any other text stays as typed (escaped), and
// *isText says so.
QString cardBirthdayValue(const QString &field, bool version4, bool *isText);

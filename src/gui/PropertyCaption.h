#pragma once
// How the window names a property kept beyond the fields, in the details panel's
// "More" and in the merge dialog.
#include "contact/ExtraProperties.h"

#include <QString>

// "Phone (fax, work)", or with Apple's own label of the property "Phone (Other)";
// translated.
QString moreCaption(const ExtraPropertyView &view);

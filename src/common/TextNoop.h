#pragma once
// Marks an English text in a table that is translated later, when it is shown;
// the language-file check finds every text through this marker or translateText.
#define TEXT_NOOP(text) text

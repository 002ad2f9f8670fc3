#pragma once
// Shrinks a fixed-width label's font until its (translated) caption fits.
class QLabel;

void FitLabelFont(QLabel *label);

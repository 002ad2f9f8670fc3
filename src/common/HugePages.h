#pragma once
// A hint for large buffers that are about to be filled.
#include <QtGlobal>

// Asks for whole 2 MB pages inside a large buffer before it is first written. A
// 100 MB file and its text are some 70,000 pages of 4 kB, and on virtual machines the
// kernel's fault for each new page can cost more than reading or writing the bytes in
// it. Only a hint: nothing changes when it is refused or unsupported, and small
// buffers are left alone.
void adviseHugePages(void *data, qsizetype bytes);

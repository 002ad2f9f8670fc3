/*
 * Registers the resource file named resources with Qt's resource system.
 */
#include "gui/Resources.h"

#include <QtGlobal>

void initPennacardResources()
{
    Q_INIT_RESOURCE(resources);
}

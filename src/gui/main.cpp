// Pennacard: the window.
#include "gui/MainWindow.h"
#include "gui/Resources.h"
#include "platform/AppInfo.h"

#include <QApplication>
#include <QImageReader>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initPennacardResources();
    QApplication::setApplicationName(productName());
    QApplication::setApplicationDisplayName(productName());
    QApplication::setOrganizationName(companyName());
    QApplication::setApplicationVersion(QStringLiteral(PENNACARD_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("pennacard"));
    // A photo that declares a gigantic size is refused instead of exhausting memory.
    QImageReader::setAllocationLimit(256);
    MainWindow window{StartupOptions{}};
    window.show();
    return app.exec();
}

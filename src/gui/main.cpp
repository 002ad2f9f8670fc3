// Pennacard: the window.
#include "gui/InstanceServer.h"
#include "gui/MainWindow.h"
#include "gui/Resources.h"
#include "platform/AppInfo.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initPennacardResources();
    QApplication::setApplicationName(productName());
    // No display name: the desktop would add it to every title ("Confirmation — Pennacard"),
    // cutting short the titles of small dialogs, and twice to the main window's.
    QApplication::setOrganizationName(companyName());
    QApplication::setApplicationVersion(QStringLiteral(PENNACARD_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("example.kestrin.pennacard"));
    // A photo that declares a gigantic size is refused instead of exhausting memory.
    QImageReader::setAllocationLimit(256);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A desktop address book."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Keep the address books in DIR."),
                                        QStringLiteral("DIR"));
    parser.addOption(dataOption);
    // Given by a restart: the process to wait for before the data is opened.
    QCommandLineOption afterOption(waitForProcessOption().mid(2), QString(), QStringLiteral("PID"));
    afterOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(afterOption);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("vCard files to import into the book shown."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    if (parser.isSet(afterOption))
        waitForProcessEnd(parser.value(afterOption).toLongLong(), 10000);

    StartupOptions options;
    if (parser.isSet(dataOption))
        options.dataFolder = QDir(parser.value(dataOption)).absolutePath();
    for (const QString &file : parser.positionalArguments())
        options.filesToOpen.append(QFileInfo(file).absoluteFilePath());

    // One window per data folder: a window already open on it takes the files.
    const QString dataFolder =
        options.dataFolder.isEmpty() ? chooseDataFolder(executableDir()) : options.dataFolder;
    QDir().mkpath(dataFolder);
    const QString serverName = InstanceServer::serverName(dataFolder);
    if (InstanceServer::handToRunning(serverName, options.filesToOpen))
        return 0;
    InstanceServer server;
    if (!server.listen(serverName) &&
        InstanceServer::handToRunning(serverName, options.filesToOpen))
        return 0; // another start won the race

    MainWindow window{options};
    QObject::connect(&server, &InstanceServer::filesReceived, &window, &MainWindow::openFiles);
    window.show();
    return app.exec();
}

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pixelhorst"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}

// Renders the program's SVG icon as the PNG files that desktops without an
// SVG loader (and menus that want exact sizes) look for, at build time:
//   tvl-render-icon <icon.svg> <hicolor folder> <size>...
// writes <hicolor folder>/<size>x<size>/apps/<icon>.png for each size.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: tvl-render-icon <icon.svg> <hicolor folder> <size>...\n");
        return 2;
    }
    // A build machine may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString name = QFileInfo(source).completeBaseName();
    const QDir root(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "tvl-render-icon: %s is no icon size\n", argv[i]);
            return 2;
        }
        // The SVG reader draws at the asked size, so small sizes stay sharp.
        QImageReader reader(source, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "tvl-render-icon: %s: %s\n", argv[1], qPrintable(reader.errorString()));
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!root.mkpath(folder) || !image.save(root.filePath(folder + "/" + name + ".png"), "PNG")) {
            std::fprintf(stderr, "tvl-render-icon: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}

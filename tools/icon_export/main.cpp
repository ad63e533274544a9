// quil-icon-export FOLDER: writes the program's icon for the desktop's icon
// theme into FOLDER: hicolor/NxN/apps/quil-config.png for the usual sizes and
// hicolor/scalable/apps/quil-config.svg. Run by the build; not installed.

#include "window/program_icon.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quil-icon-export FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {48, 64, 128, 256}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        const QString file = root.filePath(folder + QStringLiteral("/quil-config.png"));
        if (!root.mkpath(folder) || !draw_program_icon(size).save(file, "PNG")) {
            std::fprintf(stderr, "quil-icon-export: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString folder = QStringLiteral("hicolor/scalable/apps");
    QFile svg(root.filePath(folder + QStringLiteral("/quil-config.svg")));
    if (!root.mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "quil-icon-export: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    svg.write(program_icon_svg().toUtf8());
    return svg.error() == QFile::NoError ? 0 : 1;
}
